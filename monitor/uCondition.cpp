#include "monitor/uCondition.h"

namespace uThreadObj {

TCondition::TCondition(TSyncObjBase& monitor, Platform::String name)
    : FMonitor(monitor),
      FName(std::move(name)),
      FIndex(monitor.FRecord->AddCondition(FName)),
      FWaiting(std::make_unique<TWaitingList>(*monitor.FRecord, FIndex)) {}

// Neither wakes nor frees waiting events: nobody may wait on a condition being destroyed.
TCondition::~TCondition() = default;

// Only the holder of this very monitor may call: a thread in another
// object's bracket would otherwise list itself here and let go of a mutex it
// does not hold (the object's own Wait finds that out later, as EOSError).
void TCondition::Wait(std::source_location where) {
    if (!FMonitor.HeldByCaller()) throw EIllegalMonitorState();
    FMonitor.WaitOn(*FWaiting, FIndex, where);
}

void TCondition::Notify(std::source_location where) {
    if (!FMonitor.HeldByCaller()) throw EIllegalMonitorState();
    FMonitor.NotifyOn(*FWaiting, FIndex, false, where);
}

void TCondition::NotifyAll(std::source_location where) {
    if (!FMonitor.HeldByCaller()) throw EIllegalMonitorState();
    FMonitor.NotifyOn(*FWaiting, FIndex, true, where);
}

std::size_t TCondition::WaitingCount() { return FWaiting->Count(); }

}  // namespace uThreadObj
