// uExplore: `ravelin explore`, the search for a failing schedule
// (experiments/Search.h) from the command line, with no window and no
// display: its options read, the search run, and what it found printed.
//
// Its options: ExploreOptions.h.
//
// Printed on a fault (exit code 1): the fault's line as RunState words it;
// which schedule of which seed found it, and how, and what it was shrunk to
// ("shrunk to 21 steps, 0 preemptions: ...", Search.h); the command that finds it
// again; then its steps, numbered, as the monitors window tells them
// (present/StepWords.h), from the found choices run once more (Rerun), up to
// where the fault was caught (a stall: where nothing could move). With
// none in the budget (exit code 0): that none was found in so many schedules,
// which proves nothing. Either way the last line is the schedules tried, the
// time and the schedules per second. A refusal: "ravelin explore: " and why,
// then a hint, on the error stream (exit code 2). A search that cannot run
// (a thread not created): its message there (exit code 3).
//
// With --prove (experiments/Prove.h): its words first ("Search complete: no
// schedule of this configuration fails (...)", exit code kNoFault; "Stopped
// after N states (the budget): nothing is proved", kBudget; stopped by the
// flag, kStopped); a fault's line, then "The shortest way to fail: 14 steps,
// 0 preemptions: ...", the command that finds it again and its steps as
// above, kFault. Its progress line: states, runs and choices still to go.
//
// Watched (TWatch): the stop flag is read as each schedule ends, and once it
// is set the search ends there: "Stopped after N schedules of seed S: no
// fault found, which proves nothing." and the schedules-tried line on `out`,
// exit code kStopped (N counts the schedules looked at in full). A progress
// stream (a terminal's) is told "Tried N of M schedules" about once a
// second on one line rewritten with '\r', and that line is cleared at the
// end; nothing else is written to it, and `out` says what it says unwatched.
//
// Search and Main must run on the program's main thread with no event loop
// and no wake hook of their own (the command line, a test): they set the wake
// hook and the gate's OnStep for their time and clear both after.
#pragma once

#include <atomic>
#include <iosfwd>
#include <span>
#include <string_view>

#include "command/ExploreOptions.h"

namespace uExplore {

inline constexpr int kNoFault = 0;       // none in the budget: nothing proved
inline constexpr int kFault = 1;         // one found
inline constexpr int kBadArgument = 2;
inline constexpr int kCouldNotRun = 3;
inline constexpr int kBudget = 4;        // --prove's budget ran out: nothing proved
inline constexpr int kStopped = 130;     // as a shell says of an interrupt

// What watches a search from outside; either may be null.
struct TWatch {
    const std::atomic<bool>* Stop = nullptr;  // set (from a signal handler, say): stop between schedules
    std::ostream* Progress = nullptr;         // a terminal, for the progress line
};

// Runs the search `request` asks for (Action Search) and prints what it
// found on `out`; returns kFault or kNoFault (with --prove also kBudget, kStopped). Raises what Search raises.
int Search(const TRequest& request, std::ostream& out, const TWatch& watch = {});

// The whole of `ravelin explore ARGS...`: `args` are those after "explore".
// Help and results go to `out`, a refusal or a failure to `err`; returns the
// exit code.
int Main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, const TWatch& watch = {});

}  // namespace uExplore
