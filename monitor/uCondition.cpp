#include "monitor/uCondition.h"

namespace uThreadObj {

// A first cut that compiles: the object's own wait set stands in for the
// condition's list until the condition has one of its own.
TCondition::TCondition(TSyncObjBase& monitor, Platform::String name)
    : FMonitor(monitor), FName(std::move(name)), FIndex(1) {}

TCondition::~TCondition() = default;

void TCondition::Wait(std::source_location where) { FMonitor.Wait(where); }
void TCondition::Notify(std::source_location where) { FMonitor.NotifyAll(where); }
void TCondition::NotifyAll(std::source_location where) { FMonitor.NotifyAll(where); }
std::size_t TCondition::WaitingCount() { return FMonitor.WaitingCount(); }

}  // namespace uThreadObj
