#include "observe/Recording.h"

#include <algorithm>
#include <utility>

#include "observe/Registry.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"

namespace uObservation {

namespace {

std::atomic<std::uint32_t> gNextObjectId{1};

String WithoutLeadingTabs(const String& name) {
    const auto first = name.find_first_not_of(u'\t');
    return first == String::npos ? String() : name.substr(first);
}

// A thread that no TThreadBase stands for: its record lives until the thread ends.
struct TStandInOwner {
    TThreadRecord* Record = nullptr;
    ~TStandInOwner() {
        if (Record != nullptr) ThreadEnded(*Record);
    }
};

thread_local TStandInOwner tlsStandIn;

}  // namespace

TThreadRecord::TThreadRecord(std::uint32_t id, const String& name) : FId(id), FName(WithoutLeadingTabs(name)) {}

TObjectRecord::TObjectRecord() : FId(gNextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

void TObjectRecord::Describe(String kind, std::int32_t capacity) {
    std::lock_guard guard(FLock);
    FKind = std::move(kind);
    FCapacity = capacity;
}

void TObjectRecord::Pushed(const String& label) {
    String shown = WithoutLeadingTabs(label);
    std::lock_guard guard(FLock);
    FRequests.push_back(std::move(shown));
}

void TObjectRecord::Popped() {
    std::lock_guard guard(FLock);
    if (!FRequests.empty()) FRequests.pop_front();
}

void TObjectRecord::Listed(std::uint32_t thread) {
    std::lock_guard guard(FLock);
    FWaiting.push_back(thread);
}

void TObjectRecord::Unlisted(std::uint32_t thread) {
    std::lock_guard guard(FLock);
    if (auto it = std::find(FWaiting.begin(), FWaiting.end(), thread); it != FWaiting.end()) FWaiting.erase(it);
}

void TObjectRecord::AllUnlisted() {
    std::lock_guard guard(FLock);
    FWaiting.clear();
}

TThreadRecord& Detail::BindCurrent() {
    bool standIn = false;
    TThreadRecord& record =
        TRegistry::Process().Bind(Platform::TThread::CurrentThread(), Platform::IsMainThread(), standIn);
    tlsThread = &record;
    // A record that no TThreadBase owns ends with its thread; a TThreadBase
    // ends its own in its destructor.
    if (standIn) tlsStandIn.Record = &record;
    return record;
}

void Detail::Unbind(TThreadRecord& record) noexcept {
    if (tlsThread == &record) tlsThread = nullptr;
}

std::uint32_t WaitBegins(TObjectRecord& object) {
    TThreadRecord& self = CurrentThreadRecord();
    self.Set(TState::Waiting, object.Id());
    if (object.HolderId() == self.Id()) object.ClearHolder();
    return self.Id();
}

}  // namespace uObservation
