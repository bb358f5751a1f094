// The outcome of a wait on one synchronisation object, and the limit that
// makes a wait untimed.
#pragma once

#include <cstdint>

namespace Platform {

enum class TWaitResult : int {
    wrSignaled = 0,   // the object was signalled (a mutex: now owned by the caller)
    wrTimeout = 1,    // the time limit passed
    wrAbandoned = 2,  // a mutex left by a thread that ended while owning it; the caller now owns it
    wrError = 3,      // the wait failed
};

// A time limit that never passes: the wait sleeps until the object is signalled.
constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

}  // namespace Platform
