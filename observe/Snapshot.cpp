#include "observe/Snapshot.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "observe/Registry.h"

namespace uObservation {

// Reads every run under the registry's lock, and each run's monitor under its
// record's lock. Each thread's state word is read once, and where it
// disagrees with what its monitor says (a transition in flight) the
// monitor's side is shown: the holder holds, the listed wait, and any other
// thread bound for that monitor is entering it.
TSnapshot TRegistry::Snapshot() {
    TSnapshot snapshot;
    std::lock_guard guard(FLock);

    struct TTruth {
        std::uint32_t Holder = 0;
        std::int32_t Depth = 0;
        std::vector<std::uint32_t> Waiting;
        std::vector<std::uint32_t> Entering;
        TObjectView* View = nullptr;
    };
    std::vector<TTruth> truths;
    std::unordered_map<std::uint32_t, std::size_t> truthOf;  // object id -> truths[]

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
        TTruth truth;
        {
            // The list's lock first, then the holder (see Recording.h).
            std::lock_guard objectGuard(object.FLock);
            truth.Waiting = object.FWaiting;
            const std::uint64_t held = object.FHeld.load(std::memory_order_acquire);
            truth.Holder = static_cast<std::uint32_t>(held >> 32);
            truth.Depth = static_cast<std::int32_t>(held & 0xffffffffu);
            view.Object.Kind = object.FKind;
            view.Object.Capacity = object.FCapacity;
            view.Object.Requests.assign(object.FRequests.begin(), object.FRequests.end());
        }
        view.HasObject = true;
        truth.View = &view.Object;
        if (truthOf.emplace(object.Id(), truths.size()).second) truths.push_back(std::move(truth));
    }

    std::unordered_map<std::uint32_t, std::uint32_t> holding;  // thread -> object
    std::unordered_map<std::uint32_t, std::uint32_t> waiting;  // thread -> object
    for (const auto& [objectId, index] : truthOf) {
        if (truths[index].Holder != 0) holding.emplace(truths[index].Holder, objectId);
        for (std::uint32_t thread : truths[index].Waiting) waiting.emplace(thread, objectId);
    }

    // Every state word once, in the records' order (FSlot), each place after
    // its word (so at least as new: see Recording.h).
    std::vector<TState> shown(FAll.size());
    std::vector<TPlace> places(FAll.size());
    for (std::size_t slot = 0; slot < FAll.size(); ++slot) {
        const std::uint32_t id = FAll[slot]->Id();
        const std::uint64_t word = FAll[slot]->Word();
        places[slot] = FAll[slot]->Place();
        TState state = TThreadRecord::StateOf(word);
        if (holding.count(id) != 0) {
            state = TState::Holding;
        } else if (waiting.count(id) != 0) {
            state = TState::Waiting;
        } else if (state == TState::Entering || state == TState::Waiting) {
            if (auto it = truthOf.find(TThreadRecord::ObjectOf(word)); it != truthOf.end()) {
                state = TState::Entering;
                truths[it->second].Entering.push_back(id);
            }
        }
        shown[slot] = state;
    }

    const auto nameOf = [this](std::uint32_t id) {
        const auto it = FThreads.find(id);
        return it == FThreads.end() ? String(u"an ended thread") : it->second->Name();
    };
    for (TTruth& truth : truths) {
        TObjectView& view = *truth.View;
        if (truth.Holder != 0) {
            view.Holder = nameOf(truth.Holder);
            view.Depth = truth.Depth;
        }
        for (std::uint32_t id : truth.Waiting) view.Waiting.push_back(nameOf(id));
        std::sort(truth.Entering.begin(), truth.Entering.end());
        for (std::uint32_t id : truth.Entering) view.Entering.push_back(nameOf(id));
    }

    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        const TRun& run = *FRuns[r];
        if (run.Folded) continue;
        std::vector<TThreadView>& threads = snapshot.Runs[r].Threads;
        threads.reserve(run.Threads.size());
        for (const TThreadRecord* record : run.Threads) {
            const TState state = shown[record->FSlot];
            TThreadView& thread =
                threads.emplace_back(record->Name(), state, record->CountKind(), record->Count());
            if (state == TState::Sleeping) thread.PauseLeftUs = record->PauseLeftUs();
            thread.Place = places[record->FSlot];
            if (const std::uint64_t woken = record->WokenBy(); woken != 0) {
                thread.WokenBy = nameOf(static_cast<std::uint32_t>(woken >> 8));
                thread.WokenCall = static_cast<TWakeCall>(woken & 0xff);
            }
        }
    }
    return snapshot;
}

TSnapshot Snapshot() { return TRegistry::Process().Snapshot(); }

}  // namespace uObservation
