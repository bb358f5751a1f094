// Running code on the main thread and waiting for it.
//
// Synchronize(method), from any thread:
//  - on the main thread, runs `method` at once; what it raises passes out;
//  - elsewhere, appends the request to one process-wide first-in first-out
//    list, calls the wake-up hook, and blocks without a time-out until the
//    main thread has run it; an exception `method` raised there is raised
//    again here.
// Synchronize(method, queued): the same; off the main thread `queued` (when
// not null) is called on the calling thread once the request is queued and
// the main thread woken, just before the wait: the request's place in the
// list is fixed by then, so nothing the caller lets happen from there can
// overtake it.
// CheckSynchronize(), on the main thread only: takes every request pending at
// that moment and runs them one after another in the order they were queued;
// requests that arrive meanwhile wait for the next call. Returns whether it
// ran any. Called elsewhere it does nothing and returns false.
// CheckSynchronize(budget) does the same but stops early, once `budget` has
// passed since it began, after the request in hand: the ones it leaves stay
// at the head of the list, ahead of any queued since. It runs at least one
// request when any is pending, so repeated calls always make progress. An
// event loop serves this way to stay responsive under a flood of requests;
// it must call again soon while PendingSynchronizeCount() is not zero.
//
// The main thread is the thread that loaded the program. The event loop that
// runs there registers the wake-up hook, which must be callable from any
// thread and must arrange a prompt CheckSynchronize on the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace Platform {

using TQueued = void (*)() noexcept;
void Synchronize(const std::function<void()>& method, TQueued queued = nullptr);

bool CheckSynchronize();
bool CheckSynchronize(std::chrono::steady_clock::duration budget);

using TWakeMainThread = void (*)();
void SetWakeMainThread(TWakeMainThread hook);  // nullptr: no hook

bool IsMainThread() noexcept;

// Requests queued and not yet taken by CheckSynchronize.
std::size_t PendingSynchronizeCount();

// For tests only: the clock CheckSynchronize(budget) measures its budget by
// (std::chrono::steady_clock::now; nullptr puts that back). With requests
// that each advance a clock of the test's own by a known step, how many one
// serve runs depends on its budget alone, not on the machine's speed or on
// how the scheduler treats the main thread. Set on the main thread.
using TServeClock = std::chrono::steady_clock::time_point (*)();
void SetServeClockForTesting(TServeClock clock) noexcept;

}  // namespace Platform
