// Search: looks for a schedule in which an experiment faults. It runs the
// experiment again and again, one thread at a time (a chooser's run,
// gate/Gate.h), its pauses cut to zero, each schedule chosen from the
// seed: odd-numbered ones by seeded random choice, even-numbered ones by
// probabilistic concurrency testing (each thread a random priority, the
// highest that can move goes, and d - 1 random steps where the running
// thread's priority drops below all others; d cycles through 2, 3 and 4). It
// stops at the first fault, shrinks it (Prove.h's Shrink: the failure of the
// same kind with the fewest preemptions, then the fewest steps, confirmed by
// running it once more; kept as found when that cannot be done within
// ShrinkStates states or Prove.h's kShrinkSeconds), and keeps that run's
// recorded schedule and the choices that made it, so it can be run again step
// by step; otherwise it stops after `Schedules` and says how many it tried.
// Finding nothing proves nothing: the result never says a configuration is
// safe.
//
// The same seed and configuration make the same search (each choice is a
// function of the seed, the schedule's number and what could move), and the
// same shrunk failure unless the shrinking's time ran out.
//
// Its runs are quiet (Experiment.h): shown nowhere, their lines sent
// nowhere, let go of as each ends, so a search of any length leaves nothing
// behind and needs no main thread: call it from any thread (a window's worker
// thread while the main thread runs its loop). Rerun's run is shown as any
// run is, and its lines go to the log through the main thread (ServingWait.h).
// Raises EThread, std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "experiments/Config.h"
#include "experiments/RunState.h"
#include "gate/Gate.h"
#include "observe/Schedule.h"

namespace uExperiments {

// The budget (the most schedules a search tries) wherever one is asked for:
// the experiment dialog and `ravelin explore` take the same range, each with
// its own default in it.
inline constexpr TRange kSchedules{1, 1'000'000};

struct TSearch {
    TConfig Config;               // its pauses are cut to zero
    std::uint64_t Seed = 1;
    std::int32_t Schedules = 1000;  // within kSchedules
    Platform::String Suffix;      // each run's title after its number
    std::int64_t ShrinkStates = 100'000;  // each shrinking search's budget (0: keep a failure as found)
};

struct TSearchResult {
    bool Found = false;
    TFault Fault;
    std::int32_t Tried = 0;               // schedules run (the failing one included)
    std::int32_t Schedule = 0;            // the failing one's number, 1-based
    std::string Strategy;                 // how it was chosen: "random", "PCT, depth 3"
    std::vector<std::size_t> Choices;     // what the chooser picked, in order
    // The failing run's schedule as it stood when its fault was caught (any
    // kind of fault; empty when none was found): a run that follows it
    // (observe/Schedule.h's TFollower) meets the same fault at the same step.
    uObservation::TScheduleData Recorded;
    std::int32_t Run = 0;                 // the failing run's number (a quiet run's: negative, shown nowhere)
    double Seconds = 0;                   // the search's time
    std::int64_t Calls = 0;               // calls made in all the schedules tried (each one chosen)
    // Whether the failure was shrunk; then its steps and preemptions (the
    // steps are Choices' size either way).
    bool Shrunk = false;
    std::int32_t Steps = 0;
    std::int32_t Preemptions = 0;
};

// The PCT depth of schedule `schedule` (1-based): 0 for an odd-numbered one
// (seeded random choice); for the even-numbered ones 2, 3 and 4 in turn
// (3 for schedule 2, 4 for 4, 2 for 6, ...).
std::int32_t DepthOf(std::int32_t schedule);
// How a schedule of `depth` is chosen, as TSearchResult's Strategy says it:
// "random" (0), "PCT, depth 3".
std::string StrategyOf(std::int32_t depth);

// The chooser of one schedule (gate/Gate.h's TChooser): it picks one of
// the candidates, which the gate gives in thread order, and keeps what it
// picked. Depth 0: each pick at random from `seed`, every candidate as
// likely. Depth d > 0: PCT over `threads` threads with d - 1 change points
// drawn from steps 1 to `steps`; a thread's priority follows its thread
// index (TCandidate::Index), not its place among the candidates. The same
// arguments and candidates give the same picks. Computes only (it is called
// under the gate's lock).
class TPicker {
public:
    TPicker(std::uint64_t seed, std::int32_t threads, std::int32_t depth, std::int32_t steps);

    // An index into `candidates` (not empty).
    std::size_t Pick(const std::vector<uObservation::TGate::TCandidate>& candidates);
    // The steps (1-based, in draw order) at which the chosen thread's priority drops.
    const std::vector<std::int32_t>& ChangePoints() const noexcept { return FChanges; }

    std::vector<std::size_t> Choices;

private:
    std::int32_t PriorityOf(std::uint32_t index) const;

    std::mt19937_64 FRandom;
    const std::int32_t FDepth;
    std::vector<std::int32_t> FPriority;
    std::vector<std::int32_t> FChanges;
    std::int32_t FStep = 0;
};

// `progress` (may be empty) is told each schedule's number as it ends.
TSearchResult Search(const TSearch& search, const std::function<void(std::int32_t tried)>& progress = {});

// Runs `config` (pauses zero) once more with the same choices, telling each
// step (TGate's steps; the told steps of the run numbered `run` are the
// replay's); `run` is set to the new run's number. The fault it ends with.
TFault Rerun(const TConfig& config, const std::vector<std::size_t>& choices, const Platform::String& suffix,
             std::int32_t& run, uObservation::TScheduleData* recorded = nullptr);  // as in TSearchResult

}  // namespace uExperiments
