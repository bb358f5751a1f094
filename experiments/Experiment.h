// Experiment: one run of a variant (Config.h) on real threads, started as a
// run of its own ("Worker Thread 4" + its title's words) in the log and every
// view, with its origin (observe/Origin.h) in the registry, and watched until
// it ends one way or another:
//  - a fault: taken from empty or put into full (caught by the variant's
//    object), or a stall (RunState.h);
//  - done: every request put and taken, the rest parked, or every thread ended;
// and then ended, so nothing of it is left.
//
// How it moves:
//  - at real pace, as any run does, on the run clock; it is looked at ten
//    times a second and whenever the run changes;
//  - with a chooser, one call at a time in the order the chooser picks
//    (gate/Gate.h); a stall is known the moment nothing can move;
//  - following a recorded schedule (Replay.h starts these): one call at a
//    time in the recorded order, holding once each thread has made its
//    origin's Limit calls, and the gate asks for time to pause. A limit of
//    zeros holds it at its start, before any call.
//
// A quiet run (a search's) is shown nowhere: not in the log (its lines go
// nowhere and need no main thread), the views or the history, and the
// registry lets go of it as it ends (observe/Registry.h); its schedule is
// recorded as a shown run's would be, so a shown run can follow it.
//
// Ending a run, in this order, by End (once; the destructor calls it): first
// the gate lets the run go, then its threads are terminated. Not the other
// way: a thread its termination takes out of a wait would otherwise come to
// the gate and be chosen or held again, after the run was over, as many times
// as the race allowed. End does not wait for the threads; Finish does.
//
// Each constructor opens the run's own TReplayScope (observe/Registry.h): the
// caller must not have one open on its thread.
//
// Threads: construct on any thread; Watch and Finish on one that is not the
// main thread of a program with an event loop (a run's log lines wait for
// that thread; see ServingWait.h); End and the readers from any. Raises
// EThread when a thread cannot be created, std::bad_alloc.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "experiments/Config.h"
#include "experiments/RunState.h"
#include "gate/Gate.h"
#include "observe/Origin.h"
#include "observe/Schedule.h"

namespace uExperiments {

// What became of a run.
struct TOutcome {
    TFault Fault;               // Kind None: none
    bool Ended = false;         // all its threads have ended (false: the limit came first)
    std::int32_t Run = 0;       // its number
    // Its schedule as it stood when its fault was caught (a stall as it was
    // found, a take or put as it was caught), empty without a fault. In a
    // chooser's run nothing else moved meanwhile, so the same choices give
    // the same one, and a run that follows it meets the same fault.
    uObservation::TScheduleData AtFault;
};

// What Watch saw.
enum class TWatched : std::uint8_t { Faulted, Done, Stopped };

class TExperiment {
public:
    // `config` must have no Problem(). Its title says `suffix` after its
    // number. `chooser` (may be empty: real pace), `tell`: each step of a
    // chooser's run is told (gate/Gate.h); `quiet`: the run is shown
    // nowhere (see above); `probe` (may be null): the complete search's
    // reader of the run's state (StateProbe.h), attached before its object
    // and threads are made.
    TExperiment(const TConfig& config, const Platform::String& suffix, uObservation::TGate::TChooser chooser = {},
                bool tell = false, bool quiet = false, std::shared_ptr<class TStateProbe> probe = {});
    // Following `schedule` (it must have no ReplayProblem with `config`):
    // `origin` is what the registry keeps of it (`config`'s, with what it
    // replays and its Limit); its title says origin.Words and
    // " (replay of <origin.ReplayOf>)" after its number.
    TExperiment(const TConfig& config, uObservation::TOrigin origin, uObservation::TScheduleData schedule);
    ~TExperiment();
    TExperiment(const TExperiment&) = delete;
    TExperiment& operator=(const TExperiment&) = delete;

    std::int32_t Run() const noexcept { return FRun; }
    TRunState& State() noexcept { return *FState; }

    // Until a fault, the work's end, `stop()` (called often; may be empty) or `limit`.
    TWatched Watch(const std::function<bool()>& stop, std::chrono::milliseconds limit = std::chrono::hours(24 * 365));
    // Ends the run as said above; does not wait. Once: later calls do nothing.
    void End();
    // Waits (at most `limit`) for a fault or the end of the work, ends the
    // run, and waits (at most `limit` again) for its threads to end (a quiet
    // run: until the registry has let go of it).
    TOutcome Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    const bool FChosen;
    const bool FQuiet;
    std::shared_ptr<TRunState> FState;
    std::int32_t FRun = 0;
    std::atomic<bool> FEnded{false};
    bool FProbed = false;
};

}  // namespace uExperiments
