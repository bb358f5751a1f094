// StateProbe: what the complete search (Prove.h) reads of a run at each of
// its choice points, and nothing else: the abstract state that decides the
// run's future. It is fed by the run's own code, never by the gate's
// insides: the experiment object tells it that it was made and who waits on
// it, in order; each member thread tells it its role as its body begins and
// that it ended. The search attaches a probe to a run's state (by address)
// before the run is made; runs without one (every other run) pay one lookup
// per thread and per object made, and nothing per call.
//
// Key() is read while every thread of the run is settled at the gate (held
// before a call, blocked in Wait, or ended), under the gate's lock, so what
// the threads wrote before settling is seen whole. It gives each thread as
// (role, place, count where it decides the future, holds the monitor,
// marked), each wait list in its order (the object's own wait set, then
// each named condition's), and the pattern's part
// (TExperimentObject::Abstract); identical threads are merged by sorting
// their tuples (docs/design/search.md says why that is exact).
//
// Threads: every member may be called from any thread; one small lock.
// Raises std::bad_alloc only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "experiments/RunState.h"
#include "gate/Gate.h"

namespace uExperiments {

class TExperimentObject;

class TStateProbe {
public:
    // The probe of the run whose state is `state`, if the search attached
    // one (null otherwise). Attach before the run is made; Detach once it ended.
    static std::shared_ptr<TStateProbe> Of(const TRunState* state);
    static void Attach(const TRunState* state, std::shared_ptr<TStateProbe> probe);
    static void Detach(const TRunState* state);

    // --- by the run ----------------------------------------------------------
    void Made(const TExperimentObject& object);
    // The calling thread's body begins, in `role` / has ended.
    void Joined(TWaitsFor role);
    void Left();
    // Under the monitor, on the wait list `condition` (0: the object's own
    // wait set; 1, 2, ...: its named conditions, uThreadObj::TCondition::Index):
    // the caller is about to Wait (it is on the list once its record says it
    // waits); a Notify / NotifyAll has just woken the oldest / every waiter
    // of that list; a Wait has returned (the caller leaves whichever list).
    void Waits(std::uint8_t condition = 0);
    void Notified(bool all, std::uint8_t condition = 0);
    void Returned();

    // --- by the search, under the gate's lock ---------------------------------
    // The state at this choice point as bytes (exact; equal bytes, equal
    // futures up to the exchange of identical threads), with the thread of
    // index `marked` (-1: none) marked: the one that moved last, which the
    // preemption count needs. False when the state cannot be read whole (a
    // thread not begun yet, an object that does not say its part): then the
    // point is not merged with any other.
    bool Key(const std::vector<uObservation::TGate::TCandidate>& candidates, std::int32_t marked, std::string& key);

private:
    struct TMember {
        const uObservation::TThreadRecord* Record = nullptr;
        TWaitsFor Role = TWaitsFor::Request;
        bool Ended = false;
    };
    std::mutex FLock;
    const TExperimentObject* FObject = nullptr;    // guarded by FLock
    std::vector<TMember> FMembers;                 // guarded by FLock, by record id (the order made)
    // Guarded by FLock: per wait list (by condition index), record ids, oldest first.
    std::vector<std::vector<std::uint32_t>> FWaiting;
};

}  // namespace uExperiments
