#include "observe/PastState.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>

#include "observe/PauseWord.h"
#include "observe/Recording.h"

namespace uObservation {

using TKind = THistoryEvent::TKind;

// One event's change, as the live records made it (Recording.h).
void TPastState::TWorld::Apply(const TEvent& e) {
    switch (e.Kind) {
        case TKind::State:
            Threads[e.Thread];  // made by now
            States.State(e.Thread, static_cast<TState>(e.Sub), e.Object);
            if (e.Object != 0) Objects[e.Object].Seen = true;
            break;
        case TKind::Wake: {
            Objects[e.Object].Seen = true;
            States.Wake(e.Other, e.Object);
            const auto call = static_cast<TWakeCall>(e.Sub);
            if (call == TWakeCall::Notify || call == TWakeCall::NotifyAll) {
                TThread& woken = Threads[e.Other];
                woken.WokenBy = e.Thread;
                woken.WokenCall = call;
            }
            break;
        }
        case TKind::Request: {
            TObject& object = Objects[e.Object];
            object.Seen = true;
            object.Requests.push_back(e.Other);
            break;
        }
        case TKind::Fill: {
            TObject& object = Objects[e.Object];
            object.Seen = true;
            // A push has come with its label just before; a pop takes the head.
            while (object.Requests.size() > static_cast<std::size_t>(std::max(0, e.Count))) object.Requests.pop_front();
            break;
        }
        case TKind::Count: Threads[e.Thread].Count = e.Count; break;
        case TKind::Place: Threads[e.Thread].Place = std::bit_cast<std::source_location>(e.Word); break;
        case TKind::Pause: {
            TThread& thread = Threads[e.Thread];
            const std::uint32_t hold = uPauseWord::HoldOf(e.Word);
            if (e.Count != 0) {
                thread.EndedHold = hold;
                thread.Pause = 0;
            } else if (hold != thread.EndedHold) {  // else a show written after its hold had ended
                thread.Pause = e.Word;
            }
            break;
        }
        case TKind::Hold:
            Objects[e.Object].Seen = true;
            States.Hold(e.Thread, e.Object, e.Count);
            break;
        case TKind::Detail: States.Detail(e.Count != 0); break;
        case TKind::Log: break;
    }
}

void TPastState::Update(const THistory& history) { Apply(history.Read(FNext)); }

void TPastState::Apply(const THistoryReading& reading) {
    if (FNext == 0 && FEvents.empty()) FStart = reading.StartNs;
    for (const THistoryEvent& h : reading.Events) {
        if (h.Kind == TKind::Log) continue;  // changes nothing a snapshot shows (Delivering follows)
        if (FEvents.size() % FEvery == 0) Keep();
        TEvent e;
        e.Time = h.TimeNs;
        e.Kind = h.Kind;
        e.Thread = h.Thread;
        e.Object = h.Object;
        e.Word = h.Word;
        e.Count = h.Count;
        switch (h.Kind) {
            case TKind::State: e.Sub = static_cast<std::uint8_t>(h.State); break;
            case TKind::Wake:
                e.Sub = static_cast<std::uint8_t>(h.Call);
                e.Other = h.Woken;
                break;
            case TKind::Request:
                e.Other = FLabelBase + static_cast<std::uint32_t>(FLabels.size());
                FLabels.push_back(h.Text);
                break;
            default: break;
        }
        FLatest.Apply(e);
        FEvents.push_back(e);
        FKept.back().EarliestFrom = std::min(FKept.back().EarliestFrom, e.Time);
        // Nearly in order already: a Terminate's wake-up may come late.
        if (FTimes.empty() || FTimes.back() <= e.Time)
            FTimes.push_back(e.Time);
        else
            FTimes.insert(std::upper_bound(FTimes.begin(), FTimes.end(), e.Time), e.Time);
    }
    FNext = reading.Next;
    FEnd = std::max(FEnd, reading.EndNs);
    if (reading.FirstKept > 0) Trim();
    if (reading.StartNs > FStart) FStart = reading.StartNs;
}

// The state after every event held so far, kept where the next event will go.
void TPastState::Keep() {
    TKept kept;
    kept.Position = FBase + FEvents.size();
    // The previous kept state's, and every event's of the span since it.
    kept.LatestBefore = FKept.empty() ? INT64_MIN : FKept.back().LatestBefore;
    for (std::size_t i = FEvents.size() >= FEvery ? FEvents.size() - FEvery : 0; i < FEvents.size(); ++i)
        kept.LatestBefore = std::max(kept.LatestBefore, FEvents[i].Time);
    kept.EarliestFrom = INT64_MAX;
    kept.World = FLatest;
    FKept.push_back(std::move(kept));
}

// The history has let its oldest slots go (the reading's FirstKept): so do
// we, a whole span between kept states at a time, for as long as the events
// held without it reach back as far as the history's ring does; the state a
// dropped span led to becomes the first kept state. Then labels that nothing
// still held names go.
void TPastState::Trim() {
    // Each event held took a slot of the history at least, so holding as
    // many as the ring has slots reaches back as far as the history does.
    // A whole span goes while as many are held without it: the state it led
    // to is the next kept state, already made.
    while (FKept.size() > 1 && FEvents.size() - (FKept[1].Position - FBase) >= FMost) {
        const std::uint64_t drop = FKept[1].Position - FBase;
        FEvents.erase(FEvents.begin(), FEvents.begin() + static_cast<std::ptrdiff_t>(drop));
        FTimes.erase(FTimes.begin(), FTimes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(drop, FTimes.size())));
        FBase += drop;
        FKept.pop_front();
        FStart = std::max(FStart, FKept.front().LatestBefore);
    }
    // Labels no request still held and no event still held can name.
    std::uint32_t least = FLabelBase + static_cast<std::uint32_t>(FLabels.size());
    for (const auto& [id, object] : FKept.front().World.Objects)
        for (const std::uint32_t label : object.Requests) least = std::min(least, label);
    for (const TEvent& e : FEvents)
        if (e.Kind == TKind::Request) {
            least = std::min(least, e.Other);
            break;
        }
    while (FLabelBase < least && !FLabels.empty()) {
        FLabels.pop_front();
        ++FLabelBase;
    }
}

const String& TPastState::Label(std::uint32_t number) const {
    static const String unknown = u"?";
    if (number < FLabelBase || number - FLabelBase >= FLabels.size()) return unknown;
    return FLabels[number - FLabelBase];
}

TPastState::TWorld TPastState::WorldAt(std::int64_t timeNs) const {
    if (FKept.empty()) return {};
    // The last kept state that no event after `timeNs` went into.
    std::size_t k = FKept.size() - 1;
    while (k > 0 && FKept[k].LatestBefore > timeNs) --k;
    TWorld world = FKept[k].World;
    // Replay, span by span, until a span holds nothing as early as `timeNs`.
    for (std::size_t span = k; span < FKept.size(); ++span) {
        if (FKept[span].EarliestFrom > timeNs) break;
        const std::uint64_t from = FKept[span].Position - FBase;
        const std::uint64_t to = span + 1 < FKept.size() ? FKept[span + 1].Position - FBase : FEvents.size();
        for (std::uint64_t i = from; i < to; ++i)
            if (FEvents[i].Time <= timeNs) world.Apply(FEvents[i]);
    }
    return world;
}

std::int64_t TPastState::Previous(std::int64_t timeNs) const {
    const auto it = std::lower_bound(FTimes.begin(), FTimes.end(), timeNs);
    return it == FTimes.begin() ? timeNs : *std::prev(it);
}

std::int64_t TPastState::Next(std::int64_t timeNs) const {
    const auto it = std::upper_bound(FTimes.begin(), FTimes.end(), timeNs);
    return it == FTimes.end() ? timeNs : *it;
}

TSnapshot TPastState::At(std::int64_t timeNs, const THistoryNames& names) const {
    const TWorld world = WorldAt(timeNs);
    const auto made = [&world](std::uint32_t thread) { return world.Threads.count(thread) != 0; };
    const auto ended = [&world](std::uint32_t thread) {
        const TShownStates::TThread* t = world.States.ThreadOf(thread);
        return t != nullptr && t->Word == TState::Ended;
    };

    // Each run's threads made by then (ids rise in the order they were made)
    // and its object (the first made while it started).
    std::map<std::uint32_t, std::vector<const THistoryNames::TThread*>> threadsOf;
    std::unordered_map<std::uint32_t, const THistoryNames::TThread*> threadNamed;
    for (const auto& thread : names.Threads) {
        threadNamed[thread.Id] = &thread;
        if (thread.Run != 0 && made(thread.Id)) threadsOf[thread.Run].push_back(&thread);
    }
    for (auto& [run, threads] : threadsOf)
        std::sort(threads.begin(), threads.end(), [](const auto* a, const auto* b) { return a->Id < b->Id; });
    std::unordered_map<std::uint32_t, const THistoryNames::TObject*> objectOf;
    for (const auto& object : names.Objects)
        if (object.Run != 0) {
            const auto [it, fresh] = objectOf.emplace(object.Run, &object);
            if (!fresh && object.Id < it->second->Id) it->second = &object;
        }
    const auto folded = [&](std::uint32_t run) {
        const auto it = threadsOf.find(run);
        if (it == threadsOf.end() || it->second.empty()) return false;
        return std::all_of(it->second.begin(), it->second.end(), [&](const auto* t) { return ended(t->Id); });
    };
    // The registry keeps a thread's record until it has ended and, in a run,
    // until that run folds; past that its name is not known to a snapshot.
    const auto nameOf = [&](std::uint32_t thread) -> String {
        const auto it = threadNamed.find(thread);
        if (it == threadNamed.end() || !made(thread)) return u"an ended thread";
        if (ended(thread) && (it->second->Run == 0 || folded(it->second->Run))) return u"an ended thread";
        return it->second->Name;
    };

    TSnapshot snapshot;
    // The monitors of unfolded runs, as the live reading reconciles them.
    struct TMonitor {
        TRunView* View;
        const TObject* State;
        const TShownStates::TMonitor* Monitor;
        std::vector<std::uint32_t> Entering;
    };
    std::unordered_map<std::uint32_t, TMonitor> monitors;
    snapshot.Runs.reserve(names.Runs.size());  // views are pointed to below: no reallocation
    for (const auto& run : names.Runs) {
        if (run.BeganNs > timeNs) continue;
        TRunView& view = snapshot.Runs.emplace_back();
        view.Number = static_cast<std::int32_t>(run.Key);
        view.Title = run.Title;
        view.SourceFile = run.SourceFile;
        const auto threads = threadsOf.find(run.Key);
        if (folded(run.Key)) {
            view.Ended = true;
            for (const auto* thread : threads->second)
                view.Threads.emplace_back(thread->Name, TState::Ended, static_cast<TCountKind>(thread->CountKind),
                                          world.Threads.at(thread->Id).Count);
            continue;
        }
        const auto object = objectOf.find(run.Key);
        if (object == objectOf.end()) continue;
        const auto state = world.Objects.find(object->second->Id);
        const bool seen = (state != world.Objects.end() && state->second.Seen) || threads != threadsOf.end();
        if (!seen) continue;
        static const TObject kUntouched;
        static const TShownStates::TMonitor kFree;
        const TShownStates::TMonitor* monitor = world.States.MonitorOf(object->second->Id);
        view.HasObject = true;
        view.Object.Kind = object->second->Kind;
        view.Object.Capacity = object->second->Capacity;
        monitors.emplace(object->second->Id, TMonitor{&view, state == world.Objects.end() ? &kUntouched : &state->second,
                                                      monitor == nullptr ? &kFree : monitor, {}});
    }

    // Every thread's state, by the views' one rule (ShownState.h), with the
    // monitors of the runs shown here as the ones in view.
    const auto inView = [&monitors](std::uint32_t object) { return monitors.count(object) != 0; };
    std::unordered_map<std::uint32_t, TState> shown;
    for (const auto& [id, thread] : world.Threads) {
        const TShownStates::TShown is = world.States.Shown(id, inView);
        shown[id] = is.State;
        if (const auto it = monitors.find(is.Object); is.State == TState::Entering && it != monitors.end())
            it->second.Entering.push_back(id);
    }
    for (auto& [id, monitor] : monitors) {
        TObjectView& view = monitor.View->Object;
        for (const std::uint32_t label : monitor.State->Requests) view.Requests.push_back(Label(label));
        if (monitor.Monitor->Holder != 0) {
            view.Holder = nameOf(monitor.Monitor->Holder);
            view.Depth = monitor.Monitor->Depth;
        }
        for (const std::uint32_t thread : monitor.Monitor->Waiting) view.Waiting.push_back(nameOf(thread));
        std::sort(monitor.Entering.begin(), monitor.Entering.end());
        for (const std::uint32_t thread : monitor.Entering) view.Entering.push_back(nameOf(thread));
    }

    for (TRunView& view : snapshot.Runs) {
        if (view.Ended) continue;
        const auto threads = threadsOf.find(static_cast<std::uint32_t>(view.Number));
        if (threads == threadsOf.end()) continue;
        for (const auto* named : threads->second) {
            const TThread& thread = world.Threads.at(named->Id);
            const TState state = shown.at(named->Id);
            TThreadView& out = view.Threads.emplace_back(named->Name, state, static_cast<TCountKind>(named->CountKind),
                                                         thread.Count);
            if (state == TState::Sleeping) out.PauseLeftUs = uPauseWord::LeftUsOf(thread.Pause);
            out.Place = PlaceOf(thread.Place);
            if (thread.WokenBy != 0) {
                out.WokenBy = nameOf(thread.WokenBy);
                out.WokenCall = thread.WokenCall;
            }
        }
    }
    return snapshot;
}

}  // namespace uObservation
