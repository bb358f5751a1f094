// ExperimentObject: the monitor an experiment's variant code is written on.
// Its Wait, Notify and NotifyAll are the monitor's own (monitor/uThreadObj.h),
// and also tell the run's state (RunState.h) who waits for what and whom a
// notify woke, so that a stall can be explained; the variant code reads as
// the pattern's does.
//
// The complete search (Prove.h) reads a run's state at its choice points
// through a probe (StateProbe.h): the object and its conditions tell it who
// waits on which list, in order, and the object says the pattern's own part
// of the state through Abstract, a hook a new pattern's object overrides.
// One that does not is never merged with another state: the search stays
// exact, only slower.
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
#include <vector>

#include "experiments/RunState.h"
#include "monitor/uCondition.h"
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

    // The pattern's part of the state that decides the run's future, beyond
    // its threads' places and the monitor (a ring's count, not its requests,
    // which only the log tells apart), appended to `out`; false: this object
    // does not say. Read while every thread of the run is settled at the gate.
    virtual bool Abstract(std::vector<std::int64_t>& out) const;
    // The monitor's holder's thread record id (0: none).
    std::uint32_t HolderId() const noexcept;

protected:
    explicit TExperimentObject(std::shared_ptr<TRunState> state);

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
    friend class TCondition;  // tells the object's probe of its own wait list
    const std::shared_ptr<TRunState> FState;
    const std::shared_ptr<class TStateProbe> FProbe;  // null unless the complete search reads this run
};

// A named condition of an experiment's object (monitor/uCondition.h): its
// Wait, Notify and NotifyAll are the condition's own, and tell the run's state
// as the object's do, naming the condition, so that a stall says which
// condition each waiter waits on and which one the last notify told. Made
// with its object, after it; the same guarantees and raises as
// uThreadObj::TCondition.
class TCondition {
public:
    TCondition(TExperimentObject& object, Platform::String name)
        : FState(object.State()), FProbe(object.FProbe), FCondition(object, std::move(name)) {}

    void Wait(std::source_location where = std::source_location::current());
    void Notify(std::source_location where = std::source_location::current());
    void NotifyAll(std::source_location where = std::source_location::current());

private:
    TRunState& FState;  // the object's, which outlives its conditions
    const std::shared_ptr<class TStateProbe> FProbe;  // the object's: told on the condition's own list
    uThreadObj::TCondition FCondition;
};

// Runs `body` as the calling thread's part of the run: not at all once the
// run is ending; a fault it raises is kept in the run's state (which ends
// the run); a termination ends it quietly.
void RunMember(uThreadBase::TThreadBase& self, TRunState& state, TWaitsFor waitsFor, const std::function<void()>& body);

}  // namespace uExperiments
