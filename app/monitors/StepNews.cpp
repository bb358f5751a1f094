/*
 * Turns the gate's callbacks into Qt signals: a callback sets a flag and posts a call, which
 * clears the flag and emits, so a burst of callbacks shares one delivery.
 */
#include "app/monitors/StepNews.h"

#include "app/monitors/TimeControls.h"
#include "app/shell/Application.h"
#include "gate/Gate.h"

namespace RavelinApp {

TStepNews& TStepNews::Instance() {
    static auto* news = new TStepNews;  // never destroyed: its callbacks stay the gate's
    return *news;
}

TStepNews::TStepNews() {
    uObservation::TGate& gate = uObservation::TGate::Process();
    // Called under the gate's lock: a flag and a queued call, nothing more.
    gate.SetOnStep([this] {
        // exchange returns the old value: of three steps before a delivery, the first finds false
        // and posts, the other two find true and post nothing.
        if (!FToldQueued.exchange(true, std::memory_order_acq_rel))
            FCalls.Post([this] { DeliverTold(); });
    });
    gate.SetOnReached([this] {
        if (!FReachedQueued.exchange(true, std::memory_order_acq_rel))
            FCalls.Post([this] { DeliverReached(); });
    });
}

TStepNews::~TStepNews() {
    uObservation::TGate& gate = uObservation::TGate::Process();
    gate.SetOnStep(nullptr);
    gate.SetOnReached(nullptr);
}

void TStepNews::DeliverTold() {
    // Cleared before the signal, so that a step arriving while receivers run posts a new delivery;
    // cleared afterwards, its news would be lost.
    FToldQueued.store(false, std::memory_order_release);
    TApplication::Guarded([this] { emit Told(); })();
}

void TStepNews::DeliverReached() {
    FReachedQueued.store(false, std::memory_order_release);
    TApplication::Guarded([this] {
        TTimeControls::Instance().Pause();
        emit Reached();
    })();
}

}  // namespace RavelinApp
