// The timeline's time axis (present/TimelineAxis.h): the step chosen for a
// label's width in time, over the edges where the multiple or the power of
// ten changes, and the ticks with their labels over ranges that start on,
// between and before whole steps.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "present/TimelineAxis.h"

namespace {

using uTimelineAxis::NiceStep;
using uTimelineAxis::Ticks;

TEST(timeline_axis, TheStepIsTheLeastNiceOneAtOrAboveTheMinimum) {
    const std::pair<double, double> steps[] = {
        {-5, 1},          {0, 1},       {0.5, 1},      {1, 1},        {1.5, 2},      {2, 2},
        {2.01, 5},        {5, 5},       {5.5, 10},     {9.99, 10},    {10, 10},      {11, 20},
        {1000, 1000},     {1001, 2000}, {9e4, 1e5},    {1.5e8, 2e8},  {4.5e8, 5e8},  {9e8, 1e9},
        {1.8e11, 2e11},   {6e11, 1e12},
    };
    for (const auto& [minimum, step] : steps) EXPECT_DOUBLE_EQ(NiceStep(minimum), step) << minimum;
}

struct TCase {
    double From, To, Minimum;
    std::vector<std::pair<double, const char16_t*>> Ticks;
};

TEST(timeline_axis, TicksStandOnWholeStepsWithTheDecimalsTheStepNeeds) {
    const TCase cases[] = {
        // Both ends on whole steps: both included.
        {0, 3e9, 9e8, {{0, u"0 s"}, {1e9, u"1 s"}, {2e9, u"2 s"}, {3e9, u"3 s"}}},
        // Between steps: the first whole step after the start, the last before the end.
        {1.05e9, 1.65e9, 1.5e8, {{1.2e9, u"1.2 s"}, {1.4e9, u"1.4 s"}, {1.6e9, u"1.6 s"}}},
        // Panned to before start-up.
        {-2.5e9, 0.5e9, 9e8, {{-2e9, u"-2 s"}, {-1e9, u"-1 s"}, {0, u"0 s"}}},
        // A step of 5 ms: three decimals; of 100 µs: four.
        {0.99e9, 1.0e9, 4e6, {{0.99e9, u"0.990 s"}, {0.995e9, u"0.995 s"}, {1e9, u"1.000 s"}}},
        {2.5e9, 2.5002e9, 9e4, {{2.5e9, u"2.5000 s"}, {2.5001e9, u"2.5001 s"}, {2.5002e9, u"2.5002 s"}}},
        // A range shorter than a step, and one that ends before it starts.
        {1.1e9, 1.9e9, 9e8, {}},
        {2e9, 1e9, 1, {}},
    };
    for (const TCase& c : cases) {
        const auto ticks = Ticks(c.From, c.To, c.Minimum);
        ASSERT_EQ(ticks.size(), c.Ticks.size()) << c.From << ".." << c.To;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i].TimeNs, c.Ticks[i].first, 1e-3) << c.From << ".." << c.To << " #" << i;
            EXPECT_EQ(ticks[i].Label, c.Ticks[i].second) << c.From << ".." << c.To << " #" << i;
        }
    }
}

}  // namespace
