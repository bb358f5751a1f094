#include "platform/Synchronize.h"

#include <pthread.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/Event.h"

namespace Platform {

namespace {

// One pending call. It lives on the stack of the thread that waits for it;
// the main thread stops touching it once it has set `done`.
struct TSyncRequest {
    const std::function<void()>* method;
    std::exception_ptr error;  // written by the main thread before `done` is set
    TSimpleEvent done;
};

struct TSyncQueue {
    std::mutex lock;
    std::deque<TSyncRequest*> pending;  // guarded by lock, oldest first
};

// Never destroyed: waiting threads may outlive static destruction.
TSyncQueue& Queue() {
    static TSyncQueue* queue = new TSyncQueue;
    return *queue;
}

std::atomic<TWakeMainThread> gWake{nullptr};

// Static initialisation runs on the thread that loads the program.
const pthread_t gMainThread = pthread_self();

// Set by a test (SetServeClockForTesting), read as the main thread serves;
// nullptr: the steady clock.
std::atomic<TServeClock> gServeClock{nullptr};

std::chrono::steady_clock::time_point ServeNow() {
    const TServeClock clock = gServeClock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

bool IsMainThread() noexcept { return pthread_equal(pthread_self(), gMainThread) != 0; }

void SetWakeMainThread(TWakeMainThread hook) { gWake.store(hook, std::memory_order_release); }

void Synchronize(const std::function<void()>& method, TQueued queued) {
    if (IsMainThread()) {
        method();
        return;
    }
    TSyncRequest request{&method, nullptr, {}};
    {
        TSyncQueue& queue = Queue();
        std::lock_guard guard(queue.lock);
        queue.pending.push_back(&request);
    }
    if (TWakeMainThread wake = gWake.load(std::memory_order_acquire)) wake();
    if (queued != nullptr) queued();
    request.done.WaitFor(INFINITE);
    if (request.error) std::rethrow_exception(request.error);
}

namespace {

// Runs the requests pending on entry, oldest first, each taken from the list
// only when its turn comes; stops early once `deadline` has passed.
bool Serve(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!IsMainThread()) return false;
    TSyncQueue& queue = Queue();
    std::size_t count;
    {
        std::lock_guard guard(queue.lock);
        count = queue.pending.size();
    }
    for (std::size_t served = 0; served < count; ++served) {
        if (served != 0 && deadline && ServeNow() >= *deadline) break;
        TSyncRequest* request;
        {
            // Only the main thread takes from the list, so the head is the oldest
            // request left. (A request that ran an event loop may have served some
            // itself; the list may then be shorter than it was on entry.)
            std::lock_guard guard(queue.lock);
            if (queue.pending.empty()) break;
            request = queue.pending.front();
            queue.pending.pop_front();
        }
        try {
            (*request->method)();
        } catch (...) {
            request->error = std::current_exception();
        }
        request->done.SetEvent();  // the waiter may free `request` from here on
    }
    return count != 0;
}

}  // namespace

bool CheckSynchronize() { return Serve(std::nullopt); }

bool CheckSynchronize(std::chrono::steady_clock::duration budget) {
    return Serve(ServeNow() + budget);
}

void SetServeClockForTesting(TServeClock clock) noexcept { gServeClock.store(clock, std::memory_order_relaxed); }

std::size_t PendingSynchronizeCount() {
    TSyncQueue& queue = Queue();
    std::lock_guard guard(queue.lock);
    return queue.pending.size();
}

}  // namespace Platform
