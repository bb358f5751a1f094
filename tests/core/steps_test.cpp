// Steps and replays: while time is paused every scenario thread holds before
// its next call; a step into moves one thread by one call (the selected one
// when it can move, otherwise the one held longest), a step over leaves every
// thread in a pause, blocked or ended; every run records its schedule, and a
// replay of it gives the original's lines in the same order, whatever the
// speed (one of other threads than its run is refused); a replay to a step
// holds just after it, and a different choice there forks the run; one its
// run cannot follow stops where it cannot and ends its threads; a selected
// thread that cannot move moves nothing and says why; a chooser's candidates
// come in thread order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gate/Gate.h"
#include "gate/ReplayScope.h"
#include "observe/Registry.h"
#include "observe/Snapshot.h"
#include "platform/Strings.h"
#include "present/StepWords.h"
#include "experiments/Replay.h"
#include "present/ReplayWords.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "threads/uRunClock.h"
#include "threads/uSteps.h"

namespace {

using Platform::String;
using RavelinTest::ServeUntil;
using RavelinTest::TLogRecorder;
using uObservation::TCall;
using uObservation::TGate;
using uObservation::TStep;

using steps = RavelinTest::TThreadTest;

TGate& Gate() { return TGate::Process(); }
uRunClock::TRunClock& Clock() { return uRunClock::TRunClock::Process(); }

// Serves deliveries until nothing moves at the gate.
void Settle() { ASSERT_TRUE(ServeUntil([] { return Gate().Quiet(); })); }

// One step into (by `selected`, or the gate's choice): serves deliveries until
// it has been told and everything it set moving has settled. The step told.
TStep StepInto(std::uint32_t selected = 0) {
    const std::uint64_t before = Gate().LastStep();
    // A selected thread that cannot move moves nothing (and says why): no step to wait for.
    if (uSteps::StepInto(selected).Kind != uObservation::TStepInto::TKind::Moves) return TStep{};
    EXPECT_TRUE(ServeUntil([&] { return Gate().LastStep() > before && Gate().Quiet(); }));
    const std::vector<TStep> told = Gate().StepsAfter(before);
    EXPECT_EQ(told.size(), 1u);
    return told.empty() ? TStep{} : told.back();
}

uObservation::TScheduleData ScheduleOf(std::int32_t run) {
    uObservation::TScheduleData data;
    String title;
    EXPECT_TRUE(uObservation::TRegistry::Process().ScheduleOf(run, data, title));
    return data;
}

std::int32_t NewestRun() { return uObservation::Snapshot().Runs.back().Number; }

// The lines of `log` from index `from` on.
std::vector<String> From(const TLogRecorder& log, std::size_t from) {
    return {log.Lines().begin() + static_cast<std::ptrdiff_t>(from), log.Lines().end()};
}

// Parked: every worker waits in the channel, every client has ended.
bool WorkerRunOver(std::int32_t run) {
    for (const auto& view : uObservation::Snapshot().Runs)
        if (view.Number == run) {
            if (view.Ended) return true;
            for (const auto& thread : view.Threads)
                if (thread.State != uObservation::TState::Waiting && thread.State != uObservation::TState::Ended) return false;
            return view.Object.Requests.empty();
        }
    return false;
}

constexpr std::size_t kWorkerLines = 2 * uWorkerThread::kClients * uWorkerThread::kRequestsPerClient;

TEST_F(steps, WhilePausedEveryKindOfCallHoldsItsThreadBeforeIt) {
    TLogRecorder log;
    Clock().Pause();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    Settle();
    EXPECT_EQ(log.Count(), 0u) << "no thread may log before a step lets it";

    // Step into until every kind of call the run makes (all but Notify) has
    // been made: each step is one call of one thread, and sends at most one line.
    const std::set<TCall> kinds = {TCall::Enter, TCall::Exit,      TCall::Wait,  TCall::Reenter,
                                   TCall::NotifyAll, TCall::Pause, TCall::Log};
    std::set<TCall> seen;
    const std::int32_t run = NewestRun();
    std::vector<std::uint32_t> counts(ScheduleOf(run).Threads.size(), 0);
    for (int i = 0; i < 400 && seen != kinds; ++i) {
        const std::size_t lines = log.Count();
        const TStep step = StepInto();
        seen.insert(step.Call);
        EXPECT_LE(log.Count(), lines + 1);
        EXPECT_EQ(log.Count(), lines + (step.Call == TCall::Log ? 1u : 0u));
        // Exactly one thread made exactly one call.
        ASSERT_EQ(step.CountsAfter.size(), counts.size());
        int moved = 0;
        for (std::size_t t = 0; t < counts.size(); ++t) {
            EXPECT_EQ(step.CountsAfter[t], counts[t] + (t == step.Index ? 1u : 0u)) << "thread " << t << " at step " << i;
            moved += step.CountsAfter[t] != counts[t];
        }
        EXPECT_EQ(moved, 1);
        counts = step.CountsAfter;
    }
    EXPECT_EQ(seen, kinds);
    Clock().Resume();
}

TEST_F(steps, StepIntoMovesTheSelectedThreadWhenItCanAndOtherwiseTheOneHeldLongest) {
    TLogRecorder log;
    Clock().Pause();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    Settle();
    // Workers 0-4, then A, B, C: the workers held at their entry, the clients at their first line.
    const std::vector<std::uint32_t> ids = Gate().Participants(NewestRun());
    ASSERT_EQ(ids.size(), 8u);
    const std::uint32_t worker0 = ids[0], c = ids[7];

    // C is chosen while it can move: its line, then its entry.
    EXPECT_EQ(StepInto(c).Call, TCall::Log);
    EXPECT_EQ(StepInto(c).Call, TCall::Enter);
    EXPECT_EQ(StepInto(c).Call, TCall::NotifyAll);  // it put its request, and woke nobody
    const TStep left = StepInto(c);
    EXPECT_EQ(left.Call, TCall::Exit);
    EXPECT_EQ(left.ObjectKind, u"channel") << "the object of the call made, not of the one it is held before next";
    // Worker-0 enters and takes C's request; it holds the channel, held before its NotifyAll.
    const TStep entered = StepInto(worker0);
    EXPECT_EQ(entered.Call, TCall::Enter);
    EXPECT_EQ(entered.Took, u"C No.0");
    // C begins its pause; selected again while in it, the pause ends at once
    // and C makes its next call, its line; then it cannot enter the held
    // channel, and the thread held longest that can move goes instead.
    const TStep line = StepInto(c);
    EXPECT_EQ(line.ThreadId, c);
    EXPECT_EQ(line.Call, TCall::Pause);
    const TStep after = StepInto(c);
    EXPECT_EQ(after.ThreadId, c);
    EXPECT_EQ(after.Call, TCall::Log);
    Clock().Resume();
}

// A selected thread that cannot move moves nothing (no other in its place),
// and the step says why: waiting in Wait, entering a monitor another holds.
// The refusal changes nothing, so no step is told after it.
TEST_F(steps, StepIntoASelectedThreadThatCannotMoveMovesNothingAndSaysWhy) {
    TLogRecorder log;
    Clock().Pause();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    Settle();
    const std::vector<std::uint32_t> ids = Gate().Participants(NewestRun());
    ASSERT_EQ(ids.size(), 8u);
    const std::uint32_t worker0 = ids[0], worker1 = ids[1], worker2 = ids[2];
    EXPECT_EQ(StepInto(worker0).Call, TCall::Enter);
    EXPECT_EQ(StepInto(worker0).Call, TCall::Wait);  // the channel is empty
    EXPECT_EQ(StepInto(worker1).Call, TCall::Enter);  // Worker-0 let it go as it waited

    using TKind = uObservation::TStepInto::TKind;
    const struct {
        std::uint32_t Selected;
        TKind Kind;
        const char* Words;
    } cases[] = {
        {worker0, TKind::Waiting, "Nothing moved: Worker-0 waits (Wait at uWorkerThread.cpp:"},
        {worker2, TKind::Entering,
         "Nothing moved: Worker-2 cannot enter channel while Worker-1 holds it; Worker-2 moves once Worker-1 leaves it."},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = Gate().LastStep();
        const uObservation::TStepInto refused = uSteps::StepInto(c.Selected);
        EXPECT_EQ(refused.Kind, c.Kind);
        EXPECT_EQ(refused.ThreadId, c.Selected);
        EXPECT_TRUE(uStepWords::StepIntoWords(refused).starts_with(Platform::FromUtf8(c.Words)))
            << Platform::ToUtf8(uStepWords::StepIntoWords(refused));
        EXPECT_FALSE(Gate().Stepping());
        EXPECT_EQ(Gate().LastStep(), before);
    }
    Clock().Resume();
}

// With no thread selected, a step into moves the thread held longest: of A
// (held before its line) and B (before its entry), A is stepped first, so B
// has waited longer when nothing is selected.
TEST_F(steps, StepIntoWithNoThreadSelectedMovesTheThreadHeldLongest) {
    TLogRecorder log;
    // Runs before this one (in this process) have come to rest: none of their
    // threads is held longer than A and B.
    ASSERT_TRUE(ServeUntil(
        [] {
            for (const auto& view : uObservation::Snapshot().Runs)
                for (const auto& thread : view.Threads)
                    if (thread.State != uObservation::TState::Waiting && thread.State != uObservation::TState::Ended)
                        return false;
            return true;
        },
        std::chrono::seconds(10)));
    Clock().Pause();
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    uGuardedSuspension::Start(queue);
    Settle();
    const std::vector<std::uint32_t> ids = Gate().Participants(NewestRun());
    ASSERT_EQ(ids.size(), 2u);
    const std::uint32_t a = ids[0], b = ids[1];
    const TStep line = StepInto(a);
    EXPECT_EQ(line.ThreadId, a);
    EXPECT_EQ(line.Call, TCall::Log);
    const std::uint64_t before = Gate().LastStep();
    const uObservation::TStepInto named = uSteps::StepInto(0);
    ASSERT_TRUE(ServeUntil([&] { return Gate().LastStep() > before && Gate().Quiet(); }));
    const std::vector<TStep> told = Gate().StepsAfter(before);
    ASSERT_EQ(told.size(), 1u);
    const TStep& chosen = told.back();
    EXPECT_EQ(chosen.ThreadId, b) << "A, held again just now, could move too";
    EXPECT_EQ(chosen.Call, TCall::Enter);
    // The thread the gate chose is named before it moves.
    EXPECT_TRUE(named.Moved() && named.Chosen);
    EXPECT_EQ(named.ThreadId, b);
    EXPECT_EQ(uStepWords::StepIntoWords(named), u"Nothing selected: " + chosen.Thread + u" moves, held longest of those that can.");
    Clock().Resume();
}

TEST_F(steps, StepOverLeavesEveryThreadInAPauseBlockedOrEnded) {
    TLogRecorder log;
    Clock().Pause();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    Settle();
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t before = Gate().LastStep();
        uSteps::StepOver();
        ASSERT_TRUE(ServeUntil([&] { return Gate().LastStep() > before && Gate().Quiet() && !Gate().Stepping(); }));
        for (const auto& view : uObservation::Snapshot().Runs)
            for (const auto& thread : view.Threads) {
                using uObservation::TState;
                EXPECT_TRUE(thread.State == TState::Sleeping || thread.State == TState::Waiting ||
                            thread.State == TState::Ended)
                    << Platform::ToUtf8(thread.Name) << " is " << static_cast<int>(thread.State) << " after step over " << i;
            }
    }
    Clock().Resume();
}

// A run at real pace, then its replay: the same lines in the same order.
void ExpectReplayGivesTheSameLines(int speed) {
    TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    const std::int32_t original = NewestRun();
    ASSERT_TRUE(ServeUntil([&] { return log.Count() == kWorkerLines && WorkerRunOver(original); }));
    const std::vector<String> lines = log.Lines();

    Clock().SetSpeed(speed);
    std::string problem;
    ASSERT_NE(uReplay::Replay(original, {}, problem).Run, 0) << problem;
    const std::int32_t replay = NewestRun();
    EXPECT_EQ(uObservation::Snapshot().Runs.back().Title,
              u"Worker Thread " + Platform::IntToStr(replay) + u" (replay of " + Platform::IntToStr(original) + u")");
    const bool over = ServeUntil([&] { return log.Count() == 2 * kWorkerLines && WorkerRunOver(replay); }, std::chrono::seconds(10));
    if (!over) {
        fprintf(stderr, "lines %zu\n", log.Count());
        for (const auto& t : uObservation::Snapshot().Runs.back().Threads) fprintf(stderr, "%s %d place %d\n", Platform::ToUtf8(t.Name).c_str(), (int)t.State, (int)t.Place.Line);
        for (auto id : Gate().Participants(replay)) fprintf(stderr, "id %u standing %d\n", id, (int)Gate().StandingOf(id));
        auto d = ScheduleOf(replay);
        for (auto& c : d.Calls) fprintf(stderr, "calls %zu\n", c.size());
        auto o = ScheduleOf(original);
        for (auto& c : o.Calls) fprintf(stderr, "orig calls %zu\n", c.size());
    }
    ASSERT_TRUE(over);
    EXPECT_EQ(From(log, kWorkerLines), lines);
    Clock().SetSpeed(0);
}

TEST_F(steps, AReplayGivesTheOriginalsLinesInOrder) { ExpectReplayGivesTheSameLines(0); }
TEST_F(steps, AReplayAtSixteenTimesGivesTheOriginalsLinesInOrder) { ExpectReplayGivesTheSameLines(4); }

// A schedule is checked against the threads a run of its pattern makes, not
// against its own: more or fewer than that are refused, and nothing starts.
TEST_F(steps, AReplayOfAScheduleWithOtherThreadsThanItsRunIsRefused) {
    const std::size_t runs = uObservation::Snapshot().Runs.size();
    for (const std::size_t threads : {1u, 3u}) {
        uObservation::TScheduleData schedule;
        schedule.Kind = u"Guarded Suspension";
        for (std::size_t t = 0; t < threads; ++t) schedule.Threads.push_back(u"T" + Platform::IntToStr(static_cast<std::int64_t>(t)));
        schedule.Calls.resize(threads);
        uObservation::TOrigin origin = uGuardedSuspension::Origin();
        origin.ReplayOf = u"a file";
        std::string problem;
        EXPECT_EQ(uReplay::Replay(origin, schedule, {}, problem).Run, 0) << threads;
        EXPECT_EQ(problem, "the run has 2 threads, the schedule names " + std::to_string(threads));
    }
    EXPECT_EQ(uObservation::Snapshot().Runs.size(), runs);
}

TEST_F(steps, AReplayToAStepHoldsJustAfterItAndADifferentChoiceForks) {
    TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    const std::int32_t original = NewestRun();
    ASSERT_TRUE(ServeUntil([&] { return log.Count() == kWorkerLines && WorkerRunOver(original); }));
    const uObservation::TScheduleData recorded = ScheduleOf(original);
    const std::vector<std::uint32_t> here = uObservation::CountsAfter(recorded, 99);

    // The replay goes to the 100th call and holds there, whether time runs or
    // stands still when it starts: once every thread has made its calls up to
    // it, and no further.
    auto countsOf = [](const uObservation::TScheduleData& data) {
        std::vector<std::uint32_t> counts;
        for (const auto& calls : data.Calls) counts.push_back(static_cast<std::uint32_t>(calls.size()));
        return counts;
    };
    std::int32_t replay = 0;
    for (const bool paused : {false, true}) {
        if (paused) Clock().Pause();
        std::atomic<bool> reached{false};
        Gate().SetOnReached([&] { reached = true; });
        std::string problem;
        ASSERT_NE(uReplay::Replay(original, here, problem).Run, 0) << problem;
        replay = NewestRun();
        ASSERT_TRUE(ServeUntil([&] { return reached.load() && Gate().Quiet(); })) << (paused ? "paused" : "running");
        Gate().SetOnReached(nullptr);
        Clock().Pause();
        Settle();
        EXPECT_EQ(countsOf(ScheduleOf(replay)), here) << (paused ? "paused" : "running");
        EXPECT_TRUE(Gate().Following(replay));
    }

    // A thread the schedule does not have next, stepped: the run leaves the
    // schedule there, with that thread one call on.
    const std::vector<std::uint32_t> threads = Gate().Participants(replay);
    ASSERT_EQ(threads.size(), here.size());
    bool forked = false;
    // Which threads can move depends on where each was held when the run
    // reached its step, so the threads are tried in turn, pass after pass.
    for (std::size_t press = 0; press < 5 * threads.size() && !forked; ++press) {
        const std::size_t t = press % threads.size();
        const std::vector<std::uint32_t> before = countsOf(ScheduleOf(replay));
        const TStep step = StepInto(threads[t]);
        if (Gate().Following(replay)) {  // it was the schedule's next: followed
            EXPECT_EQ(step.LeavesRecordingAt, 0u);
            continue;
        }
        forked = true;
        EXPECT_EQ(step.ThreadId, threads[t]);
        std::vector<std::uint32_t> expected = before;
        ++expected[t];
        EXPECT_EQ(countsOf(ScheduleOf(replay)), expected);
        // The step says the run left its recording, and where.
        std::uint32_t at = 1;
        for (const std::uint32_t made : before) at += made;
        EXPECT_EQ(step.LeavesRecordingAt, at);
        EXPECT_TRUE(uStepWords::ListLine(step).ends_with(u"; Run " + Platform::IntToStr(replay) +
                                                         u" leaves its recording at step " + Platform::IntToStr(at)))
            << Platform::ToUtf8(uStepWords::ListLine(step));
    }
    EXPECT_TRUE(forked);
    Clock().Resume();
}

// A schedule its run cannot follow (three of a worker's entries changed to
// Waits, which the code never makes there): the replay follows it up to the
// first of them, then stops, says where, and ends every thread of the run,
// whether time runs or stands still (a replay to the end, moving while paused).
TEST_F(steps, AReplayThatCannotFollowItsRecordingStopsThereAndEndsItsThreads) {
    TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    const std::int32_t original = NewestRun();
    ASSERT_TRUE(ServeUntil([&] { return log.Count() == kWorkerLines && WorkerRunOver(original); }));
    uObservation::TScheduleData tampered = ScheduleOf(original);
    const std::uint32_t worker = 1;
    std::vector<std::uint32_t> entries;  // the worker's Enters, by their place among its calls
    for (std::uint32_t i = 0; i < tampered.Calls[worker].size(); ++i)
        if (tampered.Calls[worker][i].Call == TCall::Enter) entries.push_back(i);
    ASSERT_GE(entries.size(), 5u);
    for (std::size_t k = 2; k < 5; ++k) tampered.Calls[worker][entries[k]].Call = TCall::Wait;
    uObservation::TOrigin origin;
    ASSERT_TRUE(uObservation::TRegistry::Process().OriginOf(original, origin));
    origin.ReplayOf = Platform::IntToStr(original);

    for (const bool paused : {false, true}) {
        std::vector<std::uint32_t> limit;  // while paused: to its end, which a replay goes to while time stands still
        if (paused) {
            Clock().Pause();
            for (const auto& calls : tampered.Calls) limit.push_back(static_cast<std::uint32_t>(calls.size()));
        }
        std::uint64_t seen = 0;
        (void)Gate().DeparturesAfter(seen);
        std::string problem;
        const std::int32_t replay = uReplay::Replay(origin, tampered, limit, problem).Run;
        ASSERT_NE(replay, 0) << problem;
        // Every thread ends: the workers too, which a run that follows its
        // schedule to the end leaves parked in the channel.
        ASSERT_TRUE(ServeUntil([&] {
            for (const auto& view : uObservation::Snapshot().Runs)
                if (view.Number == replay) return view.Ended;
            return false;
        })) << (paused ? "paused" : "running");
        EXPECT_FALSE(Gate().Following(replay));
        const std::vector<uObservation::TDeparture> departed = Gate().DeparturesAfter(seen);
        ASSERT_EQ(departed.size(), 1u);
        EXPECT_EQ(departed[0], (uObservation::TDeparture{replay, u"Worker-1", entries[2] + 1, TCall::Wait, TCall::Enter}));
        EXPECT_EQ(uReplayWords::CannotFollow(departed[0]),
                  u"Replay run " + Platform::IntToStr(replay) + u" cannot follow its recording at Worker-1's call " +
                      Platform::IntToStr(entries[2] + 1) + u": it recorded Wait, the code makes Enter. Its threads are ended.");
        // Up to there it followed the recording: the worker made every call before it.
        EXPECT_EQ(ScheduleOf(replay).Calls[worker].size(), entries[2]);
        if (paused) Clock().Resume();
    }
}

// A run ordered by a chooser: one call at a time at real pace, each picked by
// the chooser once nothing of the run moves; the same choices give the same
// run; and once nothing can move (the pool parked) it is told, once.
TEST_F(steps, AChoosersRunIsTheSameForTheSameChoicesAndSaysWhenNothingCanMove) {
    TLogRecorder log;
    std::vector<std::vector<String>> runs;
    std::vector<std::vector<std::uint32_t>> threads;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t from = log.Count();
        std::atomic<int> stuck{0};
        std::vector<std::uint32_t> picked;  // the threads picked, by index
        bool inOrder = true;
        {
            // The last candidate but one, or the only one: far from the
            // order time would give, and the same each time. The candidates
            // come in thread order, so a choice names the same thread in
            // every run.
            uObservation::TReplayScope chosen(
                u" (chosen)",
                [&picked, &inOrder](const std::vector<TGate::TCandidate>& candidates) {
                    for (std::size_t i = 1; i < candidates.size(); ++i)
                        inOrder = inOrder && candidates[i - 1].Index < candidates[i].Index;
                    const std::size_t pick = candidates.size() > 1 ? candidates.size() - 2 : 0;
                    picked.push_back(candidates[pick].Index);
                    return pick;
                },
                [&stuck] { ++stuck; });
            std::shared_ptr<uWorkerThread::TChannel> channel;
            uWorkerThread::Start(channel);
        }
        const std::int32_t run = NewestRun();
        ASSERT_TRUE(ServeUntil([&] { return stuck.load() > 0 && log.Count() == from + kWorkerLines; }));
        EXPECT_EQ(stuck.load(), 1);
        EXPECT_TRUE(WorkerRunOver(run));
        Gate().Release(run);
        EXPECT_FALSE(Gate().Following(run));
        EXPECT_TRUE(inOrder);
        runs.push_back(From(log, from));
        threads.push_back(picked);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(threads[0], threads[1]);
}

}  // namespace
