#include "experiments/ServingWait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Synchronize.h"

namespace uExperiments {

namespace {
std::mutex gLock;
std::condition_variable gChanged;
std::uint64_t gGeneration = 0;  // guarded by gLock: bumped by every signal
}  // namespace

void WakeWaiters() noexcept {
    {
        std::lock_guard guard(gLock);
        ++gGeneration;
    }
    gChanged.notify_all();
}

bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool main = Platform::IsMainThread();
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard guard(gLock);
            seen = gGeneration;
        }
        // Served and looked at after reading the generation: a signal from
        // now on ends the wait below.
        if (main) Platform::CheckSynchronize();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto until = deadline;
        if (every.count() > 0 && now + every < until) until = now + every;
        std::unique_lock lock(gLock);
        gChanged.wait_until(lock, until, [&] { return gGeneration != seen; });
    }
}

}  // namespace uExperiments
