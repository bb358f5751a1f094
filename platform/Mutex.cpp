#include "platform/Mutex.h"

#include <cerrno>
#include <ctime>

#include "platform/Exceptions.h"

namespace Platform {

namespace {

void Check(int error) {
    if (error != 0) throw EOSError(error);
}

// The deadline `ms` from now on the clock that pthread_mutex_timedlock uses.
timespec DeadlineAfter(std::uint32_t ms) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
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

TWaitResult TMutex::WaitFor(std::uint32_t timeoutMs) {
    // Only timedlock and trylock here: the thread sanitizer follows both, while
    // it does not follow the clock-selecting variant and would then report
    // false races on everything this mutex guards.
    int error = pthread_mutex_trylock(&FHandle);
    if (error == EBUSY) {
        if (timeoutMs == 0) return TWaitResult::wrTimeout;
        const timespec deadline = DeadlineAfter(timeoutMs);
        do {
            error = pthread_mutex_timedlock(&FHandle, &deadline);
        } while (error == EINTR);
    }
    switch (error) {
        case 0:
            return TWaitResult::wrSignaled;
        case ETIMEDOUT:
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

void TMutex::Release() { Check(pthread_mutex_unlock(&FHandle)); }

}  // namespace Platform
