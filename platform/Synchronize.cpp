#include "platform/Synchronize.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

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
    std::vector<TSyncRequest*> pending;  // guarded by lock, oldest first
};

// Never destroyed: waiting threads may outlive static destruction.
TSyncQueue& Queue() {
    static TSyncQueue* queue = new TSyncQueue;
    return *queue;
}

std::atomic<TWakeMainThread> gWake{nullptr};

// Static initialisation runs on the thread that loads the program.
const pthread_t gMainThread = pthread_self();

}  // namespace

bool IsMainThread() noexcept { return pthread_equal(pthread_self(), gMainThread) != 0; }

void SetWakeMainThread(TWakeMainThread hook) { gWake.store(hook, std::memory_order_release); }

void Synchronize(const std::function<void()>& method) {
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
    request.done.WaitFor(INFINITE);
    if (request.error) std::rethrow_exception(request.error);
}

bool CheckSynchronize() {
    if (!IsMainThread()) return false;
    TSyncQueue& queue = Queue();
    std::vector<TSyncRequest*> batch;
    {
        std::lock_guard guard(queue.lock);
        batch.swap(queue.pending);
    }
    if (batch.empty()) return false;
    for (TSyncRequest* request : batch) {
        try {
            (*request->method)();
        } catch (...) {
            request->error = std::current_exception();
        }
        request->done.SetEvent();  // the waiter may free `request` from here on
    }
    batch.clear();
    // Hand the storage back so that the next burst of requests needs no allocation.
    std::lock_guard guard(queue.lock);
    if (queue.pending.empty()) queue.pending.swap(batch);
    return true;
}

std::size_t PendingSynchronizeCount() {
    TSyncQueue& queue = Queue();
    std::lock_guard guard(queue.lock);
    return queue.pending.size();
}

}  // namespace Platform
