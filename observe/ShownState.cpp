/*
 * Replays thread and monitor events into three maps: each thread's last written word, each
 * monitor's holder and waiting list, and an index from holder back to monitor. State, Wake, Hold
 * and Detail update them, and Shown weighs them against one another when asked. Each holder change
 * goes through SetHolder, which keeps the index in step with the monitors. Events must arrive in
 * the order they happened, since each one undoes what the earlier ones left.
 */
#include "observe/ShownState.h"

#include <algorithm>

namespace uObservation {

namespace {

// One event may append the same thread twice, so readers of the list must accept duplicates.
void Touch(std::vector<std::uint32_t>* touched, std::uint32_t thread) {
    if (touched != nullptr && thread != 0) touched->push_back(thread);
}

void Unlist(std::vector<std::uint32_t>& list, std::uint32_t thread) {
    if (const auto it = std::find(list.begin(), list.end(), thread); it != list.end()) list.erase(it);
}

}  // namespace

const TShownStates::TThread* TShownStates::ThreadOf(std::uint32_t thread) const {
    const auto it = FThreads.find(thread);
    return it == FThreads.end() ? nullptr : &it->second;
}

const TShownStates::TMonitor* TShownStates::MonitorOf(std::uint32_t object) const {
    const auto it = FMonitors.find(object);
    return it == FMonitors.end() ? nullptr : &it->second;
}

std::uint32_t TShownStates::Held(std::uint32_t thread) const {
    const auto it = FHeld.find(thread);
    return it == FHeld.end() ? 0 : it->second;
}

// Goes by the monitor's list and not the thread's word: a thread woken while its word still says
// Waiting gives false.
bool TShownStates::Listed(std::uint32_t thread, const TThread& t) const {
    const TMonitor* monitor = MonitorOf(t.Object);
    return monitor != nullptr && std::find(monitor->Waiting.begin(), monitor->Waiting.end(), thread) != monitor->Waiting.end();
}

void TShownStates::SetHolder(std::uint32_t object, std::uint32_t thread, std::int32_t depth,
                             std::vector<std::uint32_t>* touched) {
    TMonitor& monitor = FMonitors[object];
    if (monitor.Holder != 0 && monitor.Holder != thread) {
        // The index entry goes only if it still names this object. If thread 7 held 1 and was then
        // recorded holding 2, freeing 1 must leave its entry for 2.
        if (const auto it = FHeld.find(monitor.Holder); it != FHeld.end() && it->second == object) FHeld.erase(it);
        Touch(touched, monitor.Holder);
    }
    monitor.Holder = thread;
    monitor.Depth = thread == 0 ? 0 : depth;
    if (thread != 0) FHeld[thread] = object;
    Touch(touched, thread);
}

void TShownStates::State(std::uint32_t thread, TState state, std::uint32_t object, std::vector<std::uint32_t>* touched) {
    TThread& t = FThreads[thread];
    Touch(touched, thread);
    // Leaving a hold that only the history's states show (an entry that
    // waited): the monitor is free again, unless holders are recorded in
    // full, when the exit's own event says so.
    if (t.Word == TState::Holding && state != TState::Holding && !FDetailed)
        if (const auto it = FMonitors.find(t.Object); it != FMonitors.end() && it->second.Holder == thread)
            SetHolder(t.Object, 0, 0, touched);
    if (t.Word == TState::Waiting && state != TState::Waiting)
        if (const auto it = FMonitors.find(t.Object); it != FMonitors.end()) Unlist(it->second.Waiting, thread);
    // The steps above need the old word and object to undo them, so these are overwritten only
    // now.
    t.Word = state;
    t.Object = object;
    if (object == 0) return;
    TMonitor& monitor = FMonitors[object];
    // A thread already recorded as holder keeps its depth: a Hold at depth 3 followed by a Holding
    // word leaves 3, not 1.
    if (state == TState::Holding && monitor.Holder != thread) {
        SetHolder(object, thread, 1, touched);  // an entry that waited is a first entry; Hold events give a deeper one
    } else if (state == TState::Waiting &&
               std::find(monitor.Waiting.begin(), monitor.Waiting.end(), thread) == monitor.Waiting.end()) {
        monitor.Waiting.push_back(thread);  // listed as it begins to wait, in that order
    }
}

// Leaves the woken thread's word alone. Still Waiting but no longer listed, it is shown as
// entering until it holds a monitor or writes a new word.
void TShownStates::Wake(std::uint32_t woken, std::uint32_t object, std::vector<std::uint32_t>* touched) {
    Unlist(FMonitors[object].Waiting, woken);
    Touch(touched, woken);
}

void TShownStates::Hold(std::uint32_t thread, std::uint32_t object, std::int32_t depth,
                        std::vector<std::uint32_t>* touched) {
    if (depth > 0) {
        SetHolder(object, thread, depth, touched);
    } else if (const TMonitor& monitor = FMonitors[object]; monitor.Holder == thread) {
        SetHolder(object, 0, 0, touched);
        Touch(touched, thread);
    }
}

void TShownStates::Detail(bool on, std::vector<std::uint32_t>* touched) {
    FDetailed = on;
    if (on) return;
    // Exits are no longer written: only holds the states show stand.
    for (auto& [id, monitor] : FMonitors) {
        if (monitor.Holder == 0) continue;
        const TThread* holder = ThreadOf(monitor.Holder);
        if (holder == nullptr || holder->Word != TState::Holding || holder->Object != id) {
            // Copied first, because SetHolder zeroes this same entry's Holder.
            const std::uint32_t was = monitor.Holder;
            // The id is already a key, so SetHolder inserts nothing into the map being looped
            // over.
            SetHolder(id, 0, 0, touched);
            Touch(touched, was);
        }
    }
}

TShownStates::TShown TShownStates::Shown(std::uint32_t thread) const {
    return Shown(thread, [](std::uint32_t) { return true; });
}

}  // namespace uObservation
