// Guarded Suspension, broken on purpose: the request queue of
// scenarios/uGuardedSuspension written once per variant (experiments/Config.h),
// each a class of its own whose put and get the code view shows; the line
// that differs from the pattern carries a comment beginning "differs:".
// Clients put their requests and pause; servers take, handle (a log line)
// and pause, until the run ends them (RunState's End), so an experiment
// leaves no thread behind. The queue is unbounded: only servers wait.
//
// A take from an empty queue (what `if` allows) raises EFault before it
// touches the queue.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "experiments/Config.h"
#include "experiments/ExperimentObject.h"

namespace uGuardedSuspensionVariants {

using Platform::String;

class TRequest {
public:
    explicit TRequest(String strName) : FstrName(std::move(strName)) {}
    const String& getName() const noexcept { return FstrName; }
    String AsString() const { return u"[ Request " + FstrName + u" ]"; }

private:
    const String FstrName;
};

class TRequestQueue : public uExperiments::TExperimentObject {
public:
    virtual void putRequest(std::unique_ptr<TRequest> request) = 0;
    virtual std::unique_ptr<TRequest> getRequest() = 0;
    // The complete search's part: how many requests wait (which ones, only the log tells).
    bool Abstract(std::vector<std::int64_t>& out) const override;

protected:
    explicit TRequestQueue(std::shared_ptr<uExperiments::TRunState> state);

    // Under the monitor. Dequeue raises EFault on an empty queue, touching nothing.
    void Enqueue(std::unique_ptr<TRequest> request, std::source_location where = std::source_location::current());
    std::unique_ptr<TRequest> Dequeue(std::source_location where = std::source_location::current());
    std::size_t Count() const noexcept { return FQueue.size(); }

private:
    std::deque<std::unique_ptr<TRequest>> FQueue;  // guarded by the monitor
};

std::shared_ptr<TRequestQueue> MakeQueue(uExperiments::TVariant variant, std::shared_ptr<uExperiments::TRunState> state);

// Starts the run's threads on `queue`: its servers ("Server-0" ...), then
// its clients ("A", "\tB", ...). Raises EThread when one cannot be created.
void StartThreads(const std::shared_ptr<TRequestQueue>& queue, const uExperiments::TConfig& config);

}  // namespace uGuardedSuspensionVariants
