#include "platform/Event.h"

#include <chrono>

#include "platform/Futex.h"

namespace Platform {

void TSimpleEvent::SetEvent() noexcept {
    // Only a waiter that announced itself (kSleepers) can be in the kernel, so
    // an event nobody sleeps on is set without a system call.
    if (FState.exchange(kSet, std::memory_order_acq_rel) == kSleepers) Futex::WakeAll(FState);
}

TWaitResult TSimpleEvent::WaitFor(std::uint32_t timeoutMs) noexcept {
    std::uint32_t state = FState.load(std::memory_order_acquire);
    if (state == kSet) return TWaitResult::wrSignaled;
    if (timeoutMs == 0) return TWaitResult::wrTimeout;

    using Clock = std::chrono::steady_clock;
    const bool untimed = timeoutMs == INFINITE;
    const auto deadline = untimed ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Announce the sleep before sleeping, so that a SetEvent racing with us
        // either sees kSleepers and wakes us, or has already stored kSet and the
        // kernel refuses to put us to sleep (the word no longer holds kSleepers).
        if (state == kClear &&
            !FState.compare_exchange_strong(state, kSleepers, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            if (state == kSet) return TWaitResult::wrSignaled;
        }
        if (untimed) {
            Futex::Wait(FState, kSleepers);
        } else {
            const auto remaining = deadline - Clock::now();
            if (remaining <= std::chrono::nanoseconds::zero()) return TWaitResult::wrTimeout;
            Futex::Wait(FState, kSleepers, remaining);
        }
        state = FState.load(std::memory_order_acquire);
        if (state == kSet) return TWaitResult::wrSignaled;
    }
}

}  // namespace Platform
