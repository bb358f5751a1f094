// uStepBack: where a replay should hold to show a run as it stood just after
// a chosen step, or one step back (experiments/Replay.h takes the limit: the
// calls each thread of the run makes before the replay holds, and the time
// left of the pauses the threads were in there).
//  - After a told step: the counts of its run's threads once it was over
//    (TStep::CountsAfter), with the pauses as they stood then
//    (TStep::PausesLeftAfter); it holds after that step.
//  - One step back from a run: before the newest step listed for it
//    (StepsLeadingTo), its counts with the stepped thread one call fewer;
//    that is just after the step listed before it, whose pauses it takes
//    and after which it holds (none: before the first, with no step held after).
//  - Before a run's last call, for a run with no step listed (a replay that
//    went to its limit at real pace, a run never stepped): its recorded
//    schedule less the call a total order of it (Linearize) puts last.
// An empty limit means there is nothing to go back to (a step in no run, a
// schedule with no call). Pure functions; raise only std::bad_alloc.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "gate/Gate.h"
#include "observe/Schedule.h"

namespace uStepBack {

// Where a replay holds, and the listed step it holds after (none: before its run's first).
struct THold {
    std::vector<std::uint32_t> Limit;
    std::vector<std::int64_t> PausesLeftUs;  // by thread, µs; -1: no pause held
    std::optional<uObservation::TStep> After;
};

THold HoldAfter(const uObservation::TStep& step);

// The listed steps that lead to where run `run` stands, oldest first: for a
// replay that holds after a step (`heldAfter`: replay's number -> that step),
// those that led to that step in the run it was told in, then the run's own
// from `told` (every step listed, oldest first).
std::vector<uObservation::TStep> StepsLeadingTo(std::int32_t run, const std::vector<uObservation::TStep>& told,
                                                const std::map<std::int32_t, uObservation::TStep>& heldAfter);

// One step back from the last of `steps` (StepsLeadingTo's): empty limit when `steps` is.
THold HoldBefore(const std::vector<uObservation::TStep>& steps);

std::vector<std::uint32_t> LimitAfter(const uObservation::TStep& step);
std::vector<std::uint32_t> LimitBefore(const uObservation::TStep& step);
std::vector<std::uint32_t> LimitBeforeLast(const uObservation::TScheduleData& schedule);

}  // namespace uStepBack
