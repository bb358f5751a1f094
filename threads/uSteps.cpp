#include "threads/uSteps.h"

#include "gate/Gate.h"
#include "threads/uRunClock.h"

namespace uSteps {

void StepInto(std::uint32_t selected) {
    auto& clock = uRunClock::TRunClock::Process();
    auto& gate = uObservation::TGate::Process();
    clock.Pause();
    if (selected != 0 && gate.StandingOf(selected) == uObservation::TStanding::InPause && clock.EndHoldOf(selected)) {
        gate.StepInto(selected);  // it makes its next call once it reaches it
        return;
    }
    if (gate.StepInto(selected)) return;
    if (clock.Step()) gate.StepInto(0);  // the thread out of its pause is the one that can move
}

void StepOver() {
    auto& clock = uRunClock::TRunClock::Process();
    clock.Step();  // pauses first
    uObservation::TGate::Process().StepOver();
}

}  // namespace uSteps
