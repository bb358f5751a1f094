// The complete search: configurations of every pattern whose answer is known
// by hand (a stall, a take from empty, a put into full, or no schedule that
// fails), each searched to the end; the shortest failure's steps and
// preemptions for two of them, and its choices giving the same fault again;
// a budget that stops the search says that nothing is proved; the same
// options give the same answer and the same schedule.
#include <gtest/gtest.h>

#include <atomic>

#include "experiments/Prove.h"
#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "platform/Synchronize.h"

namespace {

using namespace uExperiments;

class prove : public ::testing::Test {
protected:
    // No event loop here: the test's thread serves the runs' log lines.
    void SetUp() override { Platform::SetWakeMainThread(&WakeWaiters); }
    void TearDown() override { Platform::SetWakeMainThread(nullptr); }
};

TConfig Worker(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t workers, std::int32_t ring) {
    return TConfig{TPattern::WorkerThread, variant, clients, requests, workers, ring, 0, 0};
}
TConfig Buffer(TVariant variant, std::int32_t producers, std::int32_t consumers, std::int32_t ring, std::int32_t requests) {
    return TConfig{TPattern::BoundedBuffer, variant, producers, requests, consumers, ring, 0, 0};
}
TConfig Guarded(TVariant variant, std::int32_t clients, std::int32_t requests, std::int32_t servers) {
    return TConfig{TPattern::GuardedSuspension, variant, clients, requests, servers, 1, 0, 0};
}

TEST_F(prove, EachConfigurationGetsTheAnswerKnownByHand) {
    struct TCase {
        const char* Why;
        TConfig Config;
        TFaultKind Expected;  // None: no schedule fails
    };
    const TCase cases[] = {
        {"Worker Thread as designed", Worker(TVariant::AsDesigned, 2, 2, 2, 1), TFaultKind::None},
        {"Guarded Suspension as designed", Guarded(TVariant::AsDesigned, 2, 2, 2), TFaultKind::None},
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
        {"Bounded Buffer as designed", Buffer(TVariant::AsDesigned, 1, 2, 1, 3), TFaultKind::None},
        {"a consumer's Notify wakes a consumer, the producer waits for room", Buffer(TVariant::OneCondition, 1, 2, 1, 3),
         TFaultKind::Stalled},
        {"two consumers woken for one request", Buffer(TVariant::IfNotWhile, 1, 2, 1, 3), TFaultKind::TakenFromEmpty},
        {"a put tells \"not full\", the consumer waits on \"not empty\"", Buffer(TVariant::NotifyWrongCondition, 1, 1, 1, 1),
         TFaultKind::Stalled},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const TProof proof = Prove({c.Config, 0, 0, u" (test)"});
        if (c.Expected == TFaultKind::None) {
            EXPECT_EQ(proof.End, TProofEnd::Complete) << ProofWords(proof);
            EXPECT_GT(proof.States, 0);
            EXPECT_TRUE(ProofWords(proof).starts_with("Search complete: no schedule of this configuration fails (")) << ProofWords(proof);
        } else {
            ASSERT_EQ(proof.End, TProofEnd::Faulted) << ProofWords(proof);
            EXPECT_EQ(proof.Fault.Kind, c.Expected) << proof.Fault.Line;
            EXPECT_TRUE(proof.Shortest);
            // Its choices give the same fault again.
            std::int32_t run = 0;
            EXPECT_EQ(Rerun(c.Config, proof.Choices, u" (test)", run), proof.Fault);
        }
    }
}
// The shortest failures, worked out by hand: with no notify after a take the
// client puts one request, the worker takes it, the client puts a second and
// waits for room (nothing wakes it) while the worker waits for a request;
// with Notify, a worker's take wakes the other worker, not the client. Both
// with no preemption at all. The same options give the same schedule.
TEST_F(prove, TheShortestFailureHasTheFewestPreemptionsThenStepsAndIsTheSameEachTime) {
    const struct {
        TConfig Config;
        std::int32_t Steps, Preemptions;
    } cases[] = {
        {Worker(TVariant::NoNotifyAfterTake, 1, 3, 1, 1), 14, 0},
        {Worker(TVariant::NotifyOne, 1, 3, 2, 1), 21, 0},
    };
    for (const auto& c : cases) {
        const TProof first = Prove({c.Config, 0, 0, u" (test)"});
        ASSERT_EQ(first.End, TProofEnd::Faulted);
        EXPECT_EQ(first.Fault.Kind, TFaultKind::Stalled);
        EXPECT_EQ(first.Steps, c.Steps);
        EXPECT_EQ(first.Preemptions, c.Preemptions);
        EXPECT_EQ(static_cast<std::int32_t>(first.Choices.size()), first.Steps);
        const TProof again = Prove({c.Config, 0, 0, u" (test)"});
        EXPECT_EQ(again.Fault, first.Fault);
        EXPECT_EQ(again.Choices, first.Choices);
        EXPECT_EQ(again.States, first.States);
        EXPECT_EQ(again.Runs, first.Runs);
    }
    EXPECT_EQ(ShortestWords(14, 0), "14 steps, 0 preemptions: every switch happens where a thread blocks");
}

// A budget that runs out proves nothing, and says so; so does a stop.
TEST_F(prove, ABudgetOrAStopThatEndsTheSearchSaysNothingIsProved) {
    const TConfig config = Worker(TVariant::AsDesigned, 2, 2, 2, 1);
    const TProof budget = Prove({config, 10, 0, u" (test)"});
    EXPECT_EQ(budget.End, TProofEnd::Budget);
    EXPECT_EQ(budget.States, 10);
    EXPECT_EQ(ProofWords(budget), "Stopped after 10 states (the budget): nothing is proved");

    std::atomic<bool> stop{false};
    std::int64_t told = 0;
    const TProof stopped = Prove({config, 0, 0, u" (test)", &stop}, [&](const TProofProgress& progress) {
        told = progress.Runs;
        if (progress.Runs == 3) stop = true;
    });
    EXPECT_EQ(stopped.End, TProofEnd::Stopped);
    EXPECT_EQ(stopped.Runs, 3);
    EXPECT_EQ(told, 3);
    EXPECT_TRUE(ProofWords(stopped).ends_with(": nothing is proved")) << ProofWords(stopped);
}

}  // namespace
