// A named condition of a monitor: its own FIFO list of waiting threads, waited
// on and notified inside the bracket of the shared object it belongs to. A
// bounded buffer keeps "not full" for its producers and "not empty" for its
// consumers, so that a Notify always wakes a thread that can go on; the
// object's own wait set (TSyncObjBase::Wait) is one condition shared by all.
//
// A TCondition is a member of its shared object, constructed with it (after
// the TSyncObjBase it names) and destroyed with it; nobody may wait on a
// condition being destroyed. Its calls keep every guarantee TSyncObjBase's
// Wait / Notify / NotifyAll give (uThreadObj.h), on its own list:
//  - Wait lists the caller last on this condition, lets go of every level of
//    the bracket, sleeps until a Notify or NotifyAll on this condition or
//    TThread::Terminate sets its event, and takes the monitor back to the same
//    depth on every path out; the caller must test its predicate again.
//  - Notify wakes the longest waiter of this condition, NotifyAll every
//    waiter of it; neither touches another condition's waiters or the
//    object's own wait set.
//  - No wake-up is lost: the event is listed before the mutex is let go, and a
//    Notify taken by a waiter that then leaves (terminated) passes to the
//    longest remaining waiter of the same condition.
//  - Each call passes the gate and is recorded in its run's schedule with the
//    condition's index (observe/Schedule.h), so a replay follows it; the
//    waiter's record names the condition it waits on (observe/Recording.h).
// Raises as TSyncObjBase's do: EIllegalMonitorState outside the bracket (the
// thread holds no monitor, or holds another object's), EInterrupt for a
// terminated waiter, EWaitFor("2") for a holder that died (the monitor is
// held again all the same).
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>

#include "monitor/WaitingList.h"
#include "monitor/uThreadObj.h"
#include "platform/Strings.h"

namespace uThreadObj {

class TCondition {
public:
    // `name` is how the views show it ("not full"). Raises std::bad_alloc, or
    // EAssertionFailed past the number of conditions an object may have (255).
    TCondition(TSyncObjBase& monitor, Platform::String name);
    ~TCondition();
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    void Wait(std::source_location where = std::source_location::current());
    void Notify(std::source_location where = std::source_location::current());
    void NotifyAll(std::source_location where = std::source_location::current());

    const Platform::String& Name() const noexcept { return FName; }
    // 1, 2, ... in the order the object made its conditions (0 is its own wait set).
    std::uint8_t Index() const noexcept { return FIndex; }
    // Threads now waiting on this condition (a snapshot, for observers).
    std::size_t WaitingCount();

private:
    TSyncObjBase& FMonitor;
    const Platform::String FName;
    const std::uint8_t FIndex;  // 1, 2, ... in the order the object made them (0: its own wait set)
    std::unique_ptr<TWaitingList> FWaiting;
};

}  // namespace uThreadObj
