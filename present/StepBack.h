// uStepBack: where a replay should hold to show a run one step back, or just
// after a chosen step (experiments/Replay.h takes these as its limit: the calls
// each thread of the run makes before the replay holds).
//  - After a told step: the counts of its run's threads once it was over
//    (TStep::CountsAfter).
//  - Before a told step: the same, with the stepped thread one call fewer.
//  - Before a run's last call, for a run with no step told (a replay that
//    went to its limit at real pace): its recorded schedule less the call a
//    total order of it (Linearize) puts last.
// An empty limit means there is nothing to go back to (a step in no run, a
// schedule with no call). Pure functions; raise only std::bad_alloc.
#pragma once

#include <cstdint>
#include <vector>

#include "gate/Gate.h"
#include "observe/Schedule.h"

namespace uStepBack {

std::vector<std::uint32_t> LimitAfter(const uObservation::TStep& step);
std::vector<std::uint32_t> LimitBefore(const uObservation::TStep& step);
std::vector<std::uint32_t> LimitBeforeLast(const uObservation::TScheduleData& schedule);

}  // namespace uStepBack
