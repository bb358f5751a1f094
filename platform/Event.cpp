#include "platform/Event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace Platform {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void FutexWakeAll(std::atomic<std::uint32_t>* word) {
    // The kernel only hashes the address: a wake that arrives after the waiter
    // has freed the word touches no memory, at worst it wakes nobody.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
            nullptr, 0);
}

// Sleeps while *word == expected, for at most `remaining`.
void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::chrono::nanoseconds remaining) {
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(remaining.count() / 1000000000);
    relative.tv_nsec = static_cast<long>(remaining.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr,
            0);
}

}  // namespace

void TSimpleEvent::SetEvent() noexcept {
    // Only a waiter that announced itself (kSleepers) can be in the kernel, so
    // an event nobody sleeps on is set without a system call.
    if (FState.exchange(kSet, std::memory_order_acq_rel) == kSleepers) FutexWakeAll(&FState);
}

TWaitResult TSimpleEvent::WaitFor(std::uint32_t timeoutMs) noexcept {
    std::uint32_t state = FState.load(std::memory_order_acquire);
    if (state == kSet) return TWaitResult::wrSignaled;
    if (timeoutMs == 0) return TWaitResult::wrTimeout;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Announce the sleep before sleeping, so that a SetEvent racing with us
        // either sees kSleepers and wakes us, or has already stored kSet and the
        // kernel refuses to put us to sleep (the word no longer holds kSleepers).
        if (state == kClear &&
            !FState.compare_exchange_strong(state, kSleepers, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            if (state == kSet) return TWaitResult::wrSignaled;
        }
        const auto remaining = deadline - Clock::now();
        if (remaining <= std::chrono::nanoseconds::zero()) return TWaitResult::wrTimeout;
        FutexWait(&FState, kSleepers, remaining);
        state = FState.load(std::memory_order_acquire);
        if (state == kSet) return TWaitResult::wrSignaled;
    }
}

}  // namespace Platform
