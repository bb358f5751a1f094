#include "threads/uSteps.h"

#include "gate/Gate.h"
#include "threads/uRunClock.h"

namespace uSteps {

uObservation::TStepInto StepInto(std::uint32_t selected) {
    using uObservation::TStepInto;
    auto& clock = uRunClock::TRunClock::Process();
    auto& gate = uObservation::TGate::Process();
    clock.Pause();
    if (selected != 0 && gate.StandingOf(selected) == uObservation::TStanding::InPause && clock.EndHoldOf(selected))
        return gate.StepInto(selected);  // it makes its next call once it reaches it
    const TStepInto outcome = gate.StepInto(selected);
    if (outcome.Kind != TStepInto::TKind::Nothing) return outcome;
    std::uint32_t ended = 0;
    if (!clock.Step(&ended)) return outcome;
    // The thread out of its pause is the one that can move: named, as chosen.
    TStepInto moves = gate.StepInto(ended);
    moves.Chosen = true;
    moves.PauseEnded = true;
    return moves;
}

void StepOver() {
    auto& clock = uRunClock::TRunClock::Process();
    clock.Step();  // pauses first
    uObservation::TGate::Process().StepOver();
}

}  // namespace uSteps
