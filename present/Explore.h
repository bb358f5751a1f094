// uExplore: `ravelin explore`, the search for a failing schedule
// (experiments/Search.h) from the command line, with no window and no
// display: its options read, the search run, and what it found printed.
//
// Options (the arguments after "explore"), each `--name value` or
// `--name=value`, a later one winning over an earlier one:
//   --pattern worker-thread | guarded-suspension   (default worker-thread)
//   --variant as-designed | notify-one | if-not-while | no-notify-after-take
//             | no-notify-after-put                 (default as-designed)
//   --clients, --requests, --workers (Worker Thread), --servers (Guarded
//   Suspension), --ring (Worker Thread): the experiment's numbers, defaults
//   and ranges as experiments/Config.h has them;
//   --schedules N: the budget, 1 to 1000000 (default 1000);
//   --seed N: 0 to 2^64 - 1 (default 1); the same options make the same search;
//   -h, --help.
// Refused, each with one line naming it: an unknown option or a stray
// argument, a missing value, a value that is not a number, a number out of
// range (Config's Problem words), an unknown pattern or variant (listing the
// valid ones), a variant of the other pattern, and an option of the other
// pattern (--workers with guarded-suspension, --servers or --ring with
// worker-thread): a teacher's typo must not quietly run something else. The
// pauses are no options: a search cuts them to zero and chooses the order
// itself, and --pause-client, --pause-worker are refused saying so. A refusal
// wins over --help.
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
// hook and the gate's OnStep for their time and clear both after. Parse and
// the texts are pure and raise only std::bad_alloc.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "experiments/Config.h"

namespace uExplore {

inline constexpr int kNoFault = 0;       // none in the budget: nothing proved
inline constexpr int kFault = 1;         // one found
inline constexpr int kBadArgument = 2;
inline constexpr int kCouldNotRun = 3;

inline constexpr std::uint64_t kDefaultSeed = 1;
inline constexpr std::int32_t kDefaultSchedules = 1000;
inline constexpr uExperiments::TRange kSchedules{1, 1000000};

enum class TAction : std::uint8_t { Search, Help, Refuse };

struct TRequest {
    TAction Action = TAction::Search;
    uExperiments::TConfig Config;  // pauses always zero
    std::uint64_t Seed = kDefaultSeed;
    std::int32_t Schedules = kDefaultSchedules;
    std::string Error;  // Refuse: why, one line, without the program's name
};

// Reads the arguments after "explore".
TRequest Parse(std::span<const std::string_view> args);

// What --help prints.
std::string HelpText();

// The command that makes the same search: every option spelled out, e.g.
// "ravelin explore --pattern worker-thread --variant notify-one --clients 1
// --requests 3 --workers 2 --ring 1 --seed 7 --schedules 12".
std::string CommandOf(const uExperiments::TConfig& config, std::uint64_t seed, std::int32_t schedules);

// Runs the search `request` asks for (Action Search) and prints what it
// found on `out`; returns kFault or kNoFault. Raises what Search raises.
int Search(const TRequest& request, std::ostream& out);

// The whole of `ravelin explore ARGS...`: `args` are those after "explore".
// Help and results go to `out`, a refusal or a failure to `err`; returns the
// exit code.
int Main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace uExplore
