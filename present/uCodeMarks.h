// uCodeMarks: which threads stand on which line of their run's source, in
// words, for the code view (uCodeView.h) and its Copy. Plain C++ over a
// snapshot (observe/Snapshot.h) and the embedded sources
// (scenarios/ScenarioSources.h); no Qt.
//
//  - A run's files: the embedded file its start operation is in, then the
//    header of the same name; then any other embedded file one of its threads
//    stands in (an experiment's threads stand in its variant's file). A run
//    started elsewhere (a test's) has only the latter.
//  - A mark: a thread of the run whose last recorded place is a line of an
//    embedded file, and which has not ended; once the whole run has ended
//    (a faulted run's threads are ended with it), every thread, on the line
//    where it stood. Marks on one line are in name order.
//  - Copy's text, per run that goes on: its title on a line of its own, then
//    one line per marked source line, in file then line order:
//      uWorkerThread.cpp:50:    while (FiCount <= 0) Wait();  <- Worker-0, Worker-1
//    (the file's base name, the line's number, the line as written, two
//    spaces, "<- " and the threads' names, each waiter on a named condition
//    with it: "Consumer-0 (on not empty)"). Runs that have folded have no
//    section.
//  - Which marks of a line show (Shown): in a view too narrow for them all,
//    the first that fit and then a "+N" chip counting the rest, with the
//    selected thread's always among those shown. The hidden ones are hidden
//    from the picture alone: the line's words and Copy name every thread.
// Pure functions of their arguments; raise only std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "observe/Snapshot.h"
#include "scenarios/ScenarioSources.h"

namespace uCodeMarks {

using Platform::String;
using uScenarioSources::TEmbeddedFile;

struct TMark {
    String Thread;
    uObservation::TState State = uObservation::TState::Running;
    String Condition;  // the named condition it waits on (monitor/uCondition.h); empty: none
    friend bool operator==(const TMark&, const TMark&) = default;
};

struct TMarkedLine {
    const TEmbeddedFile* File = nullptr;
    std::uint32_t Line = 0;     // 1-based
    std::vector<TMark> Marks;   // in name order
};

std::vector<const TEmbeddedFile*> RunFiles(const uObservation::TRunView& run);

// The embedded file (a scenario's, or an experiment variant's) that the
// compiler's path `compilerPath` names, or null.
const TEmbeddedFile* FileOf(std::string_view compilerPath) noexcept;

// The run's marks by line, in the order of `files` and then of lines; marks
// in files not among `files` are left out.
std::vector<TMarkedLine> MarkedLines(const uObservation::TRunView& run, const std::vector<const TEmbeddedFile*>& files);

// Line `line` (1-based) of `file` as written, without its line break; empty
// past the end.
std::string_view LineText(const TEmbeddedFile& file, std::uint32_t line);

// The lines of `file`, each without its line break (a last line without one counts).
std::vector<std::string_view> Lines(const TEmbeddedFile& file);

// "Worker-0, Worker-1"; "Consumer-0 (on not empty), A (on not full)"
String MarkNames(const std::vector<TMark>& marks);
// One mark as the line's tooltip says it: "Worker-0 waiting", "Consumer-0 waiting on not empty".
String MarkWords(const TMark& mark);

// Which of a line's marks show in `available` pixels, from the first mark's
// left edge to the view's right edge, the marks being `widths` wide in their
// order and `gap` apart. When they all fit, all of them; otherwise the first
// ones that fit together with a "+N" chip `more` wide (a gap after the last
// shown), and Hidden = N counts the rest. The `selected` mark (an index into
// `widths`, or kNoMark) shows whatever the room: it takes its place in order
// among the shown and the others fill what room is left. With no room at all,
// only the selected and the "+N" show; a caller draws them past the edge.
inline constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);
struct TShownMarks {
    std::vector<std::size_t> Shown;  // indexes into the marks, ascending
    std::size_t Hidden = 0;          // the "+N": 0 when every mark shows
    friend bool operator==(const TShownMarks&, const TShownMarks&) = default;
};
TShownMarks Shown(const std::vector<int>& widths, int gap, int more, int available, std::size_t selected = kNoMark);

// Copy's text for every run that goes on (see above), each line ending in "\n".
String MarksText(const uObservation::TSnapshot& snapshot);

}  // namespace uCodeMarks
