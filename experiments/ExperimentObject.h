// ExperimentObject: the monitor an experiment's variant code is written on.
// Its Wait, Notify and NotifyAll are the monitor's own (monitor/uThreadObj.h),
// and also tell the run's state (RunState.h) who waits for what and whom a
// notify woke, so that a stall can be explained; the variant code reads as
// the pattern's does.
//
// EFault is what a take from an empty object or a put into a full one
// raises, before it touches a slot. TMember brackets a thread body of the
// run: it registers the thread with the run's state (so End can reach it)
// and turns a fault or a termination into the body's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>

#include "experiments/RunState.h"
#include "monitor/uThreadObj.h"
#include "threads/uThreadBase.h"

namespace uExperiments {

class EFault : public Platform::Exception {
public:
    EFault(TFaultKind kind, std::uint32_t line) : Exception(u""), Kind(kind), Line(line) {}
    const TFaultKind Kind;
    const std::uint32_t Line;
};

class TExperimentObject : public uThreadObj::TSyncObjBase {
public:
    TRunState& State() noexcept { return *FState; }

protected:
    explicit TExperimentObject(std::shared_ptr<TRunState> state) : FState(std::move(state)) {}

    // The calling thread waits for room (a client) or for a request (a
    // worker or server): its role, as its TMember said.
    void Wait(std::source_location where = std::source_location::current());
    void Notify(std::source_location where = std::source_location::current());
    void NotifyAll(std::source_location where = std::source_location::current());

    // Under the monitor: the calling thread put request `label` in / took it
    // out, at `line` (the variant's call, which a fault's cause may name).
    void TellPut(const String& label, std::uint32_t line);
    void TellTook(const String& label, std::uint32_t line);

    // The description the views show, and the history's fill.
    uObservation::TObjectRecord& Record() noexcept { return ObjectRecord(); }

private:
    const std::shared_ptr<TRunState> FState;
};

// Runs `body` as the calling thread's part of the run: not at all once the
// run is ending; a fault it raises is kept in the run's state (which ends
// the run); a termination ends it quietly.
void RunMember(uThreadBase::TThreadBase& self, TRunState& state, TWaitsFor waitsFor, const std::function<void()>& body);

}  // namespace uExperiments
