// The Worker Thread run: three clients ("A", "\tB", "\t\tC") each put twenty
// requests into a channel whose ring holds at most five; a pool of workers
// ("Worker-0" ...) takes them out and executes them. Clients wait while the
// ring is full, workers while it is empty, all on the channel's monitor.
// Each request gives two log lines:
//     " requests [<client> No.k ]"                        (from its client)
//     "\t\t\t\t\t<worker> executes [<client> No.k ]"     (from the worker)
//
// Ownership: a request belongs to the ring while queued and to the worker once
// taken; the worker frees it after executing it. Workers never end, and each
// holds its channel, so a channel lives as long as any of its workers (in
// practice until the process ends); clients hold it while they run.
//
// Each Start is one run in the live view ("Worker Thread n"): the channel
// shows its ring as "n/5" with its requests from head to tail, clients count
// what they put, workers what they executed.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "monitor/uThreadObj.h"
#include "observe/Origin.h"
#include "platform/Strings.h"
#include "threads/uThreadBase.h"

namespace uWorkerThread {

using Platform::String;

// A run's numbers: what the window tells of a run and the tests count on.
inline constexpr std::int32_t kClients = 3;              // A, B and C, made by Start
inline constexpr std::int32_t kRequestsPerClient = 20;
inline constexpr std::int32_t kPoolSize = 5;
inline constexpr std::int32_t kClientPauseMs = 500;      // the longest pause after a put
inline constexpr std::int32_t kExecutePauseMs = 1000;    // the longest pause after an execution

class TRequest : public Platform::TObject {
public:
    TRequest(String strName, std::int32_t iNumber);
    const String& Name() const noexcept { return FstrName; }
    String asString() const;  // "[" + client name + " No." + number + " ]"
    String Label() const;     // client name + " No." + number, its tabs kept (the channel's record drops them)

    // Logs the execution line through the current thread, then pauses. Raises
    // EInvalidCast on a thread that is not a TThreadBase.
    void Execute() const;

private:
    const String FstrName;
    const std::int32_t FiNumber;
};

class TWorkerThread;

class TChannel : public uThreadObj::TSyncObjBase {
public:
    static constexpr std::int32_t kCapacity = 5;

    // Makes a channel and starts `iThreads` workers on it ("Worker-0" ...). A
    // worker that cannot be created raises EThread; the workers started before
    // it keep the channel alive and go on waiting on it.
    static std::shared_ptr<TChannel> Create(std::int32_t iThreads);

    void putRequest(std::unique_ptr<TRequest> request);  // waits while the ring is full
    std::unique_ptr<TRequest> takeRequest();             // waits while the ring is empty

    // Requests now in the ring, 0 to kCapacity (a snapshot, for observers).
    std::int32_t Count();

private:
    TChannel();

    // The ring: the FiCount filled slots start at FiHead and run forward,
    // wrapping, so FiTail == (FiHead + FiCount) % kCapacity. Guarded by the monitor.
    std::array<std::unique_ptr<TRequest>, kCapacity> FaRequestQueue;
    std::int32_t FiTail = 0;
    std::int32_t FiHead = 0;
    std::int32_t FiCount = 0;
    // The pool, for reference only: its workers free themselves if they ever end.
    std::vector<TWorkerThread*> FaThreadPool;
};

class TWorkerThread : public uThreadBase::TThreadBase {
protected:
    TWorkerThread(String strName, std::shared_ptr<TChannel> Channel);
    void Execute() override;

private:
    const std::shared_ptr<TChannel> FChannel;
};

class TClientThread : public uThreadBase::TThreadBase {
protected:
    TClientThread(String strName, std::shared_ptr<TChannel> Channel);
    void Execute() override;

private:
    const std::shared_ptr<TChannel> FChannel;
};

// What a run of this pattern is (observe/Origin.h): its kind and the numbers above.
uObservation::TOrigin Origin();

// Starts a run: stores a new channel with five workers in `FChannel`, then
// starts the three clients on the channel held there. Returns at once, with
// the run's number. `origin` is what the registry keeps of it: Origin(), or
// that with what a replay follows. Raises EThread when a thread cannot be
// created; what was started stays in effect.
std::int32_t Start(std::shared_ptr<TChannel>& FChannel, uObservation::TOrigin origin = Origin());

}  // namespace uWorkerThread
