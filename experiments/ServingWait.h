// ServingWait: waiting for an experiment run on the thread that started it,
// which may be the main thread of a program with no event loop (the command
// line, a test). There the thread must go on running the calls other threads
// queue for it (a log line waits for it: platform/Synchronize.h), so it waits
// on one process-wide condition that both those calls and the runs' changes
// signal, and serves whenever it wakes.
//
// Where no event loop runs, set the wake hook to WakeWaiters first
// (Platform::SetWakeMainThread(&uExperiments::WakeWaiters)); with an event
// loop, call Until from another thread.
//
// Threads: any. WakeWaiters only signals, so the gate's callbacks may call it.
#pragma once

#include <chrono>
#include <functional>

namespace uExperiments {

// Wakes every thread in Until, to look again.
void WakeWaiters() noexcept;

// Returns once `done()` is true (true), or once `limit` has passed (false).
// `done` is called with no lock held. With `every` (> 0) it is also called
// that often, for a condition nothing signals (a look for a stall at real pace).
bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit,
           std::chrono::milliseconds every = std::chrono::milliseconds(0));

}  // namespace uExperiments
