#include "experiments/ServingWait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Synchronize.h"

namespace uExperiments {

namespace {
// Never destroyed: a run's thread may still signal as it ends while the
// process exits (its threads free themselves and are never joined).
struct TWaiters {
    std::mutex Lock;
    std::condition_variable Changed;
    std::uint64_t Generation = 0;  // guarded by Lock: bumped by every signal
};
TWaiters& Waiters() {
    static TWaiters* waiters = new TWaiters;
    return *waiters;
}
}  // namespace

void WakeWaiters() noexcept {
    TWaiters& w = Waiters();
    {
        std::lock_guard guard(w.Lock);
        ++w.Generation;
    }
    w.Changed.notify_all();
}

bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool main = Platform::IsMainThread();
    TWaiters& w = Waiters();
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard guard(w.Lock);
            seen = w.Generation;
        }
        // Served and looked at after reading the generation: a signal from
        // now on ends the wait below.
        if (main) Platform::CheckSynchronize();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto until = deadline;
        if (every.count() > 0 && now + every < until) until = now + every;
        std::unique_lock lock(w.Lock);
        w.Changed.wait_until(lock, until, [&] { return w.Generation != seen; });
    }
}

}  // namespace uExperiments
