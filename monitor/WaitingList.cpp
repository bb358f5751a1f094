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
        FRecord.Listed(event.FiWaiter);
    } catch (...) {
        list->pop_back();
        throw;
    }
}

void TWaitingList::WakeOldestLocked(Platform::TThreadList::TList& list) {
    if (list.empty()) return;
    TWaitEvent& event = AsWaitEvent(list.front());
    event.FTakenByNotify = true;
    FRecord.Unlisted(event.FiWaiter);
    list.erase(list.begin());
    event.SetEvent();  // its thread may free it from here on
}

void TWaitingList::WakeOldest() { WakeOldestLocked(*FtlstEvents.LockList()); }

void TWaitingList::WakeAll() {
    auto list = FtlstEvents.LockList();
    for (Platform::TObject* entry : *list) AsWaitEvent(entry).SetEvent();
    list->clear();
    FRecord.AllUnlisted();
}

void TWaitingList::Withdraw(TWaitEvent& event) {
    auto list = FtlstEvents.LockList();
    if (auto it = std::find(list->begin(), list->end(), &event); it != list->end()) {
        list->erase(it);
        FRecord.Unlisted(event.FiWaiter);
        return;
    }
    // A notifier already took the event out. If it was a Notify, pass it on.
    // (NotifyAll woke everybody who was waiting then; nothing to pass on.)
    if (event.FTakenByNotify) WakeOldestLocked(*list);
}

}  // namespace uThreadObj
