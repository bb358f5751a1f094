#include "platform/Mutex.h"

#include <cerrno>
#include <chrono>

#include "platform/Exceptions.h"
#include "platform/Futex.h"

namespace Platform {

namespace {

void Check(int error) {
    if (error != 0) throw EOSError(error);
}

}  // namespace

TMutex::TMutex() {
    pthread_mutexattr_t attr;
    Check(pthread_mutexattr_init(&attr));
    int error = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (error == 0) error = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (error == 0) error = pthread_mutex_init(&FHandle, &attr);
    pthread_mutexattr_destroy(&attr);
    Check(error);
}

TMutex::~TMutex() { pthread_mutex_destroy(&FHandle); }

TWaitResult TMutex::WaitFor(std::uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    // Only trylock touches the mutex: the thread sanitizer follows it
    // completely (abandonment included), which it does not for the timed and
    // clock-selecting lock calls. An uncontended attempt reads no clock.
    int error = pthread_mutex_trylock(&FHandle);
    if (error == EBUSY && timeoutMs > 0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        FWaiters.fetch_add(1);
        for (;;) {
            // Read the release count before the attempt: a release after the
            // failed attempt changes it, and the sleep below then returns at once.
            const std::uint32_t releases = FReleases.load();
            error = pthread_mutex_trylock(&FHandle);
            if (error != EBUSY) break;
            // Looked at after the count was read: whoever sets `cancel` bumps the
            // count after it (WakeWaiters), so either we see the flag here or
            // the sleep below returns at once.
            if (cancel != nullptr && cancel->load()) break;
            const auto remaining = deadline - Clock::now();
            if (remaining <= std::chrono::nanoseconds::zero()) break;
            Futex::Wait(FReleases, releases, remaining);
        }
        FWaiters.fetch_sub(1);
    }
    switch (error) {
        case 0:
            return TWaitResult::wrSignaled;
        case EBUSY:
            return TWaitResult::wrTimeout;
        case EOWNERDEAD:
            // We own it now. Mark it consistent before anything else can release
            // it: a release first would make it unrecoverable for ever.
            if (pthread_mutex_consistent(&FHandle) != 0) {
                pthread_mutex_unlock(&FHandle);
                return TWaitResult::wrError;
            }
            return TWaitResult::wrAbandoned;
        default:  // ENOTRECOVERABLE, EAGAIN (recursion limit), EINVAL, ...
            return TWaitResult::wrError;
    }
}

void TMutex::Release() {
    Check(pthread_mutex_unlock(&FHandle));
    // Bumped after the unlock: a waiter whose attempt failed read the count
    // before this bump, and then its sleep returns at once or it is woken here.
    WakeWaiters();
}

void TMutex::WakeWaiters() noexcept {
    // The bump and the read of FWaiters are sequentially consistent with the
    // waiter's count, its read of the release count and its look at `cancel`:
    // a waiter that read the old count sleeps only if this bump comes later,
    // and then it is counted in FWaiters and woken.
    FReleases.fetch_add(1);
    if (FWaiters.load() != 0) Futex::WakeAll(FReleases);
}

}  // namespace Platform
