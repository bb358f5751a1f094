// TWaitingList: a monitor's list of waiting events (its own wait set's, or one
// condition's: monitor/uCondition.h) and its twin in the observation record,
// kept in step in one place. Each operation is one
// section under the list's own lock, which is taken only by a thread that
// holds the monitor's mutex or by a waiter leaving its wait, and never while
// anything blocks; the record's lock is taken inside it.
//
// The protocol's operations:
//  - Enlist: a waiter lists its event last, before it lets the mutex go.
//  - WakeOldest (Notify): sets and unlists the oldest event, marked as chosen
//    by a Notify.
//  - WakeAll (NotifyAll): sets and unlists every event.
//  - Withdraw: a waiter leaving on its own (terminated, or its wait failed)
//    unlists its event if it is still listed; if a Notify had already chosen
//    it, that one wake-up was meant for a thread that goes on, so it passes
//    to the oldest remaining waiter, marked as chosen by a Notify in turn.
// Once an event is set, its thread may free it: the list touches an event
// only while it is listed, and last of all the set itself.
//
// Each wake-up is recorded before the event is set (observe/Recording.h):
// the waiter shows who woke it with which call, and the history has who woke
// whom. A waiter that Terminate took out of its wait records that wake-up
// itself as it withdraws, with the terminating thread and time that Wake
// kept.
//
// Raises EAssertionFailed ("Assertion failure") for an entry that is not a
// waiting event; Enlist may raise std::bad_alloc, changing nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "observe/History.h"
#include "observe/Recording.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/ThreadList.h"

namespace uThreadObj {

// The event of one thread blocked in Wait. It lives on that thread's stack.
// Terminate sets it too (through Wake, on the terminating thread): the
// waiter then finds its flag set and withdraws.
class TWaitEvent final : public Platform::TSimpleEvent, public Platform::TThread::TWake {
public:
    explicit TWaitEvent(uObservation::TThreadRecord& waiter) : FWaiter(waiter) {}
    void Wake() noexcept override {
        FTerminator.store(uObservation::CurrentThreadIdIfAny(), std::memory_order_relaxed);
        FTerminatedAt.store(uObservation::THistory::Now(), std::memory_order_release);
        SetEvent();
    }

    // Set when a Notify chose this waiter; guarded by the waiting list's lock.
    bool FTakenByNotify = false;
    // The waiting thread's record; it lives as long as its thread, which is in Wait.
    uObservation::TThreadRecord& FWaiter;
    // Who terminated the waiter, and when (0: no Terminate came); written by Wake.
    std::atomic<std::uint32_t> FTerminator{0};
    std::atomic<std::int64_t> FTerminatedAt{0};
};

class TWaitingList {
public:
    // `record` is the monitor's; it must outlive the list. `condition`: the
    // one whose waiters it lists (0: the object's own wait set).
    explicit TWaitingList(uObservation::TObjectRecord& record, std::uint8_t condition = 0)
        : FRecord(record), FCondition(condition) {}
    TWaitingList(const TWaitingList&) = delete;
    TWaitingList& operator=(const TWaitingList&) = delete;

    void Enlist(TWaitEvent& event);
    void WakeOldest();
    void WakeAll();
    void Withdraw(TWaitEvent& event);

    // Events listed now (a snapshot, for observers).
    std::size_t Count() { return FtlstEvents.Count(); }

private:
    // Caller holds the list's lock.
    void WakeOldestLocked(Platform::TThreadList::TList& list, std::int64_t now);

    Platform::TThreadList FtlstEvents;  // oldest first
    uObservation::TObjectRecord& FRecord;
    const std::uint8_t FCondition;
};

}  // namespace uThreadObj
