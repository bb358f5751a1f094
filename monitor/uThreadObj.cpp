#include "monitor/uThreadObj.h"

#include <atomic>
#include <exception>

#include "gate/Gate.h"
#include "observe/Registry.h"
#include "platform/Assert.h"
#include "platform/Thread.h"

namespace uThreadObj {

using Platform::TThread;
using Platform::TWaitResult;

namespace {

// Entries held by the calling thread, over all monitors.
thread_local std::int32_t tlsLockCount = 0;

// Longest a thread sleeps for a held mutex before it looks again for an owner
// that died holding it.
constexpr std::uint32_t kSliceMs = 100;

// The slice an entrant sleeps in: kSliceMs, unless a test has lengthened it
// (SetEntrySliceForTesting) to tell Terminate's wake from the slice's end.
std::atomic<std::uint32_t> gEntrySliceMs{kSliceMs};

// How Terminate wakes a thread asleep entering a held monitor: every sleeper on
// the mutex wakes; the others find their flags clear and sleep on.
class TEntryWake final : public TThread::TWake {
public:
    explicit TEntryWake(Platform::TMutex& mutex) : FMutex(mutex) {}
    void Wake() noexcept override { FMutex.WakeWaiters(); }

private:
    Platform::TMutex& FMutex;
};

// An entry into a monitor that another thread holds: sleeps until the holder
// lets go or Terminate wakes `self` (the mutex wait looks at the flag after
// each read of its release count, and Terminate bumps that count after setting
// the flag). A slice ends only to look for an owner that died holding the
// mutex. Returns the last attempt's result; wrTimeout only once `self` is
// terminated. Kept out of line: the uncontended entry stays lean.
[[gnu::noinline]] TWaitResult SleepWhileHeld(Platform::TMutex& mutex, TThread& self,
                                             const uObservation::TObjectRecord& record,
                                             std::source_location where) {
    uObservation::At(where);  // before the state: see Recording.h
    uObservation::TStateScope entering(uObservation::TState::Entering, record.Id());
    TEntryWake wake(mutex);
    TThread::TBlocking blocking(wake);
    TWaitResult result;
    uObservation::SettleCalling(uObservation::TStanding::Blocked);
    do {
        result = mutex.WaitFor(gEntrySliceMs.load(std::memory_order_relaxed), &self.TerminatedFlag());
    } while (result == TWaitResult::wrTimeout && !self.Terminated());
    uObservation::SettleCalling(uObservation::TStanding::Moving);
    // The history shows the entry's end as the hold it became (or, should
    // the entry give the mutex back, as running: see EnterSyncronize).
    if (result == TWaitResult::wrSignaled) entering.ShowAfter(uObservation::TState::Holding, record.Id());
    return result;
}

}  // namespace

EWaitFor::EWaitFor(TWaitResult result) : Exception(Platform::IntToStr(static_cast<int>(result))) {}

std::int32_t LockCount() noexcept { return tlsLockCount; }

void SetEntrySliceForTesting(std::uint32_t ms) noexcept {
    gEntrySliceMs.store(ms == 0 ? kSliceMs : ms, std::memory_order_relaxed);
}

TSyncObjBase::TSyncObjBase() : FRecord(uObservation::NewObject()) {
    FMutexLock = std::make_unique<Platform::TMutex>();
    FtlstWaitThread = std::make_unique<TWaitingList>(*FRecord);
}

TSyncObjBase::~TSyncObjBase() {
    FMutexLock.reset();
    FtlstWaitThread.reset();
}

void TSyncObjBase::EnterSyncronize(std::source_location where) {
    uObservation::BeforeCall(uObservation::TCall::Enter, FRecord.get(), where);
    // Uncontended: one attempt, nothing registered, no clock read, no place
    // recorded (`where` is one pointer, passed on only to the blocked path).
    TWaitResult result = FMutexLock->WaitFor(0);
    TThread& self = *TThread::CurrentThread();
    if (result == TWaitResult::wrTimeout && !self.Terminated()) result = SleepWhileHeld(*FMutexLock, self, *FRecord, where);
    const bool held = result == TWaitResult::wrSignaled || result == TWaitResult::wrAbandoned;
    if (self.Terminated()) {
        // Give back a hold this failed entry took, so nothing stays held for a
        // thread that is on its way out.
        if (held) {
            FMutexLock->Release();
            uObservation::GaveBack(*FRecord);
        }
        throw EInterrupt();
    }
    switch (result) {
        case TWaitResult::wrSignaled:
            ++tlsLockCount;
            uObservation::HeldAfterEntering(*FRecord, tlsLockCount);
            return;
        case TWaitResult::wrAbandoned:
            // The mutex is ours and consistent again, but what it guarded may
            // not be: report it and leave the monitor free for the next entry.
            FMutexLock->Release();
            uObservation::GaveBack(*FRecord);
            throw EWaitFor(result);
        default:
            throw EWaitFor(result);
    }
}

void TSyncObjBase::ExitSyncronize(std::source_location where) {
    Platform::Assert(tlsLockCount > 0, u"Assertion failure");
    uObservation::BeforeCall(uObservation::TCall::Exit, FRecord.get(), where);
    // ReleaseOnce's body, inlined here: the uncontended exit stays one call.
    uObservation::Released(*FRecord, tlsLockCount - 1, true);
    FMutexLock->Release();
    --tlsLockCount;
}

void TSyncObjBase::ReleaseOnce(bool exitCall) {
    Platform::Assert(tlsLockCount > 0, u"Assertion failure");
    // While still held: the next holder records itself after. Only the
    // holder records (and numbers) the call: a thread that does not own the
    // mutex fails below, having taken no number.
    uObservation::Released(*FRecord, tlsLockCount - 1, exitCall);
    FMutexLock->Release();  // raises EOSError, changing nothing, when this thread does not own it
    --tlsLockCount;
}

void TSyncObjBase::Wait(std::source_location where) {
    if (tlsLockCount == 0) throw EIllegalMonitorState();
    WaitOn(*FtlstWaitThread, 0, where);
}

bool TSyncObjBase::HeldByCaller() const {
    // The holder is written only by the thread that holds the mutex, so the
    // caller reads its own id here exactly while it holds the monitor.
    return tlsLockCount > 0 && FRecord->HolderId() == uObservation::CurrentThreadRecord().Id();
}

void TSyncObjBase::WaitOn(TWaitingList& list, std::uint8_t condition, std::source_location where) {
    uObservation::BeforeCall(uObservation::TCall::Wait, FRecord.get(), where, condition);
    const std::int32_t depth = tlsLockCount;
    // Only the monitor's holder numbers its calls (a thread holding another
    // monitor fails below, having taken no number).
    const bool recorded = FRecord->HolderId() == uObservation::CurrentThreadRecord().Id();
    uObservation::At(where);  // before WaitBegins shows it waiting: see Recording.h
    TWaitEvent event(uObservation::WaitBegins(*FRecord));

    // The event is listed before the mutex is released, and it is manual-reset:
    // a notification sent between the release and our event wait leaves it
    // set, so it cannot be lost.
    try {
        list.Enlist(event);
    } catch (...) {
        uObservation::Restored(*FRecord, depth);  // still held: shown as before
        throw;
    }

    // Numbered once listed and while still held: the waiting list's order is
    // the order of these numbers.
    if (recorded) uObservation::RecordCall(uObservation::TCall::Wait, *FRecord, condition);
    std::int32_t released = 0;
    try {
        for (; released < depth; ++released) ReleaseOnce(false);
    } catch (...) {
        // Only a thread that holds some other monitor gets here (the first
        // release fails): undo what was done and report the misuse.
        list.Withdraw(event);
        Restore(released);
        throw;
    }

    std::exception_ptr failure;
    try {
        TThread& self = *TThread::CurrentThread();
        TWaitResult result = TWaitResult::wrSignaled;
        {
            // Untimed: asleep until a notifier or Terminate sets the event. The
            // flag is looked at once registered, so a Terminate that came before
            // is seen here and one that comes after sets the event.
            TThread::TBlocking blocking(event);
            if (!self.Terminated()) {
                uObservation::SettleCalling(uObservation::TStanding::Blocked);
                result = event.WaitFor(Platform::INFINITE);
                uObservation::SettleCalling(uObservation::TStanding::Moving);
            }
        }
        // Set by a notifier, by Terminate, or both: the flag decides. A
        // Notify this waiter took is handed on by Withdraw.
        if (self.Terminated()) throw EInterrupt();
        if (result != TWaitResult::wrSignaled) throw EWaitFor(result);
    } catch (...) {
        failure = std::current_exception();
        list.Withdraw(event);
    }

    // Take the monitor back to the saved depth on every path, without looking
    // at the terminate flag: the caller's bracket exits exactly once, and
    // LockCount matches the holds kept. A thread asked to terminate notices at
    // its next entry or wait. Taking it back is a call of its own.
    uObservation::BeforeCall(uObservation::TCall::Reenter, FRecord.get(), where);
    const bool abandoned = Restore(depth);
    if (recorded) uObservation::RecordCall(uObservation::TCall::Reenter, *FRecord);
    if (failure) std::rethrow_exception(failure);
    if (abandoned) throw EWaitFor(TWaitResult::wrAbandoned);
}

namespace {

// Tells the gate the calling thread is blocked, from Block() until the scope
// ends (moving again).
class TBlockedWhileTaking {
public:
    TBlockedWhileTaking() = default;
    TBlockedWhileTaking(const TBlockedWhileTaking&) = delete;
    TBlockedWhileTaking& operator=(const TBlockedWhileTaking&) = delete;
    ~TBlockedWhileTaking() {
        if (FBlocked) uObservation::SettleCalling(uObservation::TStanding::Moving);
    }
    bool Blocked() const noexcept { return FBlocked; }
    void Block() {
        if (FBlocked) return;
        FBlocked = true;
        uObservation::SettleCalling(uObservation::TStanding::Blocked);
    }

private:
    bool FBlocked = false;
};

}  // namespace

bool TSyncObjBase::Restore(std::int32_t depth) {
    uObservation::Reentering(*FRecord);
    bool abandoned = false;
    for (std::int32_t level = 0; level < depth; ++level) {
        // A take that has to wait for the holder is blocked, as a contended
        // entry is: the gate must not count this thread as moving, or time
        // paused while the holder is held would wait for it for ever.
        TBlockedWhileTaking blocked;
        for (;;) {
            const TWaitResult result = FMutexLock->WaitFor(blocked.Blocked() ? kSliceMs : 0);
            if (result == TWaitResult::wrSignaled) break;
            if (result == TWaitResult::wrAbandoned) {
                abandoned = true;  // held all the same; Wait reports it once the depth is back
                break;
            }
            // A mutex that can no longer be recovered cannot be held at all. This
            // cannot happen with TMutex, which repairs abandonment at once.
            if (result != TWaitResult::wrTimeout) throw EWaitFor(result);
            blocked.Block();
        }
        ++tlsLockCount;
    }
    uObservation::Restored(*FRecord, depth);
    return abandoned;
}

void TSyncObjBase::Notify(std::source_location where) {
    if (tlsLockCount == 0) throw EIllegalMonitorState();
    NotifyOn(*FtlstWaitThread, 0, false, where);
}

void TSyncObjBase::NotifyAll(std::source_location where) {
    if (tlsLockCount == 0) throw EIllegalMonitorState();
    NotifyOn(*FtlstWaitThread, 0, true, where);
}

void TSyncObjBase::NotifyOn(TWaitingList& list, std::uint8_t condition, bool all, std::source_location where) {
    const uObservation::TCall call = all ? uObservation::TCall::NotifyAll : uObservation::TCall::Notify;
    uObservation::BeforeCall(call, FRecord.get(), where, condition);
    uObservation::At(where);
    if (all)
        list.WakeAll();
    else
        list.WakeOldest();
    if (FRecord->HolderId() == uObservation::CurrentThreadRecord().Id())
        uObservation::RecordCall(call, *FRecord, condition);
}

std::size_t TSyncObjBase::WaitingCount() { return FtlstWaitThread->Count(); }

}  // namespace uThreadObj
