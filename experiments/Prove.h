// Prove: the complete search. Every schedule of a configuration's choice
// points is run, on real threads through the gate (a chooser's quiet run,
// as Search.h's, its pauses cut to zero), by depth-first enumeration of the
// choices: each run follows a prefix of choices from the start (nothing is
// saved but the choices) and then takes the first untried one at each new
// choice point. At each such point the run's abstract state is read
// (StateProbe.h: threads' places and counts, the monitor's holder and wait
// set in order, the pattern's part) and the run is cut short when that state
// was explored already. Identical threads are merged, and a call that no
// other thread can observe (a log line going nowhere, a pause of zero) is
// made at once, without a branch. docs/design/search.md says why each
// reduction keeps the answer exact.
//
// It says one of three things, never "safe" for a search that did not end:
//  - Complete: every state was explored and none faults;
//  - Faulted: the failure with the fewest preemptions (a switch away from a
//    thread that could have gone on), and among those the fewest steps: once
//    a fault is known, the search is run again with a preemption bound of
//    0, 1, 2, ... (the first bound that fails gives the fewest), and at that
//    bound a search bounded by the best length so far gives the shortest;
//  - Budget: the budget (states or seconds) ran out, or Stopped: nothing is
//    proved.
// The same configuration gives the same answer and the same schedule.
//
// Runs are quiet (Experiment.h): call it from any thread but the main
// thread of a program with an event loop. Raises EThread, std::bad_alloc.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiments/Config.h"
#include "experiments/RunState.h"
#include "observe/Schedule.h"

namespace uExperiments {

struct TProve {
    TConfig Config;                  // its pauses are cut to zero
    std::int64_t BudgetStates = 0;   // the most states explored (0: no limit)
    double BudgetSeconds = 0;        // the longest time (0: no limit)
    Platform::String Suffix;         // each run's title after its number
    const std::atomic<bool>* Stop = nullptr;  // set from anywhere: stops between runs
};

enum class TProofEnd : std::uint8_t { Complete, Faulted, Budget, Stopped };

// Told after each run: states explored so far, runs made, and choices still
// untried on the current path (a lower bound of the runs to go).
struct TProofProgress {
    std::int64_t States = 0;
    std::int64_t Runs = 0;
    std::int64_t Pending = 0;
};

struct TProof {
    TProofEnd End = TProofEnd::Complete;
    std::int64_t States = 0;   // distinct states explored (the search that decided)
    std::int64_t Runs = 0;     // runs made in all
    double Seconds = 0;
    // Faulted only:
    TFault Fault;
    std::vector<std::size_t> Choices;       // what the chooser picked, in order (Search.h's Rerun takes them)
    uObservation::TScheduleData Recorded;   // its schedule as it stood when the fault was caught
    std::int32_t Steps = 0;                 // calls made up to the fault
    std::int32_t Preemptions = 0;
    bool Shortest = true;                   // false: the budget ran out before it was shown the shortest
};

// `progress` (may be empty) is told after each run.
TProof Prove(const TProve& prove, const std::function<void(const TProofProgress&)>& progress = {});

// A failure made as short as it goes: of the same kind as one the random
// search found (Search.h), the one with the fewest preemptions and then the
// fewest steps, found as Prove finds its own (each search within
// `budgetStates` states; one is known with at most `most` preemptions), and
// run once more, quietly, to confirm it faults the same way.
struct TShrunk {
    TFault Fault;
    std::vector<std::size_t> Choices;
    uObservation::TScheduleData Recorded;
    std::int32_t Steps = 0;
    std::int32_t Preemptions = 0;
};
// False, `shrunk` untouched, when the budget (or kShrinkSeconds in all) ran
// out first or the run again did not end in the same fault.
inline constexpr double kShrinkSeconds = 10;
bool Shrink(const TConfig& config, TFaultKind kind, std::int32_t most, std::int64_t budgetStates, TShrunk& shrunk);

// The outcome in the learner's words:
//  "Search complete: no schedule of this configuration fails (N states, M runs, T s)"
//  "Stopped after N states (the budget): nothing is proved"
//  "Stopped after N states: nothing is proved"
//  a fault: its line (RunState's words).
std::string ProofWords(const TProof& proof);
// "14 steps, 0 preemptions: every switch happens where a thread blocks"
std::string ShortestWords(std::int32_t steps, std::int32_t preemptions);

}  // namespace uExperiments
