// Replay: a run started again, pattern or experiment alike, from what it is
// (its origin, observe/Origin.h), a recorded schedule (observe/Schedule.h)
// and a limit. The new run follows the schedule call by call on real
// threads, one thread moving at a time, with the recorded pauses, on the run
// clock; its log lines are the original's, in the same order. A schedule of
// a run still going is followed as far as it has been recorded; then the
// replay goes on freely. Its title is the origin's ("Worker Thread 9", its
// Words after the number) with " (replay of <ReplayOf>)"; the registry keeps
// its origin with what it replays and its limit.
//
// `limit` (empty: none): the calls each thread makes before the replay holds
// (the gate then asks for time to pause: gate/Gate.h), for "replay to
// here"; present/StepBack.h gives the limit for "the step before", StartLimit
// the one that holds a run before its first call. `pausesLeftUs`: by thread,
// the time the last pause it makes before the limit had left there (µs; -1
// or none: cut to nothing, as every other pause on the way is).
//
// An experiment's replay is a TExperiment (Experiment.h) that the caller
// holds, watches and ends (dropping it ends the run); a pattern's own run
// goes on its own, as any of its runs does.
//
// Raises EThread when a thread cannot be created (what was started stays in
// effect), std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "experiments/Config.h"
#include "experiments/Experiment.h"
#include "observe/Origin.h"
#include "observe/Schedule.h"

namespace uReplay {

// A run started again: its number (0: none was), and for an experiment's run the run itself.
struct TReplayed {
    std::int32_t Run = 0;
    std::unique_ptr<uExperiments::TExperiment> Experiment;
};

// Starts again the run `origin` is (with origin.ReplayOf naming what it
// replays), following `schedule`. Run 0, starting nothing, when it cannot
// be: `problem` then says why.
TReplayed Replay(uObservation::TOrigin origin, uObservation::TScheduleData schedule,
                 const std::vector<std::uint32_t>& limit, std::string& problem,
                 const std::vector<std::int64_t>& pausesLeftUs = {});

// The same for run `number` of the process's registry: its origin and its
// schedule as the registry keeps them.
TReplayed Replay(std::int32_t number, const std::vector<std::uint32_t>& limit, std::string& problem,
                 const std::vector<std::int64_t>& pausesLeftUs = {});

// Why a run of `config` cannot follow `schedule` (empty: it can): a schedule
// of the other pattern or of other numbers of threads, or one that names
// calls or threads such a run does not make.
std::string ReplayProblem(const uExperiments::TConfig& config, const uObservation::TScheduleData& schedule);

// A limit that holds a run following `schedule` at its start: no call made.
std::vector<std::uint32_t> StartLimit(const uObservation::TScheduleData& schedule);

}  // namespace uReplay
