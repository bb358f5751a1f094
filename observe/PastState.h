// PastState: the live view's snapshot as it stood at a past moment, rebuilt
// from the history (History.h). It reads the history along, as the timeline
// does, keeping the events that change what a snapshot shows in a compact
// copy of its own, with the whole state kept every kEvery events; At(time)
// starts from the last such state before that moment and replays the rest,
// so a moment anywhere in a full history takes milliseconds.
//
// What it rebuilds, as Snapshot.h defines it: every run begun by then, in
// start order, folded once all its threads had ended; each run's object with
// its requests head first, its monitor's holder and depth, the threads
// waiting in it (oldest first) and those entering it (in the order they were
// made); each thread's state, count, place, pause time left and last waker,
// with the snapshot's own reconciliation (a holder shows holding, a listed
// thread waiting, any other bound for a monitor entering it).
//
// How exact: at any moment when every thread is held in a pause, blocked (in
// a wait, entering, delivering) or ended, the rebuilt snapshot equals the one
// the live view took then. Between, a thread's transition shows at the
// instant it was written to the history, a few instructions from where the
// live records change. A monitor's holder is recorded where an entry had to
// wait, and at every entry while the history is detailed (a view watching
// closely: THistory::SetDetailed); an uncontended entry made while it was
// not shows as running, not holding. What went with the history's oldest
// events before this reader saw them (it began reading once they had gone)
// cannot be rebuilt: a thread shows as its first kept event left it.
//
// Runs are numbered by their keys in the history's names, which are the
// registry's numbers in a program with one registry (Registry.h).
//
// Not thread-safe: one owner (the monitors window, on the main thread).
// Raises only std::bad_alloc.
#pragma once

#include <cstdint>
#include <deque>
#include <source_location>
#include <unordered_map>
#include <vector>

#include "observe/History.h"
#include "observe/ShownState.h"
#include "observe/Snapshot.h"

namespace uObservation {

class TPastState {
public:
    static constexpr std::size_t kEvery = 16384;  // events between two kept states

    // `every` events between two kept states; at most `most` events held
    // (whole spans go first), which reaches back as far as a history of
    // `most` slots does. Tests make both small.
    explicit TPastState(std::size_t every = kEvery, std::size_t most = THistory::kSlots) : FEvery(every), FMost(most) {}

    // Reads what `history` added since the last call.
    void Update(const THistory& history = THistory::Process());
    // The same from a reading made incrementally (each from the last's Next).
    void Apply(const THistoryReading& reading);

    // The snapshot as the live view showed it at `timeNs` (ns since start-up):
    // every event written at or before it applied, in the history's order.
    // `names` are the history's (THistory::Names), read at or after that moment.
    TSnapshot At(std::int64_t timeNs, const THistoryNames& names) const;

    // The earliest moment that can be shown: where the history read starts.
    std::int64_t Start() const noexcept { return FStart; }
    // The latest moment read.
    std::int64_t End() const noexcept { return FEnd; }
    // The time of the nearest change strictly before / after `timeNs`;
    // `timeNs` itself when there is none.
    std::int64_t Previous(std::int64_t timeNs) const;
    std::int64_t Next(std::int64_t timeNs) const;
    // Changes held (for tests and benchmarks).
    std::size_t Events() const noexcept { return FEvents.size(); }

private:
    // One change, as compact as the replay needs (no log text; a label by number).
    struct TEvent {
        std::int64_t Time = 0;
        std::uint64_t Word = 0;    // Place, Pause
        std::uint32_t Thread = 0;  // State, Count, Place, Pause, Hold; Wake: the notifier
        std::uint32_t Object = 0;  // State, Wake, Fill, Request, Hold
        std::uint32_t Other = 0;   // Wake: the woken; Request: its label's number
        std::int32_t Count = 0;    // Fill, Count, Hold, Detail; Pause: ended
        THistoryEvent::TKind Kind = THistoryEvent::TKind::State;
        std::uint8_t Sub = 0;      // State: the state; Wake: the call
    };

    struct TThread {  // beside its state, which States keeps
        std::int32_t Count = 0;
        std::source_location Place{};
        std::uint64_t Pause = 0;         // as TThreadRecord keeps it
        std::uint32_t EndedHold = 0;     // the last hold known to have ended
        std::uint32_t WokenBy = 0;
        TWakeCall WokenCall = TWakeCall::None;
    };
    struct TObject {  // beside its monitor, which States keeps
        std::deque<std::uint32_t> Requests;  // label numbers, head first
        bool Seen = false;
    };
    struct TWorld {
        std::unordered_map<std::uint32_t, TThread> Threads;  // every thread seen
        std::unordered_map<std::uint32_t, TObject> Objects;  // every object seen
        TShownStates States;  // states, holders and waiting lists: the views' one rule
        void Apply(const TEvent& e);
    };
    struct TKept {
        std::uint64_t Position = 0;   // FEvents' absolute position it stands before
        std::int64_t LatestBefore = 0;  // the latest time of an event before it
        std::int64_t EarliestFrom = 0;  // the earliest time from it to the next kept state
        TWorld World;
    };

    void Keep();
    void Trim();
    TWorld WorldAt(std::int64_t timeNs) const;
    const String& Label(std::uint32_t number) const;

    const std::size_t FEvery, FMost;
    std::uint64_t FNext = 0;   // the next history slot to read
    std::int64_t FStart = 0, FEnd = 0;
    std::deque<TEvent> FEvents;  // in the history's order
    std::uint64_t FBase = 0;     // the absolute position of FEvents.front()
    TWorld FLatest;              // after every event held
    std::deque<TKept> FKept;     // the first stands at FBase
    std::deque<std::int64_t> FTimes;  // every event's time, sorted
    std::deque<String> FLabels;       // by number, from FLabelBase
    std::uint32_t FLabelBase = 0;
};

}  // namespace uObservation
