// uExplore: `ravelin explore`, the search for a failing schedule
// (experiments/Search.h) from the command line, with no window and no
// display: its options read, the search run, and what it found printed.
//
// Its options: ExploreOptions.h.
//
// Printed on a fault (exit code 1): the fault's line as RunState words it;
// which schedule of which seed found it, and how; the command that finds it
// again; then its steps, numbered, as the monitors window tells them
// (present/StepWords.h), from the found choices run once more (Rerun), up to
// where the fault was caught (a stall: where nothing could move). With
// none in the budget (exit code 0): that none was found in so many schedules,
// which proves nothing. Either way the last line is the schedules tried, the
// time and the schedules per second. A refusal: "ravelin explore: " and why,
// then a hint, on the error stream (exit code 2). A search that cannot run
// (a thread not created): its message there (exit code 3).
//
// Search and Main must run on the program's main thread with no event loop
// and no wake hook of their own (the command line, a test): they set the wake
// hook and the gate's OnStep for their time and clear both after.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "command/ExploreOptions.h"

namespace uExplore {

inline constexpr int kNoFault = 0;       // none in the budget: nothing proved
inline constexpr int kFault = 1;         // one found
inline constexpr int kBadArgument = 2;
inline constexpr int kCouldNotRun = 3;

// Runs the search `request` asks for (Action Search) and prints what it
// found on `out`; returns kFault or kNoFault. Raises what Search raises.
int Search(const TRequest& request, std::ostream& out);

// The whole of `ravelin explore ARGS...`: `args` are those after "explore".
// Help and results go to `out`, a refusal or a failure to `err`; returns the
// exit code.
int Main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace uExplore
