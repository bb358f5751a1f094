#include "monitor/WaitingList.h"

#include <algorithm>

#include "platform/Assert.h"

namespace uThreadObj {

namespace {
TWaitEvent& AsWaitEvent(Platform::TObject* entry) {
    auto* event = dynamic_cast<TWaitEvent*>(entry);
    Platform::Assert(event != nullptr, u"Assertion failure");
    return *event;
}
}  // namespace

void TWaitingList::Enlist(TWaitEvent& event) {
    auto list = FtlstEvents.LockList();
    list->push_back(&event);
    try {
        FRecord.Listed(event.FWaiter.Id(), FCondition);
    } catch (...) {
        list->pop_back();
        throw;
    }
}

// The time is read before any event is set, so every wake-up comes before
// whatever its waiter does next.
void TWaitingList::WakeOldestLocked(Platform::TThreadList::TList& list, std::int64_t now) {
    if (list.empty()) return;
    TWaitEvent& event = AsWaitEvent(list.front());
    event.FTakenByNotify = true;
    FRecord.Unlisted(event.FWaiter.Id());
    list.erase(list.begin());
    uObservation::Woke(event.FWaiter, FRecord, uObservation::TWakeCall::Notify, now);
    event.SetEvent();  // its thread may free it from here on
}

void TWaitingList::WakeOldest() {
    auto list = FtlstEvents.LockList();
    if (!list->empty()) WakeOldestLocked(*list, uObservation::THistory::Now());
}

void TWaitingList::WakeAll() {
    auto list = FtlstEvents.LockList();
    if (list->empty()) return;
    const std::int64_t now = uObservation::THistory::Now();
    for (Platform::TObject* entry : *list) {
        TWaitEvent& event = AsWaitEvent(entry);
        uObservation::Woke(event.FWaiter, FRecord, uObservation::TWakeCall::NotifyAll, now);
        event.SetEvent();
    }
    list->clear();
    FRecord.AllUnlisted(FCondition);
}

void TWaitingList::Withdraw(TWaitEvent& event) {
    auto list = FtlstEvents.LockList();
    if (auto it = std::find(list->begin(), list->end(), &event); it != list->end()) {
        list->erase(it);
        FRecord.Unlisted(event.FWaiter.Id());
        // Still listed, so nothing but a Terminate (or a failed wait) ended it.
        if (const std::int64_t at = event.FTerminatedAt.load(std::memory_order_acquire); at != 0)
            uObservation::TerminatedWait(FRecord, event.FTerminator.load(std::memory_order_relaxed), at);
        return;
    }
    // A notifier already took the event out. If it was a Notify, pass it on.
    // (NotifyAll woke everybody who was waiting then; nothing to pass on.)
    if (event.FTakenByNotify) WakeOldestLocked(*list, uObservation::THistory::Now());
}

}  // namespace uThreadObj
