// The views' words (present/Words.h): each wording as the tree, the timeline,
// the copied text and the tool bar show it, over the edges where a unit, a
// plural or a rounding changes.
#include <gtest/gtest.h>

#include "present/ScenarioWords.h"
#include "present/Words.h"
#include "threads/uRunClock.h"

namespace {

using uRunClock::TRunClock;

TEST(words, TimesReadInTheUnitThatFits) {
    const std::pair<std::int64_t, const char16_t*> seconds[] = {
        {0, u"0.000 s"}, {1'000'000, u"0.001 s"}, {3'214'000'000, u"3.214 s"}, {3'214'499'999, u"3.214 s"}};
    for (const auto& [ns, text] : seconds) EXPECT_EQ(uWords::Seconds(ns), text) << ns;
    const std::pair<std::int64_t, const char16_t*> durations[] = {
        {-5, u"0 \u00b5s"},          {999, u"0 \u00b5s"},       {350'000, u"350 \u00b5s"}, {1'000'000, u"1.0 ms"},
        {1'540'000, u"1.5 ms"},      {9'999'999, u"10.0 ms"},  {10'000'000, u"10 ms"},    {999'999'999, u"1000 ms"},
        {1'204'000'000, u"1.204 s"}};
    for (const auto& [ns, text] : durations) EXPECT_EQ(uWords::Duration(ns), text) << ns;
    // An axis' labels carry as many decimals as its step needs.
    EXPECT_EQ(uWords::AxisSeconds(2e9, 1e9), u"2 s");
    EXPECT_EQ(uWords::AxisSeconds(1.5e9, 5e8), u"1.5 s");
    EXPECT_EQ(uWords::AxisSeconds(1.25e9, 5e6), u"1.250 s");
    EXPECT_EQ(uWords::AxisSeconds(1e3, 1), u"0.000001 s");
}

TEST(words, FillsAndCountsReadAsTheTreeShowsThem) {
    EXPECT_EQ(uWords::Fill(2, 5), u"ring 2/5");
    EXPECT_EQ(uWords::Fill(0, 1), u"ring 0/1");
    EXPECT_EQ(uWords::Fill(0, 0), u"0 requests");
    EXPECT_EQ(uWords::Fill(1, 0), u"1 request");
    EXPECT_EQ(uWords::Fill(7, 0), u"7 requests");
    EXPECT_EQ(uWords::Counted(1, u"run", u"runs"), u"1 run");
    EXPECT_EQ(uWords::Counted(0, u"wake-up", u"wake-ups"), u"0 wake-ups");
    // A thread or run whose name has gone, as the timeline and the trace both name it.
    EXPECT_EQ(uWords::UnnamedThread(12), u"thread 12");
    EXPECT_EQ(uWords::UnnamedRun(3), u"run 3");
}

// A past moment as the bar and the copied text say it, to the millisecond.
TEST(words, APastMomentReadsAsTheBarAndTheCopySayIt) {
    EXPECT_EQ(uWords::ShowingBar(3'214'400'000), u"Showing 3.214 s \u2014 Esc for now");
    EXPECT_EQ(uWords::ShowingSuffix(3'214'400'000), u", showing 3.214 s");
}

TEST(words, SpeedsAndTheClockLineReadAsTheControlsShowThem) {
    const std::pair<int, const char16_t*> speeds[] = {
        {-9, u"1/16x"}, {-4, u"1/16x"}, {-1, u"1/2x"}, {0, u"1x"}, {1, u"2x"}, {4, u"16x"}, {9, u"16x"}};
    for (const auto& [exponent, text] : speeds) EXPECT_EQ(uWords::SpeedText(exponent), text);
    TRunClock clock{TRunClock::TManual{}};
    EXPECT_EQ(uWords::ClockLine(clock.Paused(), clock.SpeedExponent()), u"Time: running, speed 1x");
    clock.Slower();
    clock.TogglePause();
    EXPECT_EQ(uWords::ClockLine(clock.Paused(), clock.SpeedExponent()), u"Time: paused, speed 1/2x");
    for (int i = 0; i < 12; ++i) clock.Faster();
    EXPECT_EQ(clock.SpeedExponent(), TRunClock::kMaxSpeed);
}

// The buttons' descriptions count from the scenarios' numbers: a run's size
// read in words, and its lines (two per request) as digits.
TEST(words, TheRunsAreDescribedFromTheirOwnNumbers) {
    const std::pair<std::int64_t, const char16_t*> numbers[] = {
        {0, u"zero"}, {5, u"five"}, {13, u"thirteen"}, {20, u"twenty"}, {21, u"21"}, {40, u"forty"}, {100, u"100"}, {-1, u"-1"}};
    for (const auto& [n, text] : numbers) EXPECT_EQ(uScenarioWords::NumberWord(n), text) << n;
    EXPECT_EQ(uScenarioWords::GuardedSuspensionDescription(),
              u"Starts a Guarded Suspension run: client A passes ten requests to server B through a queue, "
              u"and B waits while the queue is empty. The run adds 20 lines to the log.");
    EXPECT_EQ(uScenarioWords::WorkerThreadDescription(),
              u"Starts a Worker Thread run: clients A, B and C pass twenty requests each through a channel "
              u"of five slots to a pool of five worker threads. The run adds 120 lines to the log.");
}

}  // namespace
