// ShownState: the one rule that says which state a thread is in at a moment,
// and the one reader that applies it to the history. Every view names a
// thread's state from here: the live snapshot (Snapshot.cpp) and a rebuilt
// past one (PastState.h) through Reconciled, the timeline's lanes and their
// tooltips through TShownStates; the tree, the code view's marks and the
// copied text read those snapshots. So where the tree says "Worker-0,
// holding" the lane is blue, and a waiter a NotifyAll took off its list is
// "entering" in both.
//
// The rule: a thread's own state word may lag its monitor by a transition, so
// the monitor's side wins. Its holder holds (an uncontended entry writes
// nothing else); a thread on its waiting list waits; a thread whose word says
// it waits or enters a monitor it is no longer listed in is entering (a
// notified waiter taking the monitor back); a word that says holding of a
// monitor the thread no longer holds is running (its exit let go first).
// Otherwise the word stands.
//
// TShownStates follows the history's events (History.h): the states the
// threads wrote, the wake-ups that unlisted waiters, and the holders (each
// change while the history is detailed; else only the entries that waited,
// which their states show). What an event may have changed is told by thread
// id, so a reader redraws only those. Pure; one owner; raises only
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "observe/ThreadState.h"

namespace uObservation {

// The state shown for a thread whose word says `word`, that is its monitor's
// holder (`holds`), is on that monitor's waiting list (`listed`), and whose
// word names a monitor in view (`boundForMonitor`).
constexpr TState Reconciled(TState word, bool holds, bool listed, bool boundForMonitor) noexcept {
    if (holds) return TState::Holding;
    if (listed) return TState::Waiting;
    if ((word == TState::Entering || word == TState::Waiting) && boundForMonitor) return TState::Entering;
    if (word == TState::Holding) return TState::Running;  // its exit let go before its word said so
    return word;
}

class TShownStates {
public:
    struct TThread {
        TState Word = TState::Running;  // as its last State event left it
        std::uint32_t Object = 0;       // the object that word names
    };
    struct TMonitor {
        std::uint32_t Holder = 0;
        std::int32_t Depth = 0;
        std::vector<std::uint32_t> Waiting;  // oldest first
    };
    struct TShown {
        TState State = TState::Running;
        std::uint32_t Object = 0;  // the monitor held, waited or entered; 0 for other states
        friend bool operator==(const TShown&, const TShown&) = default;
    };

    // Each appends to `touched` (when given) the threads whose shown state it
    // may have changed.
    // A State event: `thread` wrote `state` naming `object`.
    void State(std::uint32_t thread, TState state, std::uint32_t object, std::vector<std::uint32_t>* touched = nullptr);
    // A Wake event: `woken` was taken off `object`'s waiting list.
    void Wake(std::uint32_t woken, std::uint32_t object, std::vector<std::uint32_t>* touched = nullptr);
    // A Hold event: `object`'s holder is now `thread` at `depth` (0: `thread` let go).
    void Hold(std::uint32_t thread, std::uint32_t object, std::int32_t depth,
              std::vector<std::uint32_t>* touched = nullptr);
    // A Detail event: holders are recorded in full (on) or no longer.
    void Detail(bool on, std::vector<std::uint32_t>* touched = nullptr);

    // The state shown for `thread` now, every object counting as a monitor in view.
    TShown Shown(std::uint32_t thread) const;
    // The same where only the monitors `inView` says yes to count (a snapshot's
    // runs' own): `inView(object)`.
    template <typename InView>
    TShown Shown(std::uint32_t thread, InView&& inView) const;

    // What the events left, for a reader that shows more (PastState.h).
    const std::unordered_map<std::uint32_t, TThread>& Threads() const noexcept { return FThreads; }
    const std::unordered_map<std::uint32_t, TMonitor>& Monitors() const noexcept { return FMonitors; }
    const TThread* ThreadOf(std::uint32_t thread) const;
    const TMonitor* MonitorOf(std::uint32_t object) const;
    // The monitor `thread` holds (0: none). A thread holds at most one.
    std::uint32_t Held(std::uint32_t thread) const;

private:
    void SetHolder(std::uint32_t object, std::uint32_t thread, std::int32_t depth, std::vector<std::uint32_t>* touched);
    bool Listed(std::uint32_t thread, const TThread& t) const;

    std::unordered_map<std::uint32_t, TThread> FThreads;    // every thread seen
    std::unordered_map<std::uint32_t, TMonitor> FMonitors;  // every object seen
    std::unordered_map<std::uint32_t, std::uint32_t> FHeld;  // holder -> object
    bool FDetailed = false;
};

template <typename InView>
TShownStates::TShown TShownStates::Shown(std::uint32_t thread, InView&& inView) const {
    const TThread* t = ThreadOf(thread);
    const TThread word = t != nullptr ? *t : TThread{};
    const std::uint32_t held = Held(thread);
    const bool holds = held != 0 && inView(held);
    const bool bound = word.Object != 0 && inView(word.Object);
    const bool listed = bound && t != nullptr && Listed(thread, *t);
    const TState state = Reconciled(word.Word, holds, listed, bound);
    switch (state) {
        case TState::Holding: return {state, held};
        case TState::Waiting:
        case TState::Entering: return {state, word.Object};
        default: return {state, 0};
    }
}

}  // namespace uObservation
