// TSimpleEvent: an unnamed, manual-reset event, not signalled at creation.
//
// Guarantees:
//  - SetEvent signals it for good (nothing resets it) and wakes every waiter
//    at once, not at the end of its time limit.
//  - WaitFor(ms) returns wrSignaled as soon as it is signalled (at once when it
//    already is), wrTimeout after `ms` milliseconds otherwise. WaitFor(INFINITE)
//    is untimed: the thread sleeps, with no wake-up at all, until the event is
//    signalled, and the result is always wrSignaled.
//  - Creation and destruction make no system call: one word of memory.
//  - A waiter that has seen the event signalled may destroy it at once, even
//    while the thread that set it is still returning from SetEvent.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Object.h"
#include "platform/WaitResult.h"

namespace Platform {

class TSimpleEvent : public TObject {
public:
    TSimpleEvent() = default;

    void SetEvent() noexcept;
    TWaitResult WaitFor(std::uint32_t timeoutMs) noexcept;
    bool IsSet() const noexcept { return FState.load(std::memory_order_acquire) == kSet; }

private:
    static constexpr std::uint32_t kClear = 0;     // not signalled, nobody asleep on it
    static constexpr std::uint32_t kSet = 1;       // signalled
    static constexpr std::uint32_t kSleepers = 2;  // not signalled, a waiter may be asleep on it

    // A futex word: waiters sleep in the kernel on its address.
    std::atomic<std::uint32_t> FState{kClear};
};

}  // namespace Platform
