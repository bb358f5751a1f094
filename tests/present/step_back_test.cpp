// Going back, as pure functions: the steps that lead to where a replay holds
// (the original's up to the step it holds after, then its own), and one step
// back from them: the counts before the newest, the pauses and the step of
// the one listed before it, and nothing when there is nothing to undo.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "present/StepBack.h"

using uObservation::TStep;

namespace {

TStep Step(std::uint64_t number, std::int32_t run, std::uint32_t index, std::vector<std::uint32_t> counts,
           std::vector<std::int64_t> pauses = {}) {
    TStep step;
    step.Number = number;
    step.Run = run;
    step.Index = index;
    step.CountsAfter = std::move(counts);
    step.PausesLeftAfter = std::move(pauses);
    return step;
}

std::vector<std::uint64_t> Numbers(const std::vector<TStep>& steps) {
    std::vector<std::uint64_t> numbers;
    for (const TStep& step : steps) numbers.push_back(step.Number);
    return numbers;
}

}  // namespace

TEST(step_back, ReplaysTakeTheStepsThatLedToWhereTheyHold) {
    // Run 1 stepped four times (2 and 3 between, in another run 9); run 5
    // replays run 1 to just after its step 4, and is stepped once (7); run 6
    // goes back from run 5 to just after step 4 again.
    const std::vector<TStep> told = {Step(1, 1, 0, {1, 0}), Step(2, 9, 0, {1}),       Step(3, 1, 1, {1, 1}),
                                     Step(4, 1, 0, {2, 1}), Step(6, 1, 1, {2, 2}),    Step(7, 5, 1, {2, 2})};
    const std::map<std::int32_t, TStep> heldAfter = {{5, told[3]}, {6, told[3]}};
    EXPECT_EQ(Numbers(uStepBack::StepsLeadingTo(1, told, heldAfter)), (std::vector<std::uint64_t>{1, 3, 4, 6}));
    EXPECT_EQ(Numbers(uStepBack::StepsLeadingTo(5, told, heldAfter)), (std::vector<std::uint64_t>{1, 3, 4, 7}));
    EXPECT_EQ(Numbers(uStepBack::StepsLeadingTo(6, told, heldAfter)), (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_TRUE(uStepBack::StepsLeadingTo(8, told, heldAfter).empty());  // a run never stepped
}

TEST(step_back, OneStepBackIsJustAfterTheStepBefore) {
    const TStep first = Step(1, 1, 0, {1, 0}, {-1, -1});
    const TStep second = Step(3, 1, 1, {1, 1}, {420'000, -1});
    const TStep third = Step(4, 1, 0, {2, 1}, {-1, 380'000});

    const uStepBack::THold back = uStepBack::HoldBefore({first, second, third});
    EXPECT_EQ(back.Limit, (std::vector<std::uint32_t>{1, 1}));
    EXPECT_EQ(back.PausesLeftUs, second.PausesLeftAfter);  // A's pause with the time it had left then
    ASSERT_TRUE(back.After.has_value());
    EXPECT_EQ(back.After->Number, 3u);

    // Before the first step: its counts less its call, after no step.
    const uStepBack::THold start = uStepBack::HoldBefore({first});
    EXPECT_EQ(start.Limit, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_FALSE(start.After.has_value());

    // Something moved between two steps (time ran): the counts, but no step to name.
    const uStepBack::THold moved = uStepBack::HoldBefore({first, Step(5, 1, 0, {3, 1})});
    EXPECT_EQ(moved.Limit, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_FALSE(moved.After.has_value());
    EXPECT_TRUE(moved.PausesLeftUs.empty());

    EXPECT_TRUE(uStepBack::HoldBefore({}).Limit.empty());

    const uStepBack::THold after = uStepBack::HoldAfter(third);
    EXPECT_EQ(after.Limit, third.CountsAfter);
    EXPECT_EQ(after.PausesLeftUs, third.PausesLeftAfter);
    ASSERT_TRUE(after.After.has_value());
    EXPECT_EQ(after.After->Number, 4u);
}
