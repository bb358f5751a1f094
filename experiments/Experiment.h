// Experiment: one run of a variant (Config.h) on real threads, started as a
// run of its own ("Worker Thread 4" + the caller's suffix) in the log and
// every view, and watched until it ends one way or another:
//  - a fault: taken from empty or put into full (caught by the variant's
//    object), or a stall (RunState.h);
//  - done: every request put and taken, the rest parked;
// and then ended: its threads are terminated, so nothing of it is left.
//
// With a chooser the run moves one call at a time in the order the chooser
// picks (gate/Gate.h), and a stall is known the moment nothing can move;
// at real pace the run is looked at ten times a second.
//
// A quiet run (a search's) is shown nowhere: not in the log (its lines go
// nowhere and need no main thread), the views or the history, and the
// registry lets go of it as it ends (observe/Registry.h); its schedule is
// recorded as a shown run's would be, so a shown run can follow it.
//
// Start and Finish on one thread; where no event loop runs, see ServingWait.h.
// Raises EThread when a thread cannot be created, std::bad_alloc.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "experiments/Config.h"
#include "experiments/RunState.h"
#include "gate/Gate.h"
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

class TExperiment {
public:
    // `config` must have no Problem(). `chooser` (may be empty: real pace),
    // `tell`: each step of a chooser's run is told (gate/Gate.h); `quiet`:
    // the run is shown nowhere (see above).
    TExperiment(const TConfig& config, const Platform::String& suffix, uObservation::TGate::TChooser chooser = {},
                bool tell = false, bool quiet = false);
    ~TExperiment();
    TExperiment(const TExperiment&) = delete;
    TExperiment& operator=(const TExperiment&) = delete;

    std::int32_t Run() const noexcept { return FRun; }
    TRunState& State() noexcept { return *FState; }

    // Waits (at most `limit`) for a fault or the end of the work, then ends
    // the run's threads and waits for them (a quiet run: until the registry
    // has let go of it).
    TOutcome Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    const bool FChosen;
    const bool FQuiet;
    std::shared_ptr<TRunState> FState;
    std::int32_t FRun = 0;
    bool FFinished = false;
};

}  // namespace uExperiments
