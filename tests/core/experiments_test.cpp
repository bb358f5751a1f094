// Experiments: the variants and the stall detector over small configurations
// whose outcome is known by hand, the search finding a known stall, and the
// found schedule run again to the same fault; a search's runs are quiet
// (nothing left in the registry, the history or the log, no main thread
// needed), and what a quiet run recorded is followed by a shown run to the
// same fault. Then the search's chooser on its own (PCT's change points and
// depths, the random pick's range, priorities that follow threads), what a
// replay of an experiment refuses, and how a stall tells its cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "experiments/ConfigOrigin.h"
#include "experiments/Experiment.h"
#include "experiments/Replay.h"
#include "experiments/Search.h"
#include "experiments/ServingWait.h"
#include "gate/Gate.h"
#include "gate/ReplayScope.h"
#include "observe/History.h"
#include "observe/Registry.h"
#include "observe/Snapshot.h"
#include "platform/Synchronize.h"
#include "support/MainLoop.h"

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
TConfig Buffer(TVariant variant, std::int32_t producers, std::int32_t requests, std::int32_t consumers, std::int32_t ring) {
    return TConfig{TPattern::BoundedBuffer, variant, producers, requests, consumers, ring, 0, 0};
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

// Bounded Buffer's variants, as Worker Thread's above. The wrong condition
// after a put has no row that cannot fail: any consumer that finds the ring
// empty before the last put waits on "not empty" for good, and the search
// may always run a consumer first.
TEST_F(experiments, EachBoundedBufferVariantFaultsAsWorkedOutByHandOrNeverDoes) {
    struct TCase {
        const char* Why;
        TConfig Config;
        TFaultKind Expected;  // None: it cannot fail
    };
    const TCase cases[] = {
        {"two conditions: each Notify wakes the other side", Buffer(TVariant::AsDesigned, 1, 3, 2, 1), TFaultKind::None},
        {"two conditions, both sides crowded", Buffer(TVariant::AsDesigned, 2, 3, 2, 1), TFaultKind::None},
        {"a consumer wakes a consumer, the producer waits for room", Buffer(TVariant::OneCondition, 1, 3, 2, 1),
         TFaultKind::Stalled},
        {"one producer, one consumer: Notify always wakes the other side", Buffer(TVariant::OneCondition, 1, 3, 1, 1),
         TFaultKind::None},
        {"a woken consumer goes past its if after another took the request", Buffer(TVariant::IfNotWhile, 1, 3, 2, 1),
         TFaultKind::TakenFromEmpty},
        {"a woken producer goes past its if after another filled the slot", Buffer(TVariant::IfNotWhile, 2, 2, 1, 1),
         TFaultKind::PutIntoFull},
        {"one of each: nobody of the woken thread's side can get there first", Buffer(TVariant::IfNotWhile, 1, 3, 1, 1),
         TFaultKind::None},
        {"a consumer waiting on not empty is never woken", Buffer(TVariant::NotifyWrongCondition, 1, 1, 1, 1),
         TFaultKind::Stalled},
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

TEST_F(experiments, ABoundedBufferStallNamesTheConditionsAndItsCause) {
    struct TCase {
        TConfig Config;
        const char* Starts;  // the stall's first words
        const char* Cause;   // its last sentence
    } cases[] = {
        {Buffer(TVariant::OneCondition, 1, 3, 2, 1), "Stalled: A waits for room on \"not full or not empty\" (ring ",
         " Threads waiting for room and for a request share \"not full or not empty\", so a Notify can wake one that "
         "cannot go on."},
        {Buffer(TVariant::NotifyWrongCondition, 1, 1, 1, 1), "Stalled: Consumer-0 waits for a request on \"not empty\" (ring 1/1)",
         ", where Consumer-0 does not wait; Consumer-0 waits for a request that is "
         "there."},
    };
    for (const auto& c : cases) {
        const TSearchResult found = Search({c.Config, 3, 2000, u" (test)"});
        ASSERT_TRUE(found.Found);
        ASSERT_EQ(found.Fault.Kind, TFaultKind::Stalled);
        EXPECT_TRUE(found.Fault.Line.starts_with(c.Starts)) << found.Fault.Line;
        EXPECT_TRUE(found.Fault.Line.ends_with(c.Cause)) << found.Fault.Line;
        // Its choices give it again, on the conditions too.
        std::int32_t run = 0;
        EXPECT_EQ(Rerun(c.Config, found.Choices, u" (again)", run), found.Fault);
    }
}

TEST_F(experiments, TheSearchFindsTheNotifyOneStallFromAnySeedAndItsChoicesGiveItAgain) {
    const TConfig config = Worker(TVariant::NotifyOne, 1, 3, 2, 1);
    for (std::uint64_t seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        const TSearchResult found = Search({config, seed, 2000, u" (test)"});
        ASSERT_TRUE(found.Found);
        ASSERT_EQ(found.Fault.Kind, TFaultKind::Stalled);
        // A waits for room with both workers waiting, and a worker's Notify
        // woke the other worker in its place (which of them, the schedule decides).
        EXPECT_TRUE(found.Fault.Line.starts_with("Stalled: A waits for room (ring 0/1); ")) << found.Fault.Line;
        EXPECT_NE(found.Fault.Line.find(" wait for a request; Worker-"), std::string::npos) << found.Fault.Line;
        EXPECT_TRUE(found.Fault.Line.ends_with(", which waited again, not A; A waits for room it now has.")) << found.Fault.Line;
        EXPECT_FALSE(found.Recorded.Calls.empty());
        EXPECT_EQ(found.Strategy, StrategyOf(DepthOf(found.Schedule)));
        // Shrunk, whichever seed found it, to the shortest the complete search knows.
        EXPECT_TRUE(found.Shrunk);
        EXPECT_EQ(found.Steps, 21);
        EXPECT_EQ(found.Preemptions, 0);

        std::int32_t run = 0;
        uObservation::TScheduleData again;
        const TFault fault = Rerun(config, found.Choices, u" (again)", run, &again);
        EXPECT_EQ(fault, found.Fault);
        EXPECT_EQ(again, found.Recorded);  // the same calls, in the same order, to the same step
    }
}

// Each thread's monitor calls (what decides the object's state and whom each
// notify wakes; a line or a pause of another thread is ordered against them
// by nothing, so a follower may make it before or after the fault).
std::vector<std::vector<uObservation::TCallEntry>> MonitorCalls(const uObservation::TScheduleData& data) {
    std::vector<std::vector<uObservation::TCallEntry>> calls(data.Calls.size());
    for (std::size_t t = 0; t < data.Calls.size(); ++t)
        for (const auto& call : data.Calls[t])
            if (uObservation::IsMonitorCall(call.Call)) calls[t].push_back(call);
    return calls;
}

// Each thread's calls in `recorded` begin `longer`'s.
::testing::AssertionResult BeginsWith(const uObservation::TScheduleData& longer, const uObservation::TScheduleData& recorded) {
    if (longer.Threads != recorded.Threads) return ::testing::AssertionFailure() << "other threads";
    for (std::size_t t = 0; t < recorded.Calls.size(); ++t) {
        const auto& a = longer.Calls[t];
        const auto& b = recorded.Calls[t];
        if (a.size() < b.size() || !std::equal(b.begin(), b.end(), a.begin()))
            return ::testing::AssertionFailure() << "thread " << t << " made " << a.size() << " calls, recorded " << b.size()
                                                 << ", or others";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(experiments, TheSameSeedMakesTheSameSearch) {
    // The choices of a run over must not depend on how its ending threads raced
    // (each schedule's PCT draws depend on the calls of those before).
    const struct {
        TConfig Config;
        std::uint64_t Seed;
    } cases[] = {{Worker(TVariant::NotifyOne, 1, 3, 2, 1), 15}, {Worker(TVariant::IfNotWhile, 2, 2, 1, 1), 4},
                 {Guarded(TVariant::IfNotWhile, 1, 2, 2), 8}};
    for (const auto& c : cases) {
        const TSearchResult first = Search({c.Config, c.Seed, 2000, u" (test)"});
        ASSERT_TRUE(first.Found);
        for (int again = 0; again < 3; ++again) {
            const TSearchResult next = Search({c.Config, c.Seed, 2000, u" (test)"});
            EXPECT_EQ(next.Tried, first.Tried);
            EXPECT_EQ(next.Calls, first.Calls);
            EXPECT_EQ(next.Choices, first.Choices);
            EXPECT_EQ(next.Fault, first.Fault);
            EXPECT_EQ(next.Recorded, first.Recorded);
        }
    }
}

TEST_F(experiments, AQuietSearchLeavesNothingBehindAndNeedsNoMainThread) {
    // Shown runs made before this test (another test's) have folded first.
    ASSERT_TRUE(RavelinTest::ServeUntil(
        [] {
            for (const auto& run : uObservation::Snapshot().Runs)
                if (!run.Ended) return false;
            return true;
        },
        std::chrono::seconds(10)));
    RavelinTest::TLogRecorder log;
    Platform::SetWakeMainThread(nullptr);  // nobody serves: a line sent to the main thread would wait for ever
    const auto before = uObservation::TRegistry::Process().Counts();
    const std::size_t shown = uObservation::Snapshot().Runs.size();
    const std::uint64_t written = uObservation::THistory::Process().Written();

    // One search that faults after some schedules, one that never does, each
    // from a thread of its own while this one serves nothing.
    const struct {
        TConfig Config;
        std::int32_t Schedules;
    } searches[] = {{Worker(TVariant::IfNotWhile, 2, 2, 1, 1), 300}, {Worker(TVariant::AsDesigned, 2, 3, 2, 2), 300}};
    std::vector<TSearchResult> results;
    for (const auto& s : searches) {
        auto done = std::async(std::launch::async, [&] { return Search({s.Config, 5, s.Schedules, u" (quiet)"}); });
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the search waited for the main thread";
            RavelinTest::ServeUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    std::chrono::seconds(60));
        }
        results.push_back(done.get());
    }
    EXPECT_TRUE(results[0].Found);
    EXPECT_EQ(results[0].Fault.Kind, TFaultKind::PutIntoFull);
    EXPECT_FALSE(results[1].Found);
    EXPECT_EQ(results[1].Tried, 300);

    const auto after = uObservation::TRegistry::Process().Counts();
    EXPECT_EQ(after.QuietRuns, 0u);
    EXPECT_EQ(after.Runs, before.Runs);
    EXPECT_EQ(after.Records, before.Records);  // every thread's record let go of: flat over any number of schedules
    EXPECT_EQ(uObservation::Snapshot().Runs.size(), shown);
    EXPECT_EQ(uObservation::THistory::Process().Written(), written);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Platform::PendingSynchronizeCount(), 0u);
}

TEST_F(experiments, AStallAtRealPaceIsReportedAndTheRunEnded) {
    // No notify after a put, one server: once the server waits on the empty
    // queue, no put wakes it. The client's first line waits for this thread,
    // which serves nothing until the server is seen waiting: so the server
    // waits before any put, and the run must stall with all three requests left.
    const TConfig config{TPattern::GuardedSuspension, TVariant::NoNotifyAfterPut, 1, 3, 1, 1, 5, 5};
    TExperiment run(config, u" (real pace)");
    const auto serverWaits = [&] {
        for (const uObservation::TRunView& view : uObservation::Snapshot().Runs)
            if (view.Number == run.Run())
                for (const uObservation::TThreadView& thread : view.Threads)
                    if (thread.Name == u"Server-0") return thread.State == uObservation::TState::Waiting;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!serverWaits() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(serverWaits());

    const TOutcome outcome = run.Finish(std::chrono::seconds(30));
    EXPECT_TRUE(outcome.Ended);
    EXPECT_EQ(outcome.Fault.Kind, TFaultKind::Stalled);
    EXPECT_TRUE(outcome.Fault.Line.starts_with("Stalled: Server-0 waits for a request (queue 3)")) << outcome.Fault.Line;
    EXPECT_EQ(run.State().Live(), 0);
}

TEST_F(experiments, AQuietSearchGoesOnWhileTheLearnerHasPausedTime) {
    const TConfig config = Worker(TVariant::NotifyOne, 1, 3, 2, 1);
    const TSearchResult free = Search({config, 15, 2000, u" (test)"});
    uObservation::TGate::Process().SetPaused(true);
    const TSearchResult paused = Search({config, 15, 2000, u" (test)"});
    // Nothing of the search was the learner's to step.
    EXPECT_FALSE(uObservation::TGate::Process().StepInto(0).Moved());
    uObservation::TGate::Process().SetPaused(false);
    ASSERT_TRUE(paused.Found);
    EXPECT_EQ(paused.Tried, free.Tried);
    EXPECT_EQ(paused.Choices, free.Choices);
    EXPECT_EQ(paused.Recorded, free.Recorded);
}

TEST_F(experiments, AShownRunThatFollowsAQuietRunsScheduleMeetsTheSameFaultAtTheSameStep) {
    const struct {
        const char* Why;
        TConfig Config;
        TFaultKind Kind;
    } cases[] = {
        {"stall", Worker(TVariant::NotifyOne, 1, 3, 2, 1), TFaultKind::Stalled},
        {"taken from empty", Worker(TVariant::IfNotWhile, 1, 3, 2, 1), TFaultKind::TakenFromEmpty},
        {"put into full", Worker(TVariant::IfNotWhile, 2, 2, 1, 1), TFaultKind::PutIntoFull},
        {"taken from an empty queue", Guarded(TVariant::IfNotWhile, 1, 2, 2), TFaultKind::TakenFromEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const TSearchResult found = Search({c.Config, 3, 2000, u" (test)"});
        ASSERT_TRUE(found.Found);
        ASSERT_EQ(found.Fault.Kind, c.Kind);
        ASSERT_FALSE(found.Recorded.Calls.empty());
        ASSERT_EQ(uObservation::Problem(found.Recorded, static_cast<std::size_t>(ThreadsOf(c.Config))), "");

        // Followed call for call, held once every thread has made its
        // recorded calls: nothing moves past the step the fault came at.
        std::vector<std::uint32_t> limit;
        for (const auto& calls : found.Recorded.Calls) limit.push_back(static_cast<std::uint32_t>(calls.size()));
        TOutcome outcome;
        {
            // Started again as every replay is: from what it is, the schedule and the limit.
            uObservation::TOrigin origin = uExperiments::OriginOf(c.Config, u" (followed)");
            origin.ReplayOf = u"the search's run";
            std::string problem;
            uReplay::TReplayed replay = uReplay::Replay(origin, found.Recorded, limit, problem);
            ASSERT_NE(replay.Experiment, nullptr) << problem;
            outcome = replay.Experiment->Finish();
        }
        EXPECT_EQ(outcome.Fault, found.Fault);
        if (c.Kind == TFaultKind::Stalled) {
            // Every recorded call made, and then nothing moved.
            uObservation::TScheduleData made;
            Platform::String title;
            ASSERT_TRUE(uObservation::TRegistry::Process().ScheduleOf(outcome.Run, made, title));
            EXPECT_TRUE(BeginsWith(made, found.Recorded));
        } else {
            // Caught at the same monitor call, after the same ones.
            EXPECT_EQ(MonitorCalls(outcome.AtFault), MonitorCalls(found.Recorded));
        }
    }
}

using uObservation::TGate;

// PCT as documented: depth d draws d - 1 change points, within the run's
// steps; the search's depths are 0 (random) for odd schedules and 2, 3, 4 in
// turn for even ones, and its words name the depth of the schedule.
TEST(search_picker, ASchedulesDepthGivesItsChangePointsAndItsWords) {
    for (const std::int32_t depth : {0, 1, 2, 3, 4, 7}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const TPicker picker(seed, 3, depth, 40);
            ASSERT_EQ(picker.ChangePoints().size(), static_cast<std::size_t>(std::max(depth - 1, 0))) << "depth " << depth;
            for (const std::int32_t at : picker.ChangePoints()) {
                EXPECT_GE(at, 1);
                EXPECT_LE(at, 40);
            }
        }
    }
    const std::int32_t depths[] = {0, 3, 0, 4, 0, 2, 0, 3, 0, 4, 0, 2};
    for (std::int32_t schedule = 1; schedule <= 12; ++schedule)
        EXPECT_EQ(DepthOf(schedule), depths[schedule - 1]) << "schedule " << schedule;
    EXPECT_EQ(StrategyOf(0), "random");
    EXPECT_EQ(StrategyOf(2), "PCT, depth 2");
    EXPECT_EQ(StrategyOf(4), "PCT, depth 4");
}

// The random pick reaches every candidate and none past the last.
TEST(search_picker, ARandomPickReachesEveryCandidateAndNoneBeyond) {
    for (const std::size_t count : {1u, 2u, 3u, 5u}) {
        std::vector<TGate::TCandidate> candidates;  // threads 0, 2, 4, ...
        for (std::size_t i = 0; i < count; ++i) candidates.push_back({static_cast<std::uint32_t>(2 * i), uObservation::TCall::Log});
        TPicker picker(99, 10, 0, 40);
        std::vector<int> picked(count, 0);
        for (int i = 0; i < 400; ++i) {
            const std::size_t pick = picker.Pick(candidates);
            ASSERT_LT(pick, count);
            ++picked[pick];
        }
        for (std::size_t i = 0; i < count; ++i) EXPECT_GT(picked[i], 0) << "candidate " << i << " of " << count;
        EXPECT_EQ(picker.Choices.size(), 400u);
    }
}

// PCT's priorities belong to threads, not to places among the candidates:
// without change points the same thread wins whichever others can move too.
TEST(search_picker, PctPrioritiesFollowTheThreadNotItsPlace) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        TPicker picker(seed, 4, 1, 40);  // depth 1: no change point
        // The priority order, read off by taking the winner away each time.
        std::vector<std::uint32_t> order, left = {0, 1, 2, 3};
        while (!left.empty()) {
            std::vector<TGate::TCandidate> candidates;
            for (const std::uint32_t index : left) candidates.push_back({index, uObservation::TCall::Enter});
            const std::size_t pick = picker.Pick(candidates);
            order.push_back(left[pick]);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        // Every set of threads: the one ranked first among them.
        for (unsigned set = 1; set < 16; ++set) {
            std::vector<TGate::TCandidate> candidates;
            for (std::uint32_t t = 0; t < 4; ++t)
                if (set & (1u << t)) candidates.push_back({t, uObservation::TCall::Enter});
            const std::uint32_t expected = *std::find_if(order.begin(), order.end(), [&](std::uint32_t t) { return (set & (1u << t)) != 0; });
            EXPECT_EQ(candidates[picker.Pick(candidates)].Index, expected) << "seed " << seed << ", threads " << set;
        }
    }
}

// A replay of an experiment checks the schedule against the run its
// configuration makes: the other pattern is refused even with as many
// threads, and so is a schedule with more or fewer threads than the run has.
TEST(experiment_replay, AScheduleOfAnotherPatternOrOtherThreadsIsRefused) {
    const TConfig worker = Worker(TVariant::AsDesigned, 1, 3, 1, 1);  // Worker-0 and A
    const auto schedule = [](const char16_t* kind, std::size_t threads) {
        uObservation::TScheduleData data;
        data.Kind = kind;
        for (std::size_t t = 0; t < threads; ++t) data.Threads.push_back(u"T" + Platform::IntToStr(static_cast<std::int64_t>(t)));
        data.Calls.resize(threads);
        return data;
    };
    ASSERT_EQ(ThreadsOf(worker), 2);
    const struct {
        uObservation::TScheduleData Schedule;
        const char* Problem;
    } cases[] = {
        {schedule(u"Worker Thread", 2), ""},
        {schedule(u"Guarded Suspension", 2), "it is a schedule of another pattern"},
        {schedule(u"Worker Thread", 3), "the run has 2 threads, the schedule names 3"},
        {schedule(u"Worker Thread", 1), "the run has 2 threads, the schedule names 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(uReplay::ReplayProblem(worker, c.Schedule), c.Problem) << Platform::ToUtf8(c.Schedule.Kind);
}

// A stall told by its cause, from the run's state alone: the last change
// that left a waiter's need met and notified nobody, or whose Notify woke
// another; where no change explains it (every woken thread waited again
// after a NotifyAll), the last notify, "which waited again" only when every
// thread it woke waits again.
TEST(run_state, AStallNamesTheChangeThatToldTheWaiterNothing) {
    Platform::TThread& ended = *Platform::TThread::CurrentThread();  // stands for a thread that went on
    const auto takeAndEnd = [&](TRunState& state, const String& name, const String& label) {
        state.Took(name, label, 60);
        ASSERT_TRUE(state.Begin(ended));
        state.Finish(ended);
    };
    const struct {
        const char* Why;
        std::function<void(TRunState&)> Run;  // C and the workers W1, W2; a ring of one; C puts 3
        std::uint32_t Cause;
        const char* Ending;
    } cases[] = {
        {"both woken wait again: no change explains it",
         [](TRunState& s) {
             s.Waits(u"W1", TWaitsFor::Request, 55);
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Put(u"C", u"C No.0", 39);
             s.Notifies(u"C", true, 40);
             s.Waits(u"W1", TWaitsFor::Request, 55);
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Waits(u"C", TWaitsFor::Room, 38);
         },
         0, "; the last notify, C's NotifyAll at line 40, woke W1, W2, which all waited again."},
        {"one woken took and ended, the next put notified nobody",
         [&](TRunState& s) {
             s.Waits(u"W1", TWaitsFor::Request, 55);
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Put(u"C", u"C No.0", 39);
             s.Notifies(u"C", true, 40);
             takeAndEnd(s, u"W1", u"C No.0");
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Put(u"C", u"C No.1", 39);
             s.Waits(u"C", TWaitsFor::Room, 38);
         },
         39, "; C put C No.1 at line 39 and notified nobody; W2 waits for a request that is there."},
        {"a take's Notify woke a worker in place of the client",
         [](TRunState& s) {
             s.Waits(u"W1", TWaitsFor::Request, 55);
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Put(u"C", u"C No.0", 39);
             s.Notifies(u"C", false, 40);  // wakes W1
             s.Waits(u"C", TWaitsFor::Room, 38);
             s.Took(u"W1", u"C No.0", 60);
             s.Notifies(u"W1", false, 61);  // wakes W2, listed before C
             s.Waits(u"W2", TWaitsFor::Request, 55);
             s.Waits(u"W1", TWaitsFor::Request, 55);
         },
         61, "; W1's Notify at line 61, after it took C No.0, woke W2, which waited again, not C; C waits for room it now has."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TRunState state(u"ring", 1, 3, 3);
        c.Run(state);
        const TFault fault = state.Look();
        ASSERT_EQ(fault.Kind, TFaultKind::Stalled);
        EXPECT_TRUE(fault.Line.ends_with(c.Ending)) << fault.Line;
        EXPECT_EQ(fault.Cause, c.Cause);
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
        {Buffer(TVariant::AsDesigned, 9, 3, 2, 1), "producers must be 1 to 8, not 9"},
        {Buffer(TVariant::AsDesigned, 1, 3, 9, 1), "consumers must be 1 to 8, not 9"},
        {Buffer(TVariant::AsDesigned, 1, 3, 2, 9), "ring must be 1 to 8, not 9"},
        {Buffer(TVariant::NotifyOne, 1, 3, 2, 1),
         "notify-one is no Bounded Buffer variant; Bounded Buffer has as-designed, if-not-while, one-condition, "
         "notify-wrong-condition"},
        {Worker(TVariant::OneCondition, 1, 3, 2, 1),
         "one-condition is no Worker Thread variant; Worker Thread has as-designed, notify-one, if-not-while, "
         "no-notify-after-take"},
    };
    for (const auto& c : cases) EXPECT_EQ(Problem(c.Config), c.Problem);
}

}  // namespace
