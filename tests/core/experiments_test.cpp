// Experiments: the variants and the stall detector over small configurations
// whose outcome is known by hand, the search finding a known stall, and the
// found schedule run again to the same fault.
#include <gtest/gtest.h>

#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "platform/Synchronize.h"

namespace {

using namespace uExperiments;

class experiments : public ::testing::Test {
protected:
    // No event loop here: the test's thread serves the runs' log lines.
    void SetUp() override { Platform::SetWakeMainThread(&WakeWaiters); }
    void TearDown() override { Platform::SetWakeMainThread(nullptr); }
};

TConfig Worker(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t workers, std::int32_t ring) {
    return TConfig{TPattern::WorkerThread, variant, clients, requests, workers, ring, 0, 0};
}
TConfig Guarded(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t servers) {
    return TConfig{TPattern::GuardedSuspension, variant, clients, requests, servers, 1, 0, 0};
}

TEST_F(experiments, EachVariantFaultsAsWorkedOutByHandOrNeverDoes) {
    struct TCase {
        const char* Why;
        TConfig Config;
        TFaultKind Expected;  // None: it cannot fail
    };
    const TCase cases[] = {
        {"Worker Thread as designed", Worker(TVariant::AsDesigned, 2, 3, 2, 1), TFaultKind::None},
        {"Guarded Suspension as designed", Guarded(TVariant::AsDesigned, 2, 3, 2), TFaultKind::None},
        {"a worker wakes a worker, the client waits for room", Worker(TVariant::NotifyOne, 1, 3, 2, 1), TFaultKind::Stalled},
        {"one client, one worker: Notify always wakes the other side", Worker(TVariant::NotifyOne, 1, 3, 1, 1), TFaultKind::None},
        {"two workers woken, one takes, the other goes past its if", Worker(TVariant::IfNotWhile, 1, 3, 2, 1),
         TFaultKind::TakenFromEmpty},
        {"two clients woken for one slot", Worker(TVariant::IfNotWhile, 2, 2, 1, 1), TFaultKind::PutIntoFull},
        {"a client waiting for room is never woken", Worker(TVariant::NoNotifyAfterTake, 1, 3, 1, 1), TFaultKind::Stalled},
        {"the ring never fills: no client waits", Worker(TVariant::NoNotifyAfterTake, 1, 2, 2, 2), TFaultKind::None},
        {"only servers wait, and each put wakes one", Guarded(TVariant::NotifyOne, 1, 3, 2), TFaultKind::None},
        {"one server: whoever wakes it left a request", Guarded(TVariant::IfNotWhile, 1, 3, 1), TFaultKind::None},
        {"two servers woken for one request", Guarded(TVariant::IfNotWhile, 1, 2, 2), TFaultKind::TakenFromEmpty},
        {"a waiting server is never woken", Guarded(TVariant::NoNotifyAfterPut, 1, 2, 1), TFaultKind::Stalled},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        ASSERT_EQ(Problem(c.Config), "");
        const TSearchResult result = Search({c.Config, 11, 300, u" (test)"});
        if (c.Expected == TFaultKind::None) {
            EXPECT_FALSE(result.Found) << result.Fault.Line;
            EXPECT_EQ(result.Tried, 300);
        } else {
            ASSERT_TRUE(result.Found);
            EXPECT_EQ(result.Fault.Kind, c.Expected) << result.Fault.Line;
        }
    }
}

TEST_F(experiments, TheSearchFindsTheNotifyOneStallFromAnySeedAndItsChoicesGiveItAgain) {
    const TConfig config = Worker(TVariant::NotifyOne, 1, 3, 2, 1);
    for (std::uint64_t seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        const TSearchResult found = Search({config, seed, 2000, u" (test)"});
        ASSERT_TRUE(found.Found);
        ASSERT_EQ(found.Fault.Kind, TFaultKind::Stalled);
        // A waits for room with both workers waiting, and the last Notify woke
        // the wrong side (which of them, and how full the ring, the schedule decides).
        EXPECT_TRUE(found.Fault.Line.starts_with("Stalled: A waits for room (ring ")) << found.Fault.Line;
        EXPECT_NE(found.Fault.Line.find(" wait for a request; the last notify, "), std::string::npos) << found.Fault.Line;
        EXPECT_TRUE(found.Fault.Line.ends_with(", which waited again.")) << found.Fault.Line;
        EXPECT_FALSE(found.Recorded.Calls.empty());

        std::int32_t run = 0;
        uObservation::TScheduleData again;
        const TFault fault = Rerun(config, found.Choices, u" (again)", run, &again);
        EXPECT_EQ(fault, found.Fault);
        EXPECT_EQ(again, found.Recorded);  // the same calls, in the same order, to the same step
    }
}

TEST(experiment_config, OutOfRangeNumbersAndMismatchedVariantsAreRefusedByName) {
    const struct {
        TConfig Config;
        const char* Problem;
    } cases[] = {
        {Worker(TVariant::AsDesigned, 0, 3, 2, 1), "clients must be 1 to 8, not 0"},
        {Worker(TVariant::AsDesigned, 1, 51, 2, 1), "requests must be 1 to 50, not 51"},
        {Worker(TVariant::AsDesigned, 1, 3, 9, 1), "workers must be 1 to 8, not 9"},
        {Guarded(TVariant::AsDesigned, 1, 3, 5), "servers must be 1 to 4, not 5"},
        {Worker(TVariant::AsDesigned, 1, 3, 2, 0), "ring must be 1 to 8, not 0"},
        {Worker(TVariant::NoNotifyAfterPut, 1, 3, 2, 1),
         "no-notify-after-put is a Guarded Suspension variant; Worker Thread has no-notify-after-take"},
    };
    for (const auto& c : cases) EXPECT_EQ(Problem(c.Config), c.Problem);
}

}  // namespace
