#include "observe/GateHook.h"

#include "platform/Assert.h"

namespace uObservation {

namespace Detail {
std::atomic<bool> gGateOn{false};
}  // namespace Detail

namespace {
std::atomic<TGateHook*> gHook{nullptr};
}  // namespace

TGateHook* GateHook() noexcept { return gHook.load(std::memory_order_acquire); }

void InstallGateHook(TGateHook& hook) noexcept {
    TGateHook* none = nullptr;
    const bool first = gHook.compare_exchange_strong(none, &hook, std::memory_order_acq_rel);
    // A second gate would leave the first one's participants unheard of.
    Platform::Assert(first || none == &hook, u"a second gate installed over the first");
}

}  // namespace uObservation
