#include "experiments/ServingWait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Synchronize.h"

namespace uExperiments {

namespace {
// Never destroyed: the last thread of a run may signal after whoever waited
// for it has seen it go, even while the process exits.
struct TChanges {
    std::mutex Lock;
    std::condition_variable Changed;
    std::uint64_t Generation = 0;  // guarded by Lock: bumped by every signal
};
TChanges& Changes() {
    static TChanges* changes = new TChanges;
    return *changes;
}
}  // namespace

void WakeWaiters() noexcept {
    TChanges& c = Changes();
    {
        std::lock_guard guard(c.Lock);
        ++c.Generation;
    }
    c.Changed.notify_all();
}

bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool main = Platform::IsMainThread();
    TChanges& c = Changes();
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard guard(c.Lock);
            seen = c.Generation;
        }
        // Served and looked at after reading the generation: a signal from
        // now on ends the wait below.
        if (main) Platform::CheckSynchronize();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto until = deadline;
        if (every.count() > 0 && now + every < until) until = now + every;
        std::unique_lock lock(c.Lock);
        c.Changed.wait_until(lock, until, [&] { return c.Generation != seen; });
    }
}

}  // namespace uExperiments
