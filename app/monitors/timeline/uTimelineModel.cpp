/*
 * Turns a stream of history events into lanes, groups and arrows, and answers questions about them
 * in words. Apply replays the events in order: it makes lanes and groups on first sight, feeds the
 * shown-state tracker, and lets Restate cut slices for the threads each event touched. Trim then
 * drops what lies before the history's start, and Layout works out each run's state and the rows.
 * Lanes, groups and rows refer to one another by index, so Trim rebuilds the maps and Layout must
 * follow it. The hover, summary and nearest-change queries only read these arrays, and their
 * binary searches need them in time order.
 */
#include "app/monitors/timeline/uTimelineModel.h"

#include <algorithm>
#include <numeric>

#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uTimelineModel {

using uObservation::THistoryEvent;
using uObservation::THistoryNames;
using TKind = THistoryEvent::TKind;

namespace {

QString Text(const Platform::String& text) { return QString::fromStdU16String(text); }

}  // namespace

QString TTimelineModel::Seconds(std::int64_t ns) { return Text(uWords::Seconds(ns)); }

QString TTimelineModel::Duration(std::int64_t ns) { return Text(uWords::Duration(ns)); }

// Names are passed as a callback, so they are fetched only when an event mentions an id that is
// not yet known.
void TTimelineModel::Update(const uObservation::THistory& history) {
    Apply(history.Read(FNext), [&history] { return history.Names(); });
}

// Calls `names` at most once per Apply, however many unknown ids turn up: FLearned is set here and
// cleared when Apply begins. An id still unknown after that gets a fallback name from the caller.
void TTimelineModel::Learn(const std::function<THistoryNames()>& names) {
    if (FLearned) return;
    FLearned = true;
    const THistoryNames known = names();
    for (const auto& run : known.Runs) FRunTitles[run.Key] = QString::fromStdU16String(run.Title);
    for (const auto& thread : known.Threads)
        FThreadNames[thread.Id] = {QString::fromStdU16String(thread.Name), thread.Run};
    for (const auto& object : known.Objects) FObjects[object.Id] = object;
    // A run's group learns its object once the object is known.
    for (TGroup& group : FGroups) {
        // A group that already has an object keeps it; only those made before their object was
        // known are filled in.
        if (group.Object != 0) continue;
        for (const auto& [id, object] : FObjects)
            if (object.Run == group.Run && group.Run != 0) {
                group.Object = id;
                group.ObjectKind = QString::fromStdU16String(object.Kind);
                group.Capacity = object.Capacity;
            }
    }
}

// Finds or makes the group of `run` and returns its index. An index outlives growth of FGroups,
// while a reference does not, so callers index afresh after the call.
std::size_t TTimelineModel::GroupOf(std::uint32_t run) {
    if (const auto it = FGroupOf.find(run); it != FGroupOf.end()) return it->second;
    TGroup group;
    group.Run = run;
    if (run == 0) {
        group.Title = QStringLiteral("Other threads");
    } else {
        const auto title = FRunTitles.find(run);
        // A run not yet titled gets a made-up title, so a group is never without one.
        group.Title = title == FRunTitles.end() ? Text(uWords::UnnamedRun(run)) : title->second;
        for (const auto& [id, object] : FObjects)
            if (object.Run == run) {
                group.Object = id;
                group.ObjectKind = QString::fromStdU16String(object.Kind);
                group.Capacity = object.Capacity;
            }
    }
    FGroups.push_back(std::move(group));
    FGroupOf[run] = FGroups.size() - 1;
    FRows.clear();  // laid out again
    return FGroups.size() - 1;
}

// Finds or makes the lane of `thread` and files it under its run's group. It may grow both FLanes
// and FGroups, so a TLane or TGroup reference taken earlier must not be used after it.
std::size_t TTimelineModel::LaneOf(std::uint32_t thread, const std::function<THistoryNames()>& names) {
    if (const auto it = FLaneOf.find(thread); it != FLaneOf.end()) return it->second;
    if (FThreadNames.count(thread) == 0) Learn(names);
    TLane lane;
    lane.Thread = thread;
    std::uint32_t run = 0;
    if (const auto it = FThreadNames.find(thread); it != FThreadNames.end()) {
        lane.Name = it->second.first;
        run = it->second.second;
    } else {
        // `run` stays 0 here, which puts a nameless thread among "Other threads".
        lane.Name = Text(uWords::UnnamedThread(thread));
    }
    // The thread may be known from an earlier fetch while its run's title is not. If names were
    // already fetched in this Apply, this does nothing.
    if (run != 0 && FRunTitles.count(run) == 0) Learn(names);
    FLanes.push_back(std::move(lane));
    FLaneOf[thread] = FLanes.size() - 1;
    // The new lane is the last of FLanes, so its index is size - 1. GroupOf finishes growing
    // FGroups before the element is picked.
    FGroups[GroupOf(run)].Lanes.push_back(FLanes.size() - 1);
    FRows.clear();
    return FLanes.size() - 1;
}

// Returns the group whose fill line `object` feeds, or null when the object is unknown, belongs to
// no run, or its run already shows another one. The pointer holds only until FGroups next grows.
TGroup* TTimelineModel::GroupOfObject(std::uint32_t object, const std::function<THistoryNames()>& names) {
    if (FObjects.count(object) == 0) Learn(names);
    const auto it = FObjects.find(object);
    if (it == FObjects.end() || it->second.Run == 0) return nullptr;
    TGroup& group = FGroups[GroupOf(it->second.Run)];
    if (group.Object == 0 || group.Object == object) {
        group.Object = object;
        group.ObjectKind = QString::fromStdU16String(it->second.Kind);
        group.Capacity = it->second.Capacity;
        return &group;
    }
    return nullptr;  // a run's first object is the one shown
}

void TTimelineModel::Apply(const uObservation::THistoryReading& reading, const std::function<THistoryNames()>& names) {
    FLearned = false;
    for (const THistoryEvent& e : reading.Events) {
        switch (e.Kind) {
            case TKind::State:
                // The lane is made before the state is applied. Restate makes none for a thread
                // outside every run, so without this call such a thread's states would not be
                // drawn.
                LaneOf(e.Thread, names);
                FShown.State(e.Thread, e.State, e.Object, &FTouched);
                break;
            case TKind::Hold: FShown.Hold(e.Thread, e.Object, e.Count, &FTouched); break;
            case TKind::Detail: FShown.Detail(e.Count != 0, &FTouched); break;
            case TKind::Log: {
                TLane& lane = FLanes[LaneOf(e.Thread, names)];
                lane.Ticks.push_back({e.TimeNs, QString::fromStdU16String(e.Text)});
                // Trim drops old ticks but leaves this count, so a folded run's log total still
                // includes lines no longer drawn. Woke works the same way.
                ++lane.Logged;
                break;
            }
            case TKind::Wake: {
                // With no notifier there is no lane to start an arrow from, but the woken thread's
                // shown state may still change.
                if (e.Thread == 0) {  // nobody known to draw it from
                    FShown.Wake(e.Woken, e.Object, &FTouched);
                    break;
                }
                // The counter is raised before the woken thread's lane is looked up, since that
                // lookup may move FLanes.
                ++FLanes[LaneOf(e.Thread, names)].Woke;
                LaneOf(e.Woken, names);
                // The arrow starts with its arrival open and is listed in FAwaiting. This must
                // come before the Restate loop below, because this same event may begin the slice
                // where the arrow lands.
                TArrow arrow{e.TimeNs, kOpen, e.Thread, e.Woken, e.Call, e.Object};
                // Keep time order: a Terminate's wake-up is written late.
                auto at = FArrows.end();
                while (at != FArrows.begin() && std::prev(at)->Time > arrow.Time) --at;
                if (at != FArrows.end()) {
                    // Rare: renumbering the awaiting lists is simplest.
                    FArrows.insert(at, arrow);
                    // FAwaiting holds serial numbers: FArrowBase plus the position in FArrows. An
                    // insertion shifts every later position. With base 3 and arrows at times 5 and
                    // 8, their serials are 3 and 4; inserting one at 6 gives it serial 4 and moves
                    // the arrow at 8 to serial 5, so the old lists would point at the wrong arrow.
                    FAwaiting.clear();
                    for (std::size_t i = 0; i < FArrows.size(); ++i)
                        if (FArrows[i].Arrives == kOpen) FAwaiting[FArrows[i].To].push_back(FArrowBase + i);
                } else {
                    FArrows.push_back(arrow);
                    FAwaiting[e.Woken].push_back(FArrowBase + FArrows.size() - 1);
                }
                FShown.Wake(e.Woken, e.Object, &FTouched);
                break;
            }
            case TKind::Fill:
                if (TGroup* group = GroupOfObject(e.Object, names)) {
                    group->Fill.push_back({e.TimeNs, e.Count});
                    // The peak is not lowered when Trim drops old steps.
                    group->MostFill = std::max(group->MostFill, e.Count);
                }
                break;
            default: break;  // what a past moment is rebuilt from: not drawn
        }
        // Slices are cut only after the whole event has been applied, each at the event's own
        // time. The list is then emptied, so the next event restates only its own threads.
        for (const std::uint32_t thread : FTouched) Restate(thread, e.TimeNs, names);
        FTouched.clear();
    }
    // The next Update reads on from here; keeping the old value would replay the same events.
    FNext = reading.Next;
    FNow = std::max(FNow, reading.EndNs);
    // Trimming comes before Layout because it renumbers lanes and groups, and rows hold those
    // numbers.
    if (reading.StartNs > FStart) Trim(reading.StartNs);
    Layout();  // time alone may have parked a run
}

// Compares what FShown says of the thread with the lane's last slice, and cuts a new slice only on
// a difference. A running slice [100, open) that turns to waiting at 250 becomes [100, 250)
// followed by [250, open), so slices meet without a gap unless the thread was shown as ended.
void TTimelineModel::Restate(std::uint32_t thread, std::int64_t time, const std::function<THistoryNames()>& names) {
    if (FLaneOf.count(thread) == 0) {
        // A holder change alone makes no lane for a thread outside every run.
        if (FThreadNames.count(thread) == 0) Learn(names);
        const auto named = FThreadNames.find(thread);
        if (named == FThreadNames.end() || named->second.second == 0) return;
    }
    TLane& lane = FLanes[LaneOf(thread, names)];
    const uObservation::TShownStates::TShown shown = FShown.Shown(thread);
    const bool open = !lane.Slices.empty() && lane.Slices.back().End == kOpen;
    // The same state on the same object continues the slice. Arrows awaiting this lane go on
    // waiting, since no new slice began.
    if (open && lane.Slices.back().State == shown.State && lane.Slices.back().Object == shown.Object) return;
    // A thread with no open slice that is shown as ended has nothing to close.
    if (!open && shown.State == TState::Ended) return;
    // A wake-up by Terminate is written late: no slice begins before the last one did.
    if (!lane.Slices.empty()) time = std::max(time, lane.Slices.back().Start);
    if (open) lane.Slices.back().End = time;
    // An ended thread gets no further slice. Arrows still waiting for it arrive at the time its
    // last slice closed.
    if (shown.State != TState::Ended) lane.Slices.push_back({time, kOpen, shown.State, shown.Object});
    // The wake-ups waiting for this lane's next slice arrive here.
    if (const auto awaiting = FAwaiting.find(thread); awaiting != FAwaiting.end()) {
        // A serial below FArrowBase belongs to an arrow Trim has dropped, and is skipped. The
        // arrival is never set earlier than the arrow's own time; HoverText's search relies on
        // that.
        for (const std::uint64_t serial : awaiting->second)
            if (serial >= FArrowBase && serial - FArrowBase < FArrows.size())
                FArrows[serial - FArrowBase].Arrives = std::max(time, FArrows[serial - FArrowBase].Time);
        FAwaiting.erase(awaiting);
    }
}

// Drops what lies before `start`. An open slice always survives, because its end is the largest
// possible time, and a slice that ends exactly at `start` stays too.
void TTimelineModel::Trim(std::int64_t start) {
    FStart = start;
    for (TLane& lane : FLanes) {
        while (!lane.Slices.empty() && lane.Slices.front().End < start) lane.Slices.pop_front();
        while (!lane.Ticks.empty() && lane.Ticks.front().Time < start) lane.Ticks.pop_front();
    }
    while (!FArrows.empty() && FArrows.front().Time < start) {
        FArrows.pop_front();
        // Raising the base for each arrow dropped keeps the serials in FAwaiting pointing at the
        // same arrows.
        ++FArrowBase;
    }
    // With steps at 2, 5 and 9 and a start of 6, the step at 2 goes and the one at 5 stays, since
    // it still gives the count at 6.
    for (TGroup& group : FGroups)  // the step in force at the start stays
        while (group.Fill.size() > 1 && group.Fill[1].Time <= start) group.Fill.pop_front();

    // Lanes and groups left with nothing go; the rest are numbered anew.
    std::vector<TLane> lanes;
    std::unordered_map<std::uint32_t, std::size_t> laneOf;
    std::vector<TGroup> groups;
    std::unordered_map<std::uint32_t, std::size_t> groupOf;
    for (TGroup& group : FGroups) {
        std::vector<std::size_t> kept;
        for (const std::size_t l : group.Lanes) {
            if (FLanes[l].Slices.empty() && FLanes[l].Ticks.empty()) continue;
            // The new index is the size before the push, so the map, the group's list and the
            // vector agree.
            laneOf[FLanes[l].Thread] = lanes.size();
            kept.push_back(lanes.size());
            lanes.push_back(std::move(FLanes[l]));
        }
        // The loop above leaves at least one fill step, so a group that has had any fill stays
        // even without lanes.
        if (kept.empty() && group.Fill.empty()) continue;
        group.Lanes = std::move(kept);
        groupOf[group.Run] = groups.size();
        groups.push_back(std::move(group));
    }
    if (lanes.size() != FLanes.size() || groups.size() != FGroups.size()) FRows.clear();
    FLanes = std::move(lanes);
    FLaneOf = std::move(laneOf);
    FGroups = std::move(groups);
    FGroupOf = std::move(groupOf);
}

// Works in two passes: first each group's totals and state from its lanes and fill, then the rows
// from those states. Everything is computed afresh, so it can be called whenever lanes, groups,
// the time or the opened runs have changed.
void TTimelineModel::Layout() {
    FNewestLive = -1;
    for (std::size_t g = 0; g < FGroups.size(); ++g) {
        TGroup& group = FGroups[g];
        bool going = false, active = false;
        // kOpen stands for "no slice seen yet"; it is larger than any real start, so the minimum
        // below works without a special case.
        group.Began = kOpen;
        group.LastChange = group.Fill.empty() ? 0 : group.Fill.back().Time;
        group.Logged = group.Wakes = 0;
        for (const std::size_t l : group.Lanes) {
            const TLane& lane = FLanes[l];
            group.Logged += lane.Logged;
            group.Wakes += lane.Woke;
            if (!lane.Ticks.empty()) group.LastChange = std::max(group.LastChange, lane.Ticks.back().Time);
            if (lane.Slices.empty()) continue;
            group.Began = std::min(group.Began, lane.Slices.front().Start);
            const TSlice& last = lane.Slices.back();
            // An open slice last changed when it began, a closed one when it ended.
            group.LastChange = std::max(group.LastChange, last.End == kOpen ? last.Start : last.End);
            // A closed last slice means the thread has ended, so it cannot keep the run going.
            if (last.End != kOpen) continue;
            going = true;
            // Waiting on its run's own object is what a parked thread does.
            if (last.State != TState::Waiting || group.Object == 0 || last.Object != group.Object) active = true;
        }
        // A group whose lanes hold no slices, only log lines or a fill, begins at its last change.
        if (group.Began == kOpen) group.Began = group.LastChange;
        const bool empty = group.Fill.empty() || group.Fill.back().Count == 0;
        // With every thread waiting on the run's empty object since 9.0 s, the run is still live
        // at 9.4 s and parked from 10.0 s, when the difference reaches kSettleNs. If no thread is
        // going, it counts as ended after the same delay, whatever the object holds. Run 0 is
        // always live and so never folds.
        if (group.Run == 0 || FNow - group.LastChange < kSettleNs || (going && (active || !empty)))
            group.State = TRunState::Live;
        else
            group.State = going ? TRunState::Parked : TRunState::Ended;
        // The newest is the live run with the highest number, wherever its group stands in
        // FGroups.
        if (group.Run != 0 && group.State == TRunState::Live &&
            (FNewestLive < 0 || FGroups[static_cast<std::size_t>(FNewestLive)].Run < group.Run))
            FNewestLive = static_cast<int>(g);
    }

    FRows.clear();
    FFolded = 0;
    // Indices are sorted rather than the groups, because FGroupOf and the rows refer to groups by
    // position.
    std::vector<std::size_t> order(FGroups.size());
    std::iota(order.begin(), order.end(), 0);
    // Live runs first in start order, then the rest newest first, threads outside any run last.
    const auto rank = [this](const TGroup& g) { return g.Run == 0 ? 2 : g.State == TRunState::Live ? 0 : 1; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TGroup &ga = FGroups[a], &gb = FGroups[b];
        if (rank(ga) != rank(gb)) return rank(ga) < rank(gb);
        // With runs 2 and 4 live, 1 and 3 parked or ended, and run 0 present, the order is 2, 4,
        // 3, 1, 0.
        return rank(ga) == 1 ? ga.Run > gb.Run : ga.Run < gb.Run;
    });
    for (const std::size_t g : order) {
        const TGroup& group = FGroups[g];
        const bool folded = group.State != TRunState::Live && !IsOpen(group.Run);
        FRows.push_back({g, -1, folded});
        if (folded) {
            ++FFolded;
            continue;
        }
        std::vector<std::size_t> lanes = group.Lanes;
        std::sort(lanes.begin(), lanes.end(),
                  [this](std::size_t a, std::size_t b) { return FLanes[a].Thread < FLanes[b].Thread; });
        for (const std::size_t l : lanes) FRows.push_back({g, static_cast<std::ptrdiff_t>(l)});
    }
    // Lanes of a folded group have no row of their own and keep -1.
    FRowOfLane.assign(FLanes.size(), -1);
    for (std::size_t r = 0; r < FRows.size(); ++r)
        if (FRows[r].Lane >= 0) FRowOfLane[static_cast<std::size_t>(FRows[r].Lane)] = static_cast<int>(r);
}

// IsOpen tests only whether the key is present, so folding must erase the entry rather than store
// false. The rows are rebuilt at once, which invalidates any row number held from before.
void TTimelineModel::SetOpen(std::uint32_t run, bool open) {
    if (open == IsOpen(run)) return;
    if (open)
        FOpen[run] = true;
    else
        FOpen.erase(run);
    Layout();
}

int TTimelineModel::GroupOfRun(std::uint32_t run) const {
    const auto it = FGroupOf.find(run);
    return it == FGroupOf.end() ? -1 : static_cast<int>(it->second);
}

// When first: it is what a narrow row keeps.
QString TTimelineModel::FoldedText(const TGroup& group) const {
    // Any state but parked reads as ended, so the text suits only a folded group. The times and
    // counts are those of the last Layout.
    return (group.State == TRunState::Parked ? QStringLiteral("parked since ") : QStringLiteral("ended at ")) +
           Seconds(group.LastChange) + QStringLiteral("; ") +
           Text(uWords::Counted(static_cast<std::int64_t>(group.Lanes.size()), u"thread", u"threads")) +
           QStringLiteral(", ") + Text(uWords::Counted(group.Logged, u"log line", u"log lines")) + QStringLiteral(", ") +
           Text(uWords::Counted(group.Wakes, u"wake-up", u"wake-ups")) + QStringLiteral(", from ") + Seconds(group.Began);
}

int TTimelineModel::RowOfThread(std::uint32_t thread) const {
    const auto lane = FLaneOf.find(thread);
    // A lane added since the last Layout has no entry yet, hence the size check; a lane inside a
    // folded group gives -1 as well.
    return lane == FLaneOf.end() || lane->second >= FRowOfLane.size() ? -1 : FRowOfLane[lane->second];
}

int TTimelineModel::RowOfLane(std::uint32_t run, const QString& name) const {
    // Searches the rows, not the lanes, so a lane in a folded group is not found.
    for (std::size_t r = 0; r < FRows.size(); ++r)
        if (FRows[r].Lane >= 0 && FGroups[FRows[r].Group].Run == run &&
            FLanes[static_cast<std::size_t>(FRows[r].Lane)].Name == name)
            return static_cast<int>(r);
    return -1;
}

QString TTimelineModel::ThreadName(std::uint32_t thread) const {
    if (const auto lane = FLaneOf.find(thread); lane != FLaneOf.end()) return FLanes[lane->second].Name;
    // Names are kept when Trim removes a lane, so an arrow can still name a thread that is no
    // longer drawn.
    if (const auto it = FThreadNames.find(thread); it != FThreadNames.end()) return it->second.first;
    return Text(uWords::UnnamedThread(thread));
}

QString TTimelineModel::ObjectName(std::uint32_t object) const {
    const auto it = FObjects.find(object);
    return it == FObjects.end() || it->second.Kind.empty() ? QStringLiteral("its monitor")
                                                           : QString::fromStdU16String(it->second.Kind);
}

namespace {

QString WakeText(const TTimelineModel& model, const TArrow& arrow) {
    return model.ThreadName(arrow.From) + QStringLiteral(" woke ") + model.ThreadName(arrow.To) + QStringLiteral(" with ") +
           QString::fromUtf16(uWords::WakeCallWord(arrow.Call)) + QStringLiteral(" on ") + model.ObjectName(arrow.Object) +
           QStringLiteral(" at ") + TTimelineModel::Seconds(arrow.Time);
}

}  // namespace

// Tries the narrowest target first: a log line, then an end of a wake-up, then the slice. Ticks
// and arrow ends are thin, so they match within `slack`; slices and fill steps are matched at
// `time` itself.
QString TTimelineModel::HoverText(int row, std::int64_t time, std::int64_t slack) const {
    if (row < 0 || row >= static_cast<int>(FRows.size())) return {};
    const TRow& r = FRows[static_cast<std::size_t>(row)];
    const TGroup& group = FGroups[r.Group];
    if (r.Folded)
        return group.Title + QStringLiteral(": ") + FoldedText(group) + QStringLiteral("\nClick to open its lanes");
    if (r.Lane < 0) {
        if (group.ObjectKind.isEmpty() || group.Fill.empty()) return group.Title;
        const auto step = std::upper_bound(group.Fill.begin(), group.Fill.end(), time,
                                           [](std::int64_t t, const TFillStep& s) { return t < s.Time; });
        // The step in force is the last one at or before `time`: with steps at 2, 5 and 9, time 5
        // finds the one at 5. Before the first step there is no count to report.
        if (step == group.Fill.begin()) return group.Title;
        const std::int32_t count = std::prev(step)->Count;
        const QString fill = group.ObjectKind + u' ' + QString::fromStdU16String(uWords::Fill(count, group.Capacity));
        return group.Title + QStringLiteral(": ") + fill + QStringLiteral(" at ") + Seconds(time);
    }
    const TLane& lane = FLanes[static_cast<std::size_t>(r.Lane)];

    // A log line under the pointer.
    const auto tick = std::lower_bound(lane.Ticks.begin(), lane.Ticks.end(), time - slack,
                                       [](const TTick& t, std::int64_t at) { return t.Time < at; });
    // The search found the first tick at or after time - slack, so with several in reach the
    // earliest is shown.
    if (tick != lane.Ticks.end() && tick->Time <= time + slack)
        return lane.Name + QStringLiteral(" logged at ") + Seconds(tick->Time) + QStringLiteral(":\n") + tick->Text.trimmed();

    // A wake-up that leaves or reaches this lane here.
    const auto first = std::lower_bound(FArrows.begin(), FArrows.end(), time - slack - 10'000'000'000,
                                        [](const TArrow& a, std::int64_t at) { return a.Time < at; });
    // Arrows are sorted by when they leave, not when they arrive, so the search starts ten seconds
    // early to catch one that left before and lands here. It can stop at time + slack because no
    // arrow arrives before it leaves.
    for (auto a = first; a != FArrows.end() && a->Time <= time + slack; ++a) {
        const bool leaves = a->From == lane.Thread && std::llabs(a->Time - time) <= slack;
        // An arrow that has not arrived has no far end to point at.
        const bool reaches = a->To == lane.Thread && a->Arrives != kOpen && std::llabs(a->Arrives - time) <= slack;
        if (leaves || reaches) return WakeText(*this, *a);
    }

    // The slice under the pointer.
    const auto after = std::upper_bound(lane.Slices.begin(), lane.Slices.end(), time,
                                        [](std::int64_t t, const TSlice& s) { return t < s.Start; });
    if (after == lane.Slices.begin()) return lane.Name;
    const TSlice& slice = *std::prev(after);
    // Restate begins each slice where the last one closed, so a time past a closed slice's end
    // falls where the thread was shown as ended.
    if (slice.End != kOpen && slice.End <= time) return lane.Name + QStringLiteral(", ended at ") + Seconds(slice.End);
    QString text = lane.Name + QStringLiteral(", ") + QString::fromUtf16(uWords::StateWord(slice.State));
    if (slice.State == TState::Entering || slice.State == TState::Waiting)
        text += QStringLiteral(" on ") + ObjectName(slice.Object);
    else if (slice.State == TState::Holding)
        text += u' ' + ObjectName(slice.Object);
    // An open slice is measured up to the latest time read.
    text += QStringLiteral(", from ") + Seconds(slice.Start) + QStringLiteral(" for ") + Duration((slice.End == kOpen ? FNow : slice.End) - slice.Start);
    if (slice.End == kOpen) text += QStringLiteral(" so far");
    // Who woke it, when this slice is where a wake-up arrived.
    for (auto a = FArrows.rbegin(); a != FArrows.rend() && a->Time >= slice.Start - 10'000'000'000; ++a)
        if (a->To == lane.Thread && a->Arrives == slice.Start) return text + QStringLiteral("\n") + WakeText(*this, *a);
    return text;
}

QString TTimelineModel::Summary() const {
    std::int64_t runs = 0;
    // "Other threads" is not counted as a run, though its lanes are included in the thread count.
    for (const TGroup& group : FGroups) runs += group.Run != 0 ? 1 : 0;
    QString text = Text(uWords::Counted(runs, u"run", u"runs")) + QStringLiteral(", ") +
                   Text(uWords::Counted(static_cast<std::int64_t>(FLanes.size()), u"thread", u"threads")) +
                   QStringLiteral(" from ") + Seconds(FStart) + QStringLiteral(" to ") + Seconds(FNow) +
                   QStringLiteral(", ") +
                   Text(uWords::Counted(static_cast<std::int64_t>(FArrows.size()), u"wake-up", u"wake-ups"));
    if (FStart > 0) text += QStringLiteral("; older events have been dropped");
    return text;
}

namespace {

// The latest time before `ns` and the earliest after it in one sorted run of
// things, each timed by `time`, into `before` and `after` (-1: none yet).
template <typename Things, typename Time>
void Around(const Things& things, std::int64_t ns, Time time, std::int64_t& before, std::int64_t& after) {
    // Both searches leave out anything exactly at `ns`: for times 2, 5, 5, 9 and ns = 5, `before`
    // becomes 2 and `after` 9. Results are merged into the arguments, so repeated calls narrow
    // down to the nearest over all sequences.
    const auto first = std::partition_point(things.begin(), things.end(), [&](const auto& t) { return time(t) < ns; });
    if (first != things.begin()) before = std::max(before, time(*std::prev(first)));
    const auto later = std::partition_point(first, things.end(), [&](const auto& t) { return time(t) <= ns; });
    if (later != things.end() && (after < 0 || time(*later) < after)) after = time(*later);
}

}  // namespace

// The nearest changes around `ns` in run `run`'s lanes, fill and wake-ups
// (kAllRuns: everyone's). A wake-up is its notifier's run's.
void TTimelineModel::Around(std::int64_t ns, std::int64_t run, std::int64_t& before, std::int64_t& after) const {
    // Runs are compared as 64-bit values, so kAllRuns (-1) cannot match a real run number.
    const auto ours = [run](std::uint32_t r) { return run == kAllRuns || static_cast<std::int64_t>(r) == run; };
    for (const TGroup& group : FGroups) {
        if (!ours(group.Run)) continue;
        // The call is qualified because inside this method the plain name would find the method
        // itself, not the template above.
        for (const std::size_t l : group.Lanes)
            uTimelineModel::Around(FLanes[l].Slices, ns, [](const TSlice& s) { return s.Start; }, before, after);
        uTimelineModel::Around(group.Fill, ns, [](const TFillStep& s) { return s.Time; }, before, after);
    }
    if (run == kAllRuns) {
        uTimelineModel::Around(FArrows, ns, [](const TArrow& a) { return a.Time; }, before, after);
        return;
    }
    // Arrows of all runs are mixed in one list, so for a single run the search walks outwards from
    // `ns` each way and stops at the first arrow whose notifier belongs to it.
    const auto first = std::partition_point(FArrows.begin(), FArrows.end(), [ns](const TArrow& a) { return a.Time < ns; });
    for (auto a = std::make_reverse_iterator(first); a != FArrows.rend(); ++a)
        if (const auto it = FThreadNames.find(a->From); it != FThreadNames.end() && ours(it->second.second)) {
            before = std::max(before, a->Time);
            break;
        }
    // `first` may stand on arrows exactly at `ns`; the test for a later time steps over them.
    for (auto a = first; a != FArrows.end(); ++a)
        if (const auto it = FThreadNames.find(a->From); a->Time > ns && it != FThreadNames.end() && ours(it->second.second)) {
            if (after < 0 || a->Time < after) after = a->Time;
            break;
        }
}

std::int64_t TTimelineModel::ChangeBefore(std::int64_t ns, std::int64_t run) const {
    // Both start at -1, which is what the caller gets when nothing lies on that side.
    std::int64_t before = -1, after = -1;
    Around(ns, run, before, after);
    return before;
}

std::int64_t TTimelineModel::ChangeAfter(std::int64_t ns, std::int64_t run) const {
    std::int64_t before = -1, after = -1;
    Around(ns, run, before, after);
    return after;
}

}  // namespace uTimelineModel
