// uExplore's options: `ravelin explore`'s command line read into a request,
// from one table of its options (ExploreOptions.cpp). The same table prints
// --help and the option entries of the manual page's EXPLORE section, which
// the build writes (packaging/ExploreManual.cpp), so an option added, renamed
// or given another range here is said the same way in both.
//
// Options (the arguments after "explore"), each `--name value` or
// `--name=value`, a later one winning over an earlier one:
//   --pattern worker-thread | guarded-suspension | bounded-buffer
//                                                   (default worker-thread)
//   --variant as-designed | notify-one | if-not-while | no-notify-after-take
//             | no-notify-after-put | one-condition | notify-wrong-condition
//                                                   (default as-designed)
//   --clients, --requests, --workers (Worker Thread), --servers (Guarded
//   Suspension), --ring (Worker Thread, Bounded Buffer), --producers and
//   --consumers (Bounded Buffer): the experiment's numbers, defaults and
//   ranges as experiments/Config.h has them;
//   --schedules N: the budget, uExperiments::kSchedules (default 1000);
//   --seed N: 0 to 2^64 - 1 (default 1); the same options make the same search;
//   --prove: the complete search (experiments/Prove.h) in place of the random
//   one; its budget --budget-states N, --budget-time N (kBudgetStates,
//   kBudgetSeconds; default none). --seed or --schedules with --prove, and a
//   budget without it, are refused: each belongs to the other search;
//   -h, --help.
// Refused, each with one line naming it: an unknown option or a stray
// argument, a missing value, a value that is not a number, a number out of
// range (Config's Problem words), an unknown pattern or variant (listing the
// valid ones), a variant of another pattern, and an option of another
// pattern (--workers with guarded-suspension, --servers or --ring with
// worker-thread, --clients or --workers with bounded-buffer, --producers
// with either other): a teacher's typo must not quietly run something else. The
// pauses are no options: a search cuts them to zero and chooses the order
// itself, and --pause-client, --pause-worker are refused saying so. A refusal
// wins over --help.
//
// Pure functions; any thread; they raise only std::bad_alloc.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "experiments/Config.h"

namespace uExplore {

inline constexpr std::uint64_t kDefaultSeed = 1;
inline constexpr std::int32_t kDefaultSchedules = 1000;
inline constexpr uExperiments::TRange kBudgetStates{1, 1'000'000'000};
inline constexpr uExperiments::TRange kBudgetSeconds{1, 86'400};

enum class TAction : std::uint8_t { Search, Help, Refuse };

struct TRequest {
    TAction Action = TAction::Search;
    uExperiments::TConfig Config;  // pauses always zero
    std::uint64_t Seed = kDefaultSeed;
    std::int32_t Schedules = kDefaultSchedules;
    bool Prove = false;                 // the complete search
    std::int32_t BudgetStates = 0;      // --prove's budget (0: none)
    std::int32_t BudgetSeconds = 0;
    std::string Error;  // Refuse: why, one line, without the program's name
};

// Reads the arguments after "explore".
TRequest Parse(std::span<const std::string_view> args);

// What --help prints.
std::string HelpText();

// The manual page's entries for the options --help lists, in its order: a
// .TP entry each (roff), for the EXPLORE section.
std::string ManualOptions();

// The command that makes the same search: every option spelled out, e.g.
// "ravelin explore --pattern worker-thread --variant notify-one --clients 1
// --requests 3 --workers 2 --ring 1 --seed 7 --schedules 12".
std::string CommandOf(const uExperiments::TConfig& config, std::uint64_t seed, std::int32_t schedules);
// The command that makes the same complete search: "ravelin explore ... --prove".
std::string ProveCommandOf(const uExperiments::TConfig& config);
// The configuration's options alone, spelled out as above.
std::string CommandOf(const uExperiments::TConfig& config);

}  // namespace uExplore
