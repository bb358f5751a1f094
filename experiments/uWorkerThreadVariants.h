// Worker Thread, broken on purpose: the channel of scenarios/uWorkerThread
// written once per variant (experiments/Config.h), each a class of its own
// whose put and take the code view shows; the line that differs from the
// pattern carries a comment beginning "differs:". Clients put their
// requests and pause; workers take, execute (a log line) and pause, until
// the run ends them: their body ends when the run is terminated (RunState's
// End), so an experiment leaves no thread behind.
//
// A take from an empty ring or a put into a full one (what `if` allows)
// raises EFault before it touches a slot.
//
// Ownership as in the pattern: a request belongs to the ring while queued
// and to the worker once taken. The channel is shared by the run's threads.
#pragma once

#include <memory>
#include <vector>

#include "experiments/Config.h"
#include "experiments/ExperimentObject.h"

namespace uWorkerThreadVariants {

using Platform::String;

class TRequest {
public:
    TRequest(String strName, std::int32_t iNumber);
    String asString() const;  // "[" + client name + " No." + number + " ]"
    String Label() const;     // client name + " No." + number

private:
    const String FstrName;
    const std::int32_t FiNumber;
};

class TChannel : public uExperiments::TExperimentObject {
public:
    virtual void putRequest(std::unique_ptr<TRequest> request) = 0;
    virtual std::unique_ptr<TRequest> takeRequest() = 0;
    // The complete search's part: how many requests the ring holds (which ones, only the log tells).
    bool Abstract(std::vector<std::int64_t>& out) const override;

protected:
    TChannel(std::shared_ptr<uExperiments::TRunState> state, std::int32_t iCapacity);

    // Under the monitor. Raise EFault (put into full, taken from empty)
    // before touching a slot.
    void PutSlot(std::unique_ptr<TRequest> request, std::source_location where = std::source_location::current());
    std::unique_ptr<TRequest> TakeSlot(std::source_location where = std::source_location::current());

    const std::int32_t FiCapacity;
    std::int32_t FiCount = 0;  // guarded by the monitor

private:
    std::vector<std::unique_ptr<TRequest>> FaRequestQueue;  // guarded by the monitor
    std::int32_t FiHead = 0;
    std::int32_t FiTail = 0;
};

// The variant's channel.
std::shared_ptr<TChannel> MakeChannel(uExperiments::TVariant variant, std::shared_ptr<uExperiments::TRunState> state,
                                      std::int32_t capacity);

// Starts the run's threads on `channel`: its workers ("Worker-0" ...), then
// its clients ("A", "\tB", ...). Raises EThread when one cannot be created.
void StartThreads(const std::shared_ptr<TChannel>& channel, const uExperiments::TConfig& config);

}  // namespace uWorkerThreadVariants
