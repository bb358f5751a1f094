// uSteps: the learner's two steps, on the process's run clock and the gate
// (gate/Gate.h). Both pause time first if it runs, return at once, and
// leave the moving to the threads themselves; each call made is told by the
// gate.
//
//  - StepInto (step into, one call): the thread `selected` (a record id; 0
//    for none) makes its next call if it can move; a selected thread held in
//    a pause has that pause ended at once and then makes its next call.
//    Otherwise the thread held longest that can move makes its call; and
//    when none can, the pause due soonest ends and that thread makes its
//    next call.
//  - StepOver (step over): the pause due soonest ends, then threads make
//    their calls one at a time, in an order the gate chooses and records,
//    until every thread is again in a pause, blocked or ended.
//
// Raises std::bad_alloc and std::system_error only.
#pragma once

#include <cstdint>

namespace uSteps {

void StepInto(std::uint32_t selected);
void StepOver();

}  // namespace uSteps
