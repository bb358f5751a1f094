/*
 * Works out which threads of a run stand on which source lines and words this for display and for
 * copying. RunFiles chooses a run's files, MarkedLines groups its threads by file and line within
 * that list, and MarksText joins the two with LineText and MarkNames. Files are compared by
 * pointer, so the list given to MarkedLines must hold the same embedded files that FileOf returns.
 * Shown stands apart: it works on pixel widths alone and decides which marks of one line fit.
 */
#include "present/uCodeMarks.h"

#include <algorithm>
#include <map>
#include <utility>

#include "experiments/ExperimentSources.h"
#include "present/Words.h"

namespace uCodeMarks {

using uObservation::TRunView;
using uObservation::TState;

// Scenario files are tried first, then the experiments'. A path matches when it equals the
// embedded one or ends in it right after a '/': "/src/experiments/A.cpp" names
// "experiments/A.cpp", but "/src/myexperiments/A.cpp" does not. The size test comes first so that
// the index of the character before the match cannot go below 0.
const TEmbeddedFile* FileOf(std::string_view compilerPath) noexcept {
    if (const TEmbeddedFile* file = uScenarioSources::FileOf(compilerPath)) return file;
    for (const TEmbeddedFile& file : uExperimentSources::Files()) {
        if (compilerPath == file.Path) return &file;
        if (compilerPath.size() > file.Path.size() && compilerPath.ends_with(file.Path) &&
            compilerPath[compilerPath.size() - file.Path.size() - 1] == '/')
            return &file;
    }
    return nullptr;
}

namespace {
// A thread is marked on its last place while its run goes on and it has not
// ended; once the whole run has ended, every thread stays on the line where
// it stood, so a faulted run still shows where each thread was.
bool Marked(const uObservation::TRunView& run, const uObservation::TThreadView& thread) {
    return thread.Place.Line != 0 && (run.Ended || thread.State != TState::Ended);
}
}  // namespace

// The order of the result is the order in which MarkedLines lists the marks, so the start file and
// its header are added before the threads' files. `add` drops nulls and repeats, so several
// threads in one file list it once.
std::vector<const TEmbeddedFile*> RunFiles(const TRunView& run) {
    std::vector<const TEmbeddedFile*> files;
    const auto add = [&files](const TEmbeddedFile* file) {
        if (file != nullptr && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    };
    if (const TEmbeddedFile* start = uScenarioSources::FileOf(run.SourceFile)) {
        add(start);
        const std::string_view path = start->Path;
        // "scenarios/uX.cpp" looks for "scenarios/uX.h"; a start file that is itself the header is
        // found again and dropped by `add`.
        if (const auto dot = path.rfind('.'); dot != std::string_view::npos) {
            const std::string header = std::string(path.substr(0, dot)) + ".h";
            add(uScenarioSources::FileOf(header));
        }
    }
    for (const auto& thread : run.Threads)
        if (Marked(run, thread)) add(FileOf(thread.Place.File));
    return files;
}

// The map's key puts the file's index before the line, so walking it yields the order of `files`
// and then of lines without another sort. Keying by pointer instead would order files by address.
std::vector<TMarkedLine> MarkedLines(const TRunView& run, const std::vector<const TEmbeddedFile*>& files) {
    // (file's index in `files`, line) -> marks
    std::map<std::pair<std::size_t, std::uint32_t>, std::vector<TMark>> byLine;
    for (const auto& thread : run.Threads) {
        if (!Marked(run, thread)) continue;
        const TEmbeddedFile* file = FileOf(thread.Place.File);
        const auto it = std::find(files.begin(), files.end(), file);
        if (file == nullptr || it == files.end()) continue;
        byLine[{static_cast<std::size_t>(it - files.begin()), thread.Place.Line}].push_back({thread.Name, thread.State, thread.Condition});
    }
    std::vector<TMarkedLine> lines;
    lines.reserve(byLine.size());
    for (auto& [key, marks] : byLine) {
        // Threads were added in the run's order, so each line's marks are sorted by name here.
        std::sort(marks.begin(), marks.end(), [](const TMark& a, const TMark& b) { return a.Thread < b.Thread; });
        lines.push_back({files[key.first], key.second, std::move(marks)});
    }
    return lines;
}

// The results are views into the file's text, not copies. "a\nb" and "a\nb\n" both give two lines:
// a final line break ends the last line and starts no empty one.
std::vector<std::string_view> Lines(const TEmbeddedFile& file) {
    std::vector<std::string_view> lines;
    std::string_view rest = file.Text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view LineText(const TEmbeddedFile& file, std::uint32_t line) {
    std::string_view rest = file.Text;
    for (std::uint32_t n = 1; n < line; ++n) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end + 1);
    }
    if (line == 0) return {};
    return rest.substr(0, rest.find('\n'));
}

String MarkNames(const std::vector<TMark>& marks) {
    String names;
    for (const TMark& mark : marks) {
        if (!names.empty()) names += u", ";
        names += mark.Thread;
        if (!mark.Condition.empty()) names += u" (on " + mark.Condition + u")";
    }
    return names;
}

String MarkWords(const TMark& mark) {
    String words = mark.Thread + u" " + uWords::StateWord(mark.State);
    if (!mark.Condition.empty()) words += u" on " + mark.Condition;
    return words;
}

// With widths 40, 40, 40, a gap of 5, a chip of 20 and 110 available, all three need 130, so the
// room is 110 - 5 - 20 = 85. With none selected, marks 0 and 1 fill it exactly (40 + 45). With
// mark 2 selected, it is taken first and only mark 0 still fits, giving 0 and 2; one is hidden
// either way. Sums are in long long so that many wide marks cannot overflow an int.
TShownMarks Shown(const std::vector<int>& widths, int gap, int more, int available, std::size_t selected) {
    TShownMarks shown;
    const std::size_t count = widths.size();
    long long all = 0;
    for (const int width : widths) all += width;
    if (count > 0) all += static_cast<long long>(gap) * static_cast<long long>(count - 1);
    if (all <= available) {
        for (std::size_t i = 0; i < count; ++i) shown.Shown.push_back(i);
        return shown;
    }
    // Room for the shown ones before the "+N": the selected first, then the
    // others in order until one does not fit. Stopping there, rather than
    // looking further for a narrower one, keeps the hidden ones "the rest".
    const long long room = static_cast<long long>(available) - gap - more;
    std::vector<bool> taken(count, false);
    long long used = 0;
    std::size_t taking = 0;
    // kNoMark is beyond any count, so it fails this test. The selected mark is taken without
    // asking whether it fits: a single one wider than the view still shows, with Hidden 0.
    if (selected < count) {
        taken[selected] = true;
        used = widths[selected];
        taking = 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i == selected) continue;
        // The gap is charged once something is taken, including a selected mark that stands later
        // in the line, since the total is the same in either order.
        const long long need = widths[i] + (taking > 0 ? gap : 0);
        if (used + need > room) break;
        taken[i] = true;
        used += need;
        ++taking;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (taken[i]) shown.Shown.push_back(i);
    shown.Hidden = count - taking;
    return shown;
}

// An ongoing run gets its title line even when none of its threads is marked. The marks' files can
// be followed without a null check because MarkedLines leaves out threads with no embedded file.
String MarksText(const uObservation::TSnapshot& snapshot) {
    String text;
    for (const TRunView& run : snapshot.Runs) {
        if (run.Ended) continue;
        text += run.Title;
        text += u'\n';
        for (const TMarkedLine& marked : MarkedLines(run, RunFiles(run))) {
            text += Platform::FromUtf8(uScenarioSources::BaseName(marked.File->Path));
            text += u':';
            text += Platform::IntToStr(marked.Line);
            text += u':';
            text += Platform::FromUtf8(LineText(*marked.File, marked.Line));
            text += u"  <- ";
            text += MarkNames(marked.Marks);
            text += u'\n';
        }
    }
    return text;
}

}  // namespace uCodeMarks
