// uSteps: the learner's two steps, on the process's run clock and the gate
// (gate/Gate.h). Both pause time first if it runs, return at once, and
// leave the moving to the threads themselves; each call made is told by the
// gate.
//
//  - StepInto (step into, one call): the thread `selected` (a record id; 0
//    for none) makes its next call if it can move; a selected thread held in
//    a pause has that pause ended at once (no other pause moves) and then
//    makes its next call. A selected thread that cannot move (waiting,
//    entering a held monitor, ended) moves nothing, and no other moves in its
//    place. With none selected, the thread held longest that can move makes
//    its call; and when none can, the pause due soonest ends and that thread
//    makes its next call. The outcome names the thread that moves, or says
//    why the selected one cannot (present/StepWords.h words it).
//  - StepOver (step over): the pause due soonest ends, then threads make
//    their calls one at a time, in an order the gate chooses and records,
//    until every thread is again in a pause, blocked or ended.
//
// Raises std::bad_alloc and std::system_error only.
#pragma once

#include <cstdint>

#include "gate/Gate.h"

namespace uSteps {

uObservation::TStepInto StepInto(std::uint32_t selected);
void StepOver();

}  // namespace uSteps
