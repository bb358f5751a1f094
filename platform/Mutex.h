// TMutex: an unnamed, recursive operating-system mutex, created not owned.
//
// Guarantees:
//  - WaitFor(ms) tries to acquire it for at most `ms` milliseconds; an
//    uncontended attempt takes it without reading the clock. The owner may
//    acquire it again and must Release it as often as it acquired it.
//  - A waiter sleeps until the mutex is released (or its limit passes): it
//    makes no wake-up while the owner keeps the mutex.
//  - WaitFor(ms, cancel) gives up early, with wrTimeout, once `cancel` holds at
//    one of its attempts. Whoever makes `cancel` hold calls WakeWaiters after
//    that, and a waiter asleep then wakes at once and gives up.
//  - Abandonment is detected: when a thread ends while owning the mutex, the
//    next WaitFor returns wrAbandoned (a waiter already blocked notices by the
//    end of its time limit: an owner that dies releases nothing, so nothing
//    wakes it before) and the caller then owns it once. The mutex has already
//    been made consistent again at that point, so it stays usable (the data it
//    guards may not be).
//  - Release by a thread that does not own it raises EOSError and changes nothing.
// Raises: EOSError when the mutex cannot be created or released.
// The caller must not destroy a TMutex that a thread owns or waits for.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "platform/Object.h"
#include "platform/WaitResult.h"

namespace Platform {

class TMutex : public TObject {
public:
    TMutex();
    ~TMutex() override;

    TWaitResult WaitFor(std::uint32_t timeoutMs, const std::atomic<bool>* cancel = nullptr);
    void Release();

    // Wakes every thread asleep in WaitFor on this mutex; each tries once more,
    // looks at its `cancel`, and sleeps on if it may. Any thread may call it.
    void WakeWaiters() noexcept;

private:
    pthread_mutex_t FHandle;
    // Blocking is ours, not the mutex's: a waiter only ever try-locks, and
    // sleeps on FReleases between attempts. Every release (and WakeWaiters)
    // bumps FReleases, and wakes sleepers when FWaiters says there may be some.
    // (A thread that ends owning the mutex bumps nothing; its waiters find it
    // abandoned by the end of their time limit.)
    std::atomic<std::uint32_t> FReleases{0};
    std::atomic<std::uint32_t> FWaiters{0};
};

}  // namespace Platform
