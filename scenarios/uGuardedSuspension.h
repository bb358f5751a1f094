// The Guarded Suspension run: client "A" puts ten requests into an unbounded
// queue; server "B" takes them out and handles them, suspended in the queue's
// monitor whenever the queue is empty. Each step is one log line:
//     "A requests [ Request No.k ]"
//     "\t\t\t\tB handles [ Request No.k ]"
//
// Ownership: a request belongs to the queue while queued and to the server
// once taken; the server frees it after handling it. The queue is shared by
// the caller of Start and the run's two threads, and is freed when the last of
// them lets go (the caller has moved on and both threads have ended).
//
// Each Start is one run in the live view ("Guarded Suspension n"): the queue
// shows its requests by name, the client counts what it put, the server what
// it handled.
#pragma once

#include <memory>

#include "monitor/uThreadObj.h"
#include "observe/Origin.h"
#include "platform/Queue.h"
#include "platform/Strings.h"
#include "threads/uThreadBase.h"

namespace uGuardedSuspension {

using Platform::String;

// A run's numbers: what the window tells of a run and the tests count on.
inline constexpr int kRequests = 10;                  // put by A, handled by B
inline constexpr std::int32_t kClientPauseMs = 500;   // the longest pause after a put
inline constexpr std::int32_t kServerPauseMs = 1000;  // the longest pause after handling

class TRequest : public Platform::TObject {
public:
    explicit TRequest(String strName);
    const String& getName() const noexcept { return FstrName; }
    String AsString() const;  // "[ Request " + name + " ]"

private:
    const String FstrName;
};

class TRequestQueue : public uThreadObj::TSyncObjBase {
public:
    TRequestQueue();
    ~TRequestQueue() override;

    void putRequest(std::unique_ptr<TRequest> request);  // never waits: the queue is unbounded
    std::unique_ptr<TRequest> getRequest();              // waits while the queue is empty

private:
    std::unique_ptr<Platform::TQueue<std::unique_ptr<TRequest>>> FQueue;  // guarded by the monitor
};

class TClientThread : public uThreadBase::TThreadBase {
protected:
    TClientThread(std::shared_ptr<TRequestQueue> RequestQueue, String strName);
    void Execute() override;

private:
    const std::shared_ptr<TRequestQueue> FRequestQueue;
};

class TServerThread : public uThreadBase::TThreadBase {
protected:
    TServerThread(std::shared_ptr<TRequestQueue> RequestQueue, String strName);
    void Execute() override;

private:
    const std::shared_ptr<TRequestQueue> FRequestQueue;
};

// What a run of this pattern is (observe/Origin.h): its kind and the numbers above.
uObservation::TOrigin Origin();

// Starts a run: stores a new queue in `FRequestQueue`, then starts client "A"
// and server "B" on the queue held there. Returns at once, with the run's
// number. `origin` is what the registry keeps of it: Origin(), or that with
// what a replay follows. Raises EThread when a thread cannot be created; what
// was started before stays in effect.
std::int32_t Start(std::shared_ptr<TRequestQueue>& FRequestQueue, uObservation::TOrigin origin = Origin());

}  // namespace uGuardedSuspension
