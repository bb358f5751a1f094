// The monitor: wait / notify / notify-all over a recursive mutex, with one
// event per waiting thread. Shared objects derive from TSyncObjBase and bracket
// every access to their state with EnterSyncronize / ExitSyncronize (use
// TSyncScope); inside the bracket a thread may Wait until another thread calls
// Notify or NotifyAll, and must test its condition again after each Wait.
//
// Blocking costs nothing while nothing happens. A thread in Wait sleeps until
// Notify or NotifyAll sets its event or TThread::Terminate wakes it; a thread
// entering a monitor that another thread holds sleeps until the holder lets
// go or Terminate wakes it. After every wake it looks at whether it has been
// asked to terminate, and if so leaves with EInterrupt: a terminated thread
// notices at once, never later than 100 ms. The one periodic look left: an
// entrant whose monitor stays held looks every 100 ms for an owner that died
// holding it (a dead owner releases nothing, so nothing else would wake it).
// Threads that TThread did not start are never terminated and block the same way.
//
// LockCount is one counter per thread, shared by all monitors: a thread may
// hold at most one monitor at a time (re-entering that one to any depth is fine).
//
// Each call (entry, exit, Wait and taking the monitor back after it, Notify,
// NotifyAll) first passes the gate (gate/Gate.h), which may hold the
// thread there while time is paused or its run follows a schedule, and is
// recorded in its thread's schedule under the mutex, with the monitor's next
// number (observe/Schedule.h). At real pace the gate costs one relaxed load
// and the recording one store into the thread's own log.
//
// A shared object may also have named conditions (monitor/uCondition.h),
// each with a waiting list of its own; Wait, Notify and NotifyAll here are
// the object's own wait set, one condition shared by every waiter.
//
// Each monitor is observed (observe/Recording.h): entry, exit, wait, wake-up
// and the waiting list (monitor/WaitingList.h) are recorded as they happen,
// for the live view and its history: who woke whom with which call, and
// holding where the entry had to wait. A derived object describes itself and
// its requests through ObjectRecord(). EnterSyncronize, Wait, Notify and
// NotifyAll take the caller's place in its source (defaulted: the compiler
// fills it in at the call) and record it where the thread blocks or
// notifies; an uncontended entry records none.
//
// Guarantees when an operation raises:
//  - EnterSyncronize: the monitor is not held by this entry and LockCount is
//    unchanged; the caller must not call ExitSyncronize for it.
//  - Wait: the monitor is held again at the depth it had before Wait, so the
//    caller's bracket exits as usual; the thread's event is out of the waiting
//    list, and a Notify it had already consumed is passed to the longest
//    remaining waiter, so no wake-up is lost.
// Raises: EInterrupt (terminated), EWaitFor ("2" abandoned mutex, "3" wait
// error), EIllegalMonitorState (Wait / Notify / NotifyAll with LockCount 0),
// EAssertionFailed (ExitSyncronize with LockCount 0), EOSError (releasing a
// monitor the thread does not hold).
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>

#include "monitor/WaitingList.h"
#include "observe/Recording.h"
#include "platform/Exceptions.h"
#include "platform/Mutex.h"
#include "platform/Object.h"
#include "platform/WaitResult.h"

namespace uThreadObj {

class EInterrupt : public Platform::Exception {
public:
    EInterrupt() : Exception(u"") {}
};

class EWaitFor : public Platform::Exception {
public:
    explicit EWaitFor(Platform::TWaitResult result);
};

class EIllegalMonitorState : public Platform::Exception {
public:
    EIllegalMonitorState() : Exception(u"") {}
};

class TSyncObjBase : public Platform::TObject {
public:
    TSyncObjBase();
    // Neither wakes nor frees waiting events: nobody may use a monitor being destroyed.
    ~TSyncObjBase() override;

    void EnterSyncronize(std::source_location where = std::source_location::current());
    void ExitSyncronize(std::source_location where = std::source_location::current());
    void Wait(std::source_location where = std::source_location::current());
    void Notify(std::source_location where = std::source_location::current());
    void NotifyAll(std::source_location where = std::source_location::current());

    // Threads now registered as waiting (a snapshot, for observers).
    std::size_t WaitingCount();

protected:
    // What the live view shows of this object. Shared with the run it belongs to.
    uObservation::TObjectRecord& ObjectRecord() noexcept { return *FRecord; }

private:
    friend class TCondition;

    // Wait and Notify / NotifyAll on `list`: the object's own (condition 0)
    // or a condition's, numbered `condition` in the schedule and the record.
    void WaitOn(TWaitingList& list, std::uint8_t condition, std::source_location where);
    void NotifyOn(TWaitingList& list, std::uint8_t condition, bool all, std::source_location where);
    // The calling thread holds this monitor (not merely some monitor).
    bool HeldByCaller() const;

    // Takes the mutex `depth` times, not looking at the terminate flag; returns
    // whether it found the mutex abandoned on the way (held all the same).
    bool Restore(std::int32_t depth);
    // One exit; `exitCall`: it is a call of its own, recorded as such (Wait
    // lets go of every level as none).
    void ReleaseOnce(bool exitCall);

    const std::shared_ptr<uObservation::TObjectRecord> FRecord;
    std::unique_ptr<Platform::TMutex> FMutexLock;
    // Events of the threads blocked in Wait, oldest first, with their twin in
    // FRecord. Its own lock is taken only after FMutexLock (never while
    // waiting for the mutex or an event).
    std::unique_ptr<TWaitingList> FtlstWaitThread;
};

// The calling thread's number of monitor entries not yet exited.
std::int32_t LockCount() noexcept;

// For tests only: how long an entrant sleeps on a held monitor before it looks
// again for a dead owner (100 ms; 0 puts that back). An entrant that has been
// terminated leaves at the end of such a slice even if nothing woke it, so
// only a slice longer than a test's bound shows whether Terminate's wake got
// it out at once. An entrant already asleep finishes the slice it began.
void SetEntrySliceForTesting(std::uint32_t ms) noexcept;

// A bracket: enters on construction, exits once on destruction (every path
// out). A blocked entry shows at the bracket's place.
class TSyncScope {
public:
    explicit TSyncScope(TSyncObjBase& monitor, std::source_location where = std::source_location::current())
        : FMonitor(monitor), FWhere(where) {
        FMonitor.EnterSyncronize(where);
    }
    ~TSyncScope() { FMonitor.ExitSyncronize(FWhere); }
    TSyncScope(const TSyncScope&) = delete;
    TSyncScope& operator=(const TSyncScope&) = delete;

private:
    TSyncObjBase& FMonitor;
    const std::source_location FWhere;  // the exit shows at the bracket's place
};

}  // namespace uThreadObj
