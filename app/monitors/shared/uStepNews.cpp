/*
 * Carries the gate's two callbacks over to this object's thread. Each callback sets its flag and
 * posts a delivery through FCalls; the delivery clears the flag first and then emits its signal.
 */
#include "app/monitors/shared/uStepNews.h"

#include "app/monitors/shared/uTimeControls.h"
#include "app/shell/Application.h"
#include "gate/Gate.h"

namespace uStepNews {

TStepNews& TStepNews::Instance() {
    static auto* news = new TStepNews;  // never destroyed: its callbacks stay the gate's
    return *news;
}

TStepNews::TStepNews() {
    uObservation::TGate& gate = uObservation::TGate::Process();
    // Called under the gate's lock: a flag and a queued call, nothing more.
    gate.SetOnStep([this] {
        // exchange returns the old value: of three steps told before a delivery begins, the first
        // finds false and posts, the other two find true and do nothing.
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
    FToldQueued.store(false, std::memory_order_release);
    // Guarded returns a callable, which the trailing () runs at once.
    RavelinApp::TApplication::Guarded([this] { emit Told(); })();
}

void TStepNews::DeliverReached() {
    FReachedQueued.store(false, std::memory_order_release);
    RavelinApp::TApplication::Guarded([this] {
        uTimeControls::TTimeControls::Instance().Pause();
        emit Reached();
    })();
}

}  // namespace uStepNews
