/*
 * Turns a snapshot into lines of text in two stages. RunRows decides which rows a run has, and
 * RowLine hands each to RunLine, ObjectLine or ThreadLine for its words. RunLines and AsText both
 * walk that list, so they agree on rows and order. A thread's TRow holds an index, not a pointer,
 * so it has meaning only together with a run's view.
 */
#include "present/SnapshotText.h"

#include "present/Words.h"

namespace uSnapshotText {

using namespace uObservation;
using uWords::CountWord;
using uWords::StateWord;

std::vector<TRow> RunRows(const TRunView& run) {
    std::vector<TRow> rows{{TRow::TKind::Run}};
    if (run.Ended) return rows;  // folded: its summary line alone
    rows.reserve(2 + run.Threads.size());
    if (run.HasObject) rows.push_back({TRow::TKind::Object});
    for (std::size_t t = 0; t < run.Threads.size(); ++t) rows.push_back({TRow::TKind::Thread, t});
    return rows;
}

bool RowUnchanged(const TRunView& was, const TRunView& now, const TRow& row) {
    switch (row.Kind) {
        case TRow::TKind::Run:
            // The run's line names its threads only once it has ended, so a change in them counts
            // only then.
            return was.Title == now.Title && was.Ended == now.Ended && (!now.Ended || was.Threads == now.Threads);
        case TRow::TKind::Object:
            // `row` is one of RunRows(now)'s, so `now` has an object; only `was` needs the check.
            return was.HasObject && was.Object == now.Object;
        case TRow::TKind::Thread: {
            // A thread that `was` does not have counts as changed, and the index below stays in
            // range.
            if (row.Thread >= was.Threads.size()) return false;
            // A thread's line does not show its place: a move alone leaves the row as it reads.
            const TThreadView& a = was.Threads[row.Thread];
            const TThreadView& b = now.Threads[row.Thread];
            return a.Name == b.Name && a.State == b.State && a.CountKind == b.CountKind && a.Count == b.Count &&
                   a.PauseLeftUs == b.PauseLeftUs && a.Condition == b.Condition;
        }
    }
    return false;
}

namespace {

String Joined(const std::vector<String>& items) {
    if (items.empty()) return u"none";
    String text;
    for (const String& item : items) {
        if (!text.empty()) text += u", ";
        text += item;
    }
    return text;
}

// Appends `separator`, the count word and the count, when the thread counts.
// (Appended piece by piece: g++ 12 warns falsely on "literal + temporary".)
void AppendCount(String& line, const char16_t* separator, const TThreadView& thread) {
    // The separator is added only with a count, so a thread that does not count leaves no stray
    // comma or blank.
    if (thread.CountKind == TCountKind::None) return;
    line += separator;
    line += CountWord(thread.CountKind);
    line += u' ';
    line += Platform::IntToStr(thread.Count);
}

}  // namespace

String RunLine(const TRunView& run) {
    if (!run.Ended) return run.Title;
    String line = run.Title + u": ended";
    for (std::size_t i = 0; i < run.Threads.size(); ++i) {
        const TThreadView& thread = run.Threads[i];
        line += i == 0 ? u"; " : u", ";
        line += thread.Name;
        AppendCount(line, u" ", thread);
    }
    return line;
}

String ObjectLine(const TObjectView& object) {
    String line;
    // An object without a Kind shows its monitor alone; otherwise its contents come first, closed
    // by a "; " that divides them from the monitor's part.
    if (!object.Kind.empty()) {
        const auto count = static_cast<std::int64_t>(object.Requests.size());
        line = object.Kind + u" " + uWords::Fill(count, object.Capacity);
        if (!object.Requests.empty()) line += u": " + Joined(object.Requests);
        line += u"; ";
    }
    if (object.Holder.empty())
        line += u"monitor free";
    else
        line += u"monitor held by " + object.Holder + u" at depth " + Platform::IntToStr(object.Depth);
    line += u"; waiting: " + Joined(object.Waiting);
    line += u"; entering: " + Joined(object.Entering);
    return line;
}

String ThreadLine(const TThreadView& thread) {
    String line = thread.Name + u", " + StateWord(thread.State);
    if (thread.State == TState::Waiting && !thread.Condition.empty()) {
        line += u" on ";  // "waiting on not full"
        line += thread.Condition;
    }
    // A negative PauseLeftUs adds nothing; zero is still shown as time left.
    if (thread.State == TState::Sleeping && thread.PauseLeftUs >= 0) {
        line += u", ";
        line += uWords::TimeLeft(thread.PauseLeftUs);
    }
    AppendCount(line, u", ", thread);
    // Only these two calls are named, so one choice between two words is enough below. With
    // another WokenCall the waker is left out even when WokenBy is set.
    if (!thread.WokenBy.empty() && (thread.WokenCall == TWakeCall::Notify || thread.WokenCall == TWakeCall::NotifyAll)) {
        line += u", last woken by ";
        line += thread.WokenBy;
        line += thread.WokenCall == TWakeCall::Notify ? u" (Notify)" : u" (NotifyAll)";
    }
    return line;
}

String RowLine(const TRunView& run, const TRow& row) {
    switch (row.Kind) {
        case TRow::TKind::Run: return RunLine(run);
        case TRow::TKind::Object: return ObjectLine(run.Object);
        // The index is not checked here: `row` must come from RunRows of this same `run`.
        case TRow::TKind::Thread: return ThreadLine(run.Threads[row.Thread]);
    }
    return {};
}

std::vector<String> RunLines(const TRunView& run) {
    std::vector<String> lines;
    for (const TRow& row : RunRows(run)) lines.push_back(RowLine(run, row));
    return lines;
}

String AsText(const TSnapshot& snapshot) { return AsText(snapshot, {}); }

String AsText(const TSnapshot& snapshot, const std::map<std::int32_t, String>& notes) {
    String text;
    for (const TRunView& run : snapshot.Runs) {
        for (const TRow& row : RunRows(run)) {
            if (row.Kind != TRow::TKind::Run) text += u"  ";
            text += RowLine(run, row) + u"\n";
        }
        // Notes are found by run number, not by position, so one whose number is not in the
        // snapshot is left out. An ended run gets its note too, after its single line.
        if (const auto note = notes.find(run.Number); note != notes.end()) text += u"  " + note->second + u"\n";
    }
    return text;
}

}  // namespace uSnapshotText
