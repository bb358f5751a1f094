#include "observe/Snapshot.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "observe/Registry.h"
#include "observe/ShownState.h"

namespace uObservation {

// What a monitor's own record says, read under its lock: the truth that a
// thread's state word, read apart, gives way to.
struct TRegistry::TReconciling {
    struct TMonitor {
        std::uint32_t Holder = 0;
        std::int32_t Depth = 0;
        std::vector<std::uint32_t> Waiting;
        std::vector<std::uint32_t> Entering;
        TObjectView* View = nullptr;
    };
    std::vector<TMonitor> Monitors;
    std::unordered_map<std::uint32_t, std::size_t> MonitorOf;  // object id -> Monitors[]
    std::vector<TState> Shown;                                 // by record slot (FSlot)
    std::vector<TPlace> Places;                                // by record slot
    std::unordered_map<std::uint32_t, String> WaitingOn;       // waiting thread -> its condition's name
};

// Reads every run under the registry's lock, and each run's monitor under its
// record's lock. Each thread's state word is read once, and where it
// disagrees with what its monitor says (a transition in flight) the
// monitor's side is shown, by the views' one rule (ShownState.h).
TSnapshot TRegistry::Snapshot() {
    TSnapshot snapshot;
    TReconciling r;
    std::lock_guard guard(FLock);
    ReadMonitorsLocked(snapshot, r);
    ReadStatesLocked(r);
    NameMonitorsLocked(r);
    ReadThreadsLocked(snapshot, r);
    return snapshot;
}

void TRegistry::ReadMonitorsLocked(TSnapshot& snapshot, TReconciling& r) {
    snapshot.Runs.reserve(FRuns.size());  // views are pointed to below: no reallocation
    for (const auto& run : FRuns) {
        TRunView& view = snapshot.Runs.emplace_back();
        view.Number = run->Number;
        view.Title = run->Title;
        view.SourceFile = run->SourceFile;
        view.Ended = run->Folded;
        if (run->Folded) {
            view.Threads = run->Summary;
            continue;
        }
        if (!run->Object) continue;
        TObjectRecord& object = *run->Object;
        TReconciling::TMonitor monitor;
        {
            // The list's lock first, then the holder (see Recording.h).
            std::lock_guard objectGuard(object.FLock);
            monitor.Waiting = object.FWaiting;
            for (std::size_t i = 0; i < object.FWaiting.size(); ++i)
                if (const std::uint8_t on = object.FWaitingOn[i]; on != 0 && on <= object.FConditions.size())
                    r.WaitingOn.emplace(object.FWaiting[i], object.FConditions[on - 1]);
            const std::uint64_t held = object.FHeld.load(std::memory_order_acquire);
            monitor.Holder = static_cast<std::uint32_t>(held >> 32);
            monitor.Depth = static_cast<std::int32_t>(held & 0xffffffffu);
            view.Object.Kind = object.FKind;
            view.Object.Capacity = object.FCapacity;
            view.Object.Requests.assign(object.FRequests.begin(), object.FRequests.end());
        }
        view.HasObject = true;
        monitor.View = &view.Object;
        if (r.MonitorOf.emplace(object.Id(), r.Monitors.size()).second) r.Monitors.push_back(std::move(monitor));
    }
}

void TRegistry::ReadStatesLocked(TReconciling& r) {
    std::unordered_map<std::uint32_t, std::uint32_t> holding;  // thread -> object
    std::unordered_map<std::uint32_t, std::uint32_t> waiting;  // thread -> object
    for (const auto& [objectId, index] : r.MonitorOf) {
        if (r.Monitors[index].Holder != 0) holding.emplace(r.Monitors[index].Holder, objectId);
        for (std::uint32_t thread : r.Monitors[index].Waiting) waiting.emplace(thread, objectId);
    }

    // Every state word once, in the records' order (FSlot), each place after
    // its word (so at least as new: see Recording.h).
    r.Shown.resize(FAll.size());
    r.Places.resize(FAll.size());
    for (std::size_t slot = 0; slot < FAll.size(); ++slot) {
        const std::uint32_t id = FAll[slot]->Id();
        const std::uint64_t word = FAll[slot]->Word();
        r.Places[slot] = FAll[slot]->Place();
        const auto bound = r.MonitorOf.find(TThreadRecord::ObjectOf(word));
        const TState state = Reconciled(TThreadRecord::StateOf(word), holding.count(id) != 0, waiting.count(id) != 0,
                                        bound != r.MonitorOf.end());
        if (state == TState::Entering && bound != r.MonitorOf.end()) r.Monitors[bound->second].Entering.push_back(id);
        r.Shown[slot] = state;
    }
}

String TRegistry::NameLocked(std::uint32_t thread) const {
    const auto it = FThreads.find(thread);
    return it == FThreads.end() ? String(u"an ended thread") : it->second->Name();
}

void TRegistry::NameMonitorsLocked(TReconciling& r) {
    for (TReconciling::TMonitor& monitor : r.Monitors) {
        TObjectView& view = *monitor.View;
        if (monitor.Holder != 0) {
            view.Holder = NameLocked(monitor.Holder);
            view.Depth = monitor.Depth;
        }
        for (std::uint32_t id : monitor.Waiting) view.Waiting.push_back(NameLocked(id));
        std::sort(monitor.Entering.begin(), monitor.Entering.end());
        for (std::uint32_t id : monitor.Entering) view.Entering.push_back(NameLocked(id));
    }
}

void TRegistry::ReadThreadsLocked(TSnapshot& snapshot, const TReconciling& r) {
    for (std::size_t index = 0; index < FRuns.size(); ++index) {
        const TRun& run = *FRuns[index];
        if (run.Folded) continue;
        std::vector<TThreadView>& threads = snapshot.Runs[index].Threads;
        threads.reserve(run.Threads.size());
        for (const TThreadRecord* record : run.Threads) {
            const TState state = r.Shown[record->FSlot];
            TThreadView& thread = threads.emplace_back(record->Name(), state, record->CountKind(), record->Count());
            if (state == TState::Sleeping) thread.PauseLeftUs = record->PauseLeftUs();
            if (state == TState::Waiting)
                if (const auto on = r.WaitingOn.find(record->Id()); on != r.WaitingOn.end()) thread.Condition = on->second;
            thread.Place = r.Places[record->FSlot];
            thread.Id = record->Id();
            if (const std::uint64_t woken = record->WokenBy(); woken != 0) {
                thread.WokenBy = NameLocked(static_cast<std::uint32_t>(woken >> 8));
                thread.WokenCall = static_cast<TWakeCall>(woken & 0xff);
            }
        }
    }
}

TSnapshot Snapshot() { return TRegistry::Process().Snapshot(); }

}  // namespace uObservation
