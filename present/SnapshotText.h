// SnapshotText: a snapshot in words, as the monitors view shows it and Copy
// puts it on the clipboard. A run's rows, in order (RunRows is the one place
// that says which rows a run has):
//   Worker Thread 2                                   the run's own line
//     channel ring 2/5: A No.7, B No.3; monitor held by Worker-1 at depth 1; waiting: C; entering: none
//     Worker-0, waiting, executed 4                   one per thread, in the order they were made
//     A, sleeping, 0.42 s left, put 3                 (while time is paused: what its pause has left)
//     Worker-1, entering, executed 2, last woken by A (NotifyAll)   ... naming its last waker, if any
//   Guarded Suspension 1: ended; A put 10, B handled 10   a folded run: its line alone
// Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "observe/Snapshot.h"

namespace uSnapshotText {

using Platform::String;
using uObservation::TObjectView;
using uObservation::TRunView;
using uObservation::TSnapshot;
using uObservation::TThreadView;

// One row of a run: what it shows.
struct TRow {
    enum class TKind : std::uint8_t { Run, Object, Thread } Kind = TKind::Run;
    std::size_t Thread = 0;  // for Thread: its index in TRunView::Threads
    friend bool operator==(const TRow&, const TRow&) = default;
};

// A run's rows in order: the run's own first; while it goes on, its object's
// (when it has one) and then one per thread.
std::vector<TRow> RunRows(const TRunView& run);

// Whether `row` reads the same in both views of a run (it must be one of
// RunRows(now)'s, and `was` have the same rows). A thread's place is not in
// its line, so a move alone leaves its row unchanged.
bool RowUnchanged(const TRunView& was, const TRunView& now, const TRow& row);

String RunLine(const TRunView& run);
String ObjectLine(const TObjectView& object);
String ThreadLine(const TThreadView& thread);
String RowLine(const TRunView& run, const TRow& row);  // one of the three, for `row`

// Each of RunRows(run) as its line.
std::vector<String> RunLines(const TRunView& run);

// Every run: its rows, one line each, the run's own line flush and the others
// indented by two spaces.
String AsText(const TSnapshot& snapshot);
// The same, with a note after the rows of each run `notes` has (an
// experiment's fault, "Stalled: ..."), indented as a run's other rows.
String AsText(const TSnapshot& snapshot, const std::map<std::int32_t, String>& notes);

}  // namespace uSnapshotText
