// The timeline's step axis (present/StepAxis.h): a held stretch collapses to
// its steps, each as wide as the next however long the learner thought; the
// clock goes on one to one around holds; the inverse finds the time again;
// and the steps in a span are named by the numbers told for them.
#include <gtest/gtest.h>

#include <cstdint>

#include "present/StepAxis.h"

namespace {

using uStepAxis::kLeadWidth;
using uStepAxis::kQuickNs;
using uStepAxis::kStepWidth;
using uStepAxis::TStepAxis;

constexpr std::int64_t kS = 1'000'000'000;

// Held at 10 s; steps asked for at 12 s, 40 s (28 s of thinking) and 41 s,
// each told one number (the gate's 5, 6, 7); time runs again at 100 s.
TStepAxis ThreeSteps(bool released) {
    TStepAxis axis;
    axis.Hold(10 * kS);
    for (const auto& [at, number] : {std::pair{12 * kS, 5u}, {40 * kS, 6u}, {41 * kS, 7u}}) {
        axis.Step(at, number);
        axis.Told(number);
    }
    if (released) axis.Release(100 * kS);
    return axis;
}

TEST(step_axis, AHeldStretchIsItsStepsEachTheSameWidth) {
    const uStepAxis::TAxisMap map = ThreeSteps(true).Map(200 * kS);
    const double held = 10 * kS;
    struct TCase {
        std::int64_t Time;
        double Position;
    } cases[] = {
        {0, 0},                                                 // before any hold: the clock
        {10 * kS, held},                                        // the hold begins where the clock was
        {12 * kS, held + kLeadWidth},                           // the first step, after the lead
        {12 * kS + kQuickNs, held + kLeadWidth + kStepWidth / 4},  // its own changes in its first quarter
        {40 * kS, held + kLeadWidth + kStepWidth},              // 28 s later: one step's width on
        {41 * kS, held + kLeadWidth + 2 * kStepWidth},          // 1 s later: one step's width too
        {100 * kS, held + kLeadWidth + 3 * kStepWidth},         // the hold ends after its last step
        {101 * kS, held + kLeadWidth + 3 * kStepWidth + kS},    // then the clock, one to one
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(map.Position(c.Time), c.Position) << c.Time;
        EXPECT_EQ(map.TimeAt(c.Position), c.Time) << c.Time;
    }
    // Monotone everywhere, whatever the stretch's slope.
    double last = -1;
    for (std::int64_t t = 0; t <= 120 * kS; t += kS / 7) {
        EXPECT_GE(map.Position(t), last) << t;
        last = map.Position(t);
    }
    ASSERT_EQ(map.Held().size(), 1u);
    EXPECT_DOUBLE_EQ(map.Held()[0].To - map.Held()[0].From, kLeadWidth + 3 * kStepWidth);
}

TEST(step_axis, WhileHeldTheSpanGrowsBySteps) {
    const TStepAxis axis = ThreeSteps(false);
    // Minutes of thinking after the last step move nothing.
    const double end = axis.Map(50 * kS).Held().back().To;
    EXPECT_DOUBLE_EQ(axis.Map(500 * kS).Held().back().To, end);
    EXPECT_DOUBLE_EQ(axis.Map(500 * kS).Position(500 * kS), end);
    // A step more: one width more.
    TStepAxis more = axis;
    more.Step(600 * kS, 8);
    EXPECT_DOUBLE_EQ(more.Map(700 * kS).Position(700 * kS), end + kStepWidth);
    // A hold with no step yet is its lead alone; a step asked for while time
    // runs holds first (the step pauses time).
    TStepAxis fresh;
    fresh.Step(3 * kS, 1);
    EXPECT_TRUE(fresh.Held());
    EXPECT_DOUBLE_EQ(fresh.Map(9 * kS).Position(9 * kS), 3 * kS + kLeadWidth + kStepWidth);
}

TEST(step_axis, StepsInASpanAreNamedByTheirNumbers) {
    TStepAxis axis = ThreeSteps(false);
    axis.Step(60 * kS, 8);  // moved nothing: told no number
    const uStepAxis::TAxisMap map = axis.Map(70 * kS);
    ASSERT_EQ(map.Steps().size(), 4u);
    const double first = map.Steps()[0].From;
    struct TCase {
        double From, To;
        std::uint64_t First, Last;
    } cases[] = {
        {0, 1e30, 5, 7},                                          // all of them
        {first + kStepWidth / 2, first + kStepWidth * 1.5, 5, 6},  // parts of two
        {first + kStepWidth * 3.2, 1e30, 1, 0},                    // the one that told nothing
        {0, first - 1, 1, 0},                                      // before them
    };
    for (const TCase& c : cases) {
        const uStepAxis::TSpan in = map.StepsIn(c.From, c.To);
        EXPECT_EQ(in.First, c.First) << c.From;
        EXPECT_EQ(in.Last, c.Last) << c.From;
    }
}

TEST(step_axis, HoldsAfterOneAnotherEachCollapse) {
    TStepAxis axis;
    axis.Hold(10 * kS);
    axis.Release(20 * kS);  // ten seconds held without a step: the lead alone
    axis.Hold(30 * kS);
    axis.Step(31 * kS, 1);
    const uStepAxis::TAxisMap map = axis.Map(90 * kS);
    EXPECT_DOUBLE_EQ(map.Position(25 * kS), 10 * kS + kLeadWidth + 5 * kS);
    EXPECT_DOUBLE_EQ(map.Position(90 * kS), 10 * kS + kLeadWidth + 10 * kS + kLeadWidth + kStepWidth);
    ASSERT_EQ(map.Held().size(), 2u);
}

}  // namespace
