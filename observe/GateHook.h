// GateHook: how the recording reaches the gate (gate/Gate.h), which holds a
// run's threads and lives in the layer above, without observe/ pointing up at
// it. observe/ declares here what it tells; the gate installs itself once, as
// it is made (at start-up, in any program that links it), for the program's
// life. Until then, and in a program without a gate, nothing is told and
// every thread goes freely.
//
//  - The registry tells, for the process registry's runs only, of a run
//    beginning and started, and of a thread joining and leaving.
//  - The recording tells what a step did (whom it woke, what it took, put or
//    sent), only while the gate is on: Detail::gGateOn, one relaxed load on
//    every such call, which the gate alone writes.
//
// Threads: the hook is installed before a thread records and read from any
// thread; its members are called as TGate's say (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "observe/Recording.h"
#include "observe/Schedule.h"

namespace uObservation {

class TGateHook {
public:
    // --- the registry's ------------------------------------------------------
    // Run `number` begins on the calling thread, before any of its threads is
    // made: the gate may take it to follow (a replay), adding to its `title`.
    virtual void RunBegins(const std::shared_ptr<TRunSchedule>& run, std::int32_t number, String& title) = 0;
    // Its start has returned: all its threads are made.
    virtual void Started(std::int32_t number) = 0;
    // `record`'s thread joins, as thread `index` of `run`.
    virtual void Join(TThreadRecord& record, std::shared_ptr<TRunSchedule> run, std::uint32_t index,
                      std::int32_t runNumber, const String& runTitle) = 0;
    // Its thread has ended (called on that thread, or for one that never started).
    virtual void Leave(TThreadRecord& record) noexcept = 0;

    // --- the recording's, while the gate is on ---------------------------------
    // `waiter` was woken by the calling thread.
    virtual void Woke(TThreadRecord& waiter) = 0;
    // What the calling thread's step did to its object, or sent.
    virtual void Took(const String& label) = 0;
    virtual void Put(const String& label) = 0;
    virtual void Logged(const String& line) = 0;

protected:
    ~TGateHook() = default;
};

// The gate, once installed (null before).
TGateHook* GateHook() noexcept;
// By the gate, once.
void InstallGateHook(TGateHook& hook) noexcept;

namespace Detail {
// On while time is paused or a run follows a schedule; written by the gate.
extern std::atomic<bool> gGateOn;
}  // namespace Detail

}  // namespace uObservation
