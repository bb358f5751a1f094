// TTimelineModel: what the timeline draws, kept from the history
// (observe/History.h) in plain arrays: one group per run (its title, its
// object's fill as steps over time), one lane per thread in it (its states as
// slices, its log lines as ticks), and one arrow per wake-up from the
// notifier's lane to the woken lane, arriving where the woken thread's next
// slice begins. A slice's state is the one every view shows for that thread
// then (observe/ShownState.h): holding from an uncontended entry on,
// entering from the wake-up that took it off a waiting list. Threads outside any run form a last group, "Other threads".
//
// Update reads only what the history added since the last call, so a refresh
// costs what happened meanwhile. The model holds what the history holds and
// no more: once older events have gone from the history, slices, ticks,
// arrows and steps that ended before its start go here too, and so do lanes
// and groups left with nothing. Every time is in nanoseconds since start-up.
//
// What matters stays in sight. A run is live while any of its threads is
// going and not parked; it is parked when every thread still going waits on
// the run's object, the object holds nothing and nothing has changed for a
// settling second (a Worker Thread run whose clients have ended and whose
// workers wait, as designed, for more); it has ended when all its threads
// have, a settling second ago (the learner sees how it ended). Parked and
// ended runs fold to one row (title, what they did, when)
// unless opened (SetOpen). Rows: live runs first in start order, then the
// rest newest first, threads outside any run last. Layout runs on every
// Apply, since time alone can park a run.
//
// HoverText says in words what is under a point: a log line, a wake-up (who
// woke whom with which call), or a slice (its state, object, start and
// length); Summary is the picture's description for a screen reader.
// Main thread only. Raises only std::bad_alloc.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

#include "observe/History.h"
#include "observe/ShownState.h"

namespace uTimelineModel {

using uObservation::TState;
using uObservation::TWakeCall;

constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();  // a slice or arrow not yet over
constexpr std::int64_t kAllRuns = -1;  // ChangeBefore / ChangeAfter: every run's changes

struct TSlice {
    std::int64_t Start = 0;
    std::int64_t End = kOpen;
    TState State = TState::Running;
    std::uint32_t Object = 0;
};

struct TTick {
    std::int64_t Time = 0;
    QString Text;  // the line as sent
};

struct TArrow {
    std::int64_t Time = 0;        // when the notifier took the waiter off its list
    std::int64_t Arrives = kOpen; // where the woken thread's next slice begins
    std::uint32_t From = 0, To = 0;
    TWakeCall Call = TWakeCall::None;
    std::uint32_t Object = 0;
};

struct TFillStep {
    std::int64_t Time = 0;
    std::int32_t Count = 0;
};

struct TLane {
    std::uint32_t Thread = 0;
    QString Name;
    std::deque<TSlice> Slices;  // in time order, never overlapping
    std::deque<TTick> Ticks;    // in time order
    std::int64_t Logged = 0, Woke = 0;  // its log lines and the wake-ups it made, all read so far
};

enum class TRunState : std::uint8_t { Live, Parked, Ended };

struct TGroup {
    std::uint32_t Run = 0;  // 0: threads outside any run
    QString Title;
    std::vector<std::size_t> Lanes;  // indices into Lanes(), in the order the threads were made
    std::uint32_t Object = 0;        // its run's object, 0 until it has one
    QString ObjectKind;
    std::int32_t Capacity = 0;       // 0: no limit
    std::int32_t MostFill = 0;       // the most it has held, to scale an unbounded queue's line
    std::deque<TFillStep> Fill;      // in time order
    // Kept by Layout: what the run is doing, and its first and last change.
    TRunState State = TRunState::Live;
    std::int64_t Began = kOpen, LastChange = 0;
    std::int64_t Logged = 0, Wakes = 0;  // log lines and wake-ups it made, as read (older ones included)
};

// One row of the picture: a group's own row (its title and fill) or a lane.
struct TRow {
    std::size_t Group = 0;
    std::ptrdiff_t Lane = -1;  // index into Lanes(); -1: the group's own row
    bool Folded = false;       // the group's row stands for all its lanes
};

// How long a run must have been still, every thread waiting on an empty
// object or ended, before it counts as parked or ended: a worker between two
// requests is not parked.
constexpr std::int64_t kSettleNs = 1'000'000'000;

class TTimelineModel {
public:
    // Reads what `history` added since the last call.
    void Update(const uObservation::THistory& history = uObservation::THistory::Process());
    // The same from a reading (incremental: Index order) and a source of
    // names for threads, runs and objects not yet known.
    void Apply(const uObservation::THistoryReading& reading, const std::function<uObservation::THistoryNames()>& names);

    std::int64_t Now() const noexcept { return FNow; }
    // Where the history starts: 0 (start-up), or later once older events have gone.
    std::int64_t Start() const noexcept { return FStart; }

    const std::vector<TRow>& Rows() const noexcept { return FRows; }
    const std::vector<TGroup>& Groups() const noexcept { return FGroups; }
    const std::vector<TLane>& Lanes() const noexcept { return FLanes; }
    const std::deque<TArrow>& Arrows() const noexcept { return FArrows; }  // in time order
    // The row of `thread`'s lane, or -1.
    int RowOfThread(std::uint32_t thread) const;
    // The row of the lane named `name` in the group of run `run` (0: threads
    // outside any run), or -1.
    int RowOfLane(std::uint32_t run, const QString& name) const;
    QString ThreadName(std::uint32_t thread) const;
    QString ObjectName(std::uint32_t object) const;

    // The time of the nearest change drawn strictly before / after `ns` (a
    // slice begun, a wake-up, a fill's step) in run `run` (0: threads outside
    // any run; kAllRuns: any), or -1 when there is none.
    std::int64_t ChangeBefore(std::int64_t ns, std::int64_t run = kAllRuns) const;
    std::int64_t ChangeAfter(std::int64_t ns, std::int64_t run = kAllRuns) const;

    // What is at `time` in row `row`, within `slack` of a tick or an arrow's end.
    QString HoverText(int row, std::int64_t time, std::int64_t slack) const;
    QString Summary() const;
    // A folded run in words: "ended at 9.500 s; 8 threads, 42 log lines, 120 wake-ups, from 2.000 s".
    QString FoldedText(const TGroup& group) const;

    // Opens (true) or folds again (false) run `run`'s lanes; only parked and
    // ended runs fold.
    void SetOpen(std::uint32_t run, bool open);
    bool IsOpen(std::uint32_t run) const { return FOpen.count(run) != 0; }
    int FoldedCount() const noexcept { return FFolded; }
    // The group of run `run`, or -1.
    int GroupOfRun(std::uint32_t run) const;
    // The newest live run's group, or -1.
    int NewestLive() const noexcept { return FNewestLive; }

    static QString Seconds(std::int64_t ns);   // "3.215 s"
    static QString Duration(std::int64_t ns);  // "482 ms", "1.250 s", "35 µs"

private:
    std::size_t LaneOf(std::uint32_t thread, const std::function<uObservation::THistoryNames()>& names);
    TGroup* GroupOfObject(std::uint32_t object, const std::function<uObservation::THistoryNames()>& names);
    std::size_t GroupOf(std::uint32_t run);
    void Learn(const std::function<uObservation::THistoryNames()>& names);
    // `thread`'s lane takes the state shown for it now, from `time` on.
    void Restate(std::uint32_t thread, std::int64_t time, const std::function<uObservation::THistoryNames()>& names);
    void Trim(std::int64_t start);
    void Layout();
    void Around(std::int64_t ns, std::int64_t run, std::int64_t& before, std::int64_t& after) const;

    std::uint64_t FNext = 0;  // the next history slot to read
    std::int64_t FNow = 0;
    std::int64_t FStart = 0;
    bool FLearned = false;  // names fetched during this Apply

    std::vector<TGroup> FGroups;  // in run order, "Other threads" last
    std::vector<TLane> FLanes;
    std::deque<TArrow> FArrows;
    std::uint64_t FArrowBase = 0;  // the serial number of FArrows.front()
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> FAwaiting;  // thread -> its arrows not yet arrived
    uObservation::TShownStates FShown;      // each thread's state, as every view shows it
    std::vector<std::uint32_t> FTouched;   // the threads an event may have changed
    std::vector<TRow> FRows;
    std::vector<int> FRowOfLane;  // lane -> its row
    std::unordered_map<std::uint32_t, bool> FOpen;  // runs the learner opened
    int FFolded = 0;
    int FNewestLive = -1;

    // What the names said, by id.
    std::unordered_map<std::uint32_t, std::pair<QString, std::uint32_t>> FThreadNames;  // id -> (name, run)
    std::unordered_map<std::uint32_t, QString> FRunTitles;
    std::unordered_map<std::uint32_t, uObservation::THistoryNames::TObject> FObjects;
    std::unordered_map<std::uint32_t, std::size_t> FLaneOf;   // thread -> FLanes
    std::unordered_map<std::uint32_t, std::size_t> FGroupOf;  // run -> FGroups
};

}  // namespace uTimelineModel
