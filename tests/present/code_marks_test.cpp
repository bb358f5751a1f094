// Which of a line's marks the code view shows (present/uCodeMarks.h, Shown):
// all when they fit, to the pixel; else the first that fit and a "+N" for
// the rest, over the edges where one more mark or the "+N" itself no longer
// fits; the selected mark shown wherever it stands and whatever the room.
// Then a waiter on a named condition: its mark carries the condition, said in
// Copy's names and in the line's words; a waiter on the object's own wait set
// is said as before.
#include <gtest/gtest.h>

#include <vector>

#include "present/uCodeMarks.h"

namespace {

using uCodeMarks::kNoMark;
using uCodeMarks::Shown;

struct TCase {
    const char* What;
    std::vector<int> Widths;
    int Available;
    std::size_t Selected;
    std::vector<std::size_t> Shown;
    std::size_t Hidden;
};

constexpr int kGap = 4;
constexpr int kMore = 20;  // the "+N" chip

TEST(code_marks, TheMarksThatFitAndAPlusNForTheRest) {
    const std::vector<int> three{50, 50, 50};  // 158 with their gaps
    const std::vector<int> five{60, 60, 60, 60, 60};
    const TCase cases[] = {
        {"no marks", {}, 100, kNoMark, {}, 0},
        {"all fit to the pixel", three, 158, kNoMark, {0, 1, 2}, 0},
        {"all fit with room over", three, 1000, 1, {0, 1, 2}, 0},
        // One pixel short of all: the "+N" takes the third's place.
        {"one pixel short", three, 157, kNoMark, {0, 1}, 1},
        // Two marks, a gap and the "+N" to the pixel (50+4+50+4+20), then one short.
        {"two and the +N to the pixel", three, 128, kNoMark, {0, 1}, 1},
        {"one short of two and the +N", three, 127, kNoMark, {0}, 2},
        {"room for the +N alone", three, 20, kNoMark, {}, 3},
        {"no room at all", three, 0, kNoMark, {}, 3},
        {"the text already past the edge", three, -40, kNoMark, {}, 3},
        // A narrower mark after one that does not fit stays hidden: the
        // hidden ones are the rest, in order.
        {"stops at the first that does not fit", {40, 90, 10}, 100, kNoMark, {0}, 2},
        {"one mark too wide", {90}, 60, kNoMark, {}, 1},
        // The selected one shows, in its place; the others fill what is left.
        {"selected last, room for two", five, 2 * 60 + 2 * kGap + kMore, 4, {0, 4}, 3},
        {"selected last, a pixel short of two", five, 2 * 60 + 2 * kGap + kMore - 1, 4, {4}, 4},
        {"selected first, room for two", five, 2 * 60 + 2 * kGap + kMore, 0, {0, 1}, 3},
        {"selected in the middle, room for three", five, 3 * 60 + 3 * kGap + kMore, 3, {0, 1, 3}, 2},
        {"selected with room for itself alone", five, 60 + kGap + kMore, 2, {2}, 4},
        {"selected with no room", five, 10, 3, {3}, 4},
        {"selected past the edge", five, -40, 0, {0}, 4},
        {"the selected only mark too wide", {90}, 60, 0, {0}, 0},
        // A selected index that is no mark's (the thread stands elsewhere): none.
        {"selected elsewhere", three, 127, 7, {0}, 2},
    };
    for (const TCase& c : cases) {
        const uCodeMarks::TShownMarks shown = Shown(c.Widths, kGap, kMore, c.Available, c.Selected);
        EXPECT_EQ(shown.Shown, c.Shown) << c.What;
        EXPECT_EQ(shown.Hidden, c.Hidden) << c.What;
    }
}

TEST(code_marks, AWaiterOnANamedConditionIsMarkedWithIt) {
    uObservation::TRunView run;
    run.Number = 3;
    run.Title = u"Bounded Buffer 3";
    const auto thread = [](const char16_t* name, uObservation::TState state, const char16_t* condition, std::uint32_t line) {
        uObservation::TThreadView view(name, state, uObservation::TCountKind::Put, 0);
        view.Condition = condition;
        view.Place = {"experiments/uBoundedBufferVariants.cpp", line};
        return view;
    };
    run.Threads = {thread(u"Consumer-1", uObservation::TState::Waiting, u"not empty", 30),
                   thread(u"Consumer-0", uObservation::TState::Waiting, u"not empty", 30),
                   thread(u"A", uObservation::TState::Waiting, u"not full", 23),
                   thread(u"B", uObservation::TState::Running, u"", 23)};
    const auto lines = uCodeMarks::MarkedLines(run, uCodeMarks::RunFiles(run));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Line, 23u);
    EXPECT_EQ(uCodeMarks::MarkNames(lines[0].Marks), u"A (on not full), B");
    EXPECT_EQ(uCodeMarks::MarkNames(lines[1].Marks), u"Consumer-0 (on not empty), Consumer-1 (on not empty)");
    EXPECT_EQ(uCodeMarks::MarkWords(lines[1].Marks[0]), u"Consumer-0 waiting on not empty");
    EXPECT_EQ(uCodeMarks::MarkWords(lines[0].Marks[1]), u"B running");
}

TEST(code_marks, AnEndedRunStillShowsWhereEachOfItsThreadsStood) {
    const auto* file = uCodeMarks::FileOf("experiments/uWorkerThreadVariants.cpp");
    ASSERT_NE(file, nullptr);
    const auto thread = [&](const char16_t* name, uObservation::TState state, std::uint32_t line) {
        uObservation::TThreadView view(name, state, uObservation::TCountKind::None, 0);
        view.Place = {file->Path, line};
        return view;
    };
    uObservation::TRunView run;
    run.Threads = {thread(u"Worker-0", uObservation::TState::Waiting, 50), thread(u"A", uObservation::TState::Ended, 44)};
    for (const bool ended : {false, true}) {
        run.Ended = ended;
        if (ended) run.Threads[0].State = uObservation::TState::Ended;  // ended with its run, in its Wait
        const std::vector<uCodeMarks::TMarkedLine> lines = uCodeMarks::MarkedLines(run, {file});
        std::vector<std::pair<std::uint32_t, std::u16string>> marked;
        for (const auto& line : lines)
            for (const auto& mark : line.Marks) marked.emplace_back(line.Line, mark.Thread);
        const std::vector<std::pair<std::uint32_t, std::u16string>> expected =
            ended ? std::vector<std::pair<std::uint32_t, std::u16string>>{{44, u"A"}, {50, u"Worker-0"}}
                  : std::vector<std::pair<std::uint32_t, std::u16string>>{{50, u"Worker-0"}};
        EXPECT_EQ(marked, expected) << (ended ? "ended" : "going on");
    }
}

}  // namespace
