// The outcome of a timed wait on one synchronisation object.
#pragma once

namespace Platform {

enum class TWaitResult : int {
    wrSignaled = 0,      // the object was signalled (a mutex: now owned by the caller)
    wrTimeout = 1,       // the time limit passed
    wrAbandoned = 2,     // a mutex left by a thread that ended while owning it; the caller now owns it
    wrError = 3,         // the wait failed
    wrIOCompletion = 4,  // exists for completeness; never returned by our waits
};

}  // namespace Platform
