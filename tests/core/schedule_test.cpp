// Schedules as values: a thread's call log read while it grows, the cut that
// makes a partly read or hostile schedule safe to follow, what a follower
// allows next, and what makes a schedule one a run cannot follow.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gate/Follower.h"
#include "observe/Schedule.h"

namespace {

using uObservation::CutToConsistent;
using uObservation::Linearize;
using uObservation::TCall;
using uObservation::TCallEntry;
using uObservation::TCallLog;
using uObservation::TFollower;
using uObservation::TScheduleData;

// Object 0, with the condition left at its default. Enter, Exit, Wait, Notify and Reenter on one
// object share a single sequence of numbers that starts at 0.
TCallEntry On(TCall call, std::int64_t number) { return {call, 0, number}; }
// Log lines have a sequence of their own, so Log(0) and an Enter numbered 0 can stand in one
// schedule.
TCallEntry Log(std::int64_t number) { return {TCall::Log, 0, number}; }
// A pause carries its length in nanoseconds where the others carry a number, so it waits for no
// other thread's call.
TCallEntry Pause(std::int64_t ns) { return {TCall::Pause, 0, ns}; }

// Gives each list of calls a thread name, T0, T1 and so on, so that both vectors have the same
// length; the size is read before the lists are moved away.
TScheduleData Of(std::vector<std::vector<TCallEntry>> calls) {
    TScheduleData data;
    data.Kind = u"Worker Thread";
    for (std::size_t t = 0; t < calls.size(); ++t) data.Threads.push_back(u"T" + Platform::IntToStr(static_cast<std::int64_t>(t)));
    data.Calls = std::move(calls);
    return data;
}

TEST(call_log, AReaderSeesAPrefixOfWhatTheOwnerAppendsAcrossChunks) {
    TCallLog log;
    constexpr std::int64_t kCalls = 20'000;  // many chunks
    std::atomic<bool> done{false};
    std::thread owner([&] {
        for (std::int64_t i = 0; i < kCalls; ++i) log.Append(Pause(i));
        done = true;
    });
    bool finished = false;
    while (!finished) {
        // Loaded before the read: once it is true every append is over, so the last pass reads a
        // finished log. Loaded after the read, it could end the loop without such a pass.
        finished = done.load();
        const std::vector<TCallEntry> read = log.Read();
        // The owner appends i as entry i, so a lost, repeated or half-written entry shows as a
        // value that differs from its index.
        for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i].Value, static_cast<std::int64_t>(i));
        if (!read.empty()) {
            // Last is asked after Read, so it may be newer than the end of the copy but not older.
            ASSERT_GE(log.Last().Value, read.back().Value);
        }
    }
    owner.join();
    EXPECT_EQ(log.Count(), static_cast<std::uint32_t>(kCalls));
    EXPECT_EQ(log.Last().Value, kCalls - 1);
}

TEST(schedule_cut, KeepsTheLargestPartARunCanHaveMade) {
    struct Case {
        const char* what;
        std::vector<std::vector<TCallEntry>> before, after;
    };
    // The fourth case is a circle: Log 1 needs Log 0, which stands behind Enter 2, which needs
    // Exit 1, which stands behind Log 1. Only Enter 0 comes before the circle, so it alone is
    // kept, though no number is missing from either sequence.
    const std::vector<Case> cases = {
        {"whole: unchanged",
         {{On(TCall::Enter, 0), On(TCall::Exit, 1), Log(0)}, {Log(1), On(TCall::Enter, 2)}},
         {{On(TCall::Enter, 0), On(TCall::Exit, 1), Log(0)}, {Log(1), On(TCall::Enter, 2)}}},
        {"a monitor number missing: its successors go, with all after them in their threads",
         {{On(TCall::Enter, 0), On(TCall::Exit, 2), Pause(5)}, {Log(0)}},
         {{On(TCall::Enter, 0)}, {Log(0)}}},
        {"a log number missing",
         {{Log(1), On(TCall::Enter, 0)}, {Pause(3)}},
         {{}, {Pause(3)}}},
        {"one cut makes another: thread 0's Exit goes, so thread 1's Enter after it does",
         {{On(TCall::Enter, 0), Log(1), On(TCall::Exit, 1)}, {On(TCall::Enter, 2), Log(0)}},
         {{On(TCall::Enter, 0)}, {}}},
        {"a pause of a negative or absurd length",
         {{Pause(-1)}, {Pause(std::int64_t{1} << 62)}},
         {{}, {}}},
        {"a number used twice in one thread",
         {{On(TCall::Enter, 0), On(TCall::Exit, 0)}},
         {{On(TCall::Enter, 0)}}},
    };
    for (const Case& c : cases) {
        TScheduleData data = Of(c.before);
        CutToConsistent(data);
        EXPECT_EQ(data.Calls, c.after) << c.what;
        // What is left can be followed to its end.
        std::size_t calls = 0;
        for (const auto& thread : data.Calls) calls += thread.size();
        // Linearize gives one thread index for each call it places, so a shorter result means that
        // some call waits for a number that never comes.
        EXPECT_EQ(Linearize(data).size(), calls) << c.what;
    }
}

TEST(schedule_follow, AThreadGoesOnlyWhenEveryCallNumberedBeforeItsHasBeenMade) {
    // Thread 1 enters first (0), thread 0 second (2); thread 0's line is the
    // log's first.
    const TScheduleData data = Of({{Log(0), On(TCall::Enter, 2), Pause(7)},
                                   {On(TCall::Enter, 0), On(TCall::Exit, 1)}});
    TFollower follower(data);
    EXPECT_EQ(follower.Check(0, TCall::Log), TFollower::TVerdict::Now);
    // Check moves nothing, only Advance does: after this mismatch thread 0 still stands at its
    // Log.
    EXPECT_EQ(follower.Check(0, TCall::Enter), TFollower::TVerdict::Diverged);
    follower.Advance(0);
    EXPECT_EQ(follower.Check(0, TCall::Enter), TFollower::TVerdict::NotYet) << "thread 1 enters and leaves first";
    EXPECT_EQ(follower.Check(1, TCall::Enter), TFollower::TVerdict::Now);
    // Past Enter 0 and Exit 1, which makes 2 the monitor's next number and frees thread 0's Enter.
    follower.Advance(1);
    follower.Advance(1);
    EXPECT_EQ(follower.Check(1, TCall::Log), TFollower::TVerdict::PastEnd);
    EXPECT_EQ(follower.Check(0, TCall::Enter), TFollower::TVerdict::Now);
    follower.Advance(0);
    // Read while the pause is still thread 0's next call, before the Advance that passes it.
    EXPECT_EQ(follower.PauseNs(0), 7);
    EXPECT_FALSE(follower.Done());
    follower.Advance(0);
    EXPECT_TRUE(follower.Done());
    // Thread 0 logs, thread 1 enters and exits, thread 0 enters and pauses. The order 1, 1, 0, 0,
    // 0 would respect the numbers too, so this also pins which thread goes first when both can.
    EXPECT_EQ(Linearize(data), (std::vector<std::uint32_t>{0, 1, 1, 0, 0}));

    // With a limit, each thread stops there, and the run holds once all have.
    TFollower limited(data, {1, 1});
    // The limit counts calls for each thread. Thread 0 has now made its one call, so its Enter
    // reads as past the end, not as waiting for thread 1.
    limited.Advance(0);
    EXPECT_FALSE(limited.AtLimit());
    EXPECT_EQ(limited.Check(0, TCall::Enter), TFollower::TVerdict::PastEnd);
    limited.Advance(1);
    EXPECT_TRUE(limited.AtLimit());
    // Positions outlive the limit: thread 1 has made Enter 0, so its Exit 1 is next at once.
    limited.DropLimit();
    EXPECT_EQ(limited.Check(1, TCall::Exit), TFollower::TVerdict::Now);
}

TEST(schedule_follow, ACallOnAnotherConditionLeavesTheSchedule) {
    // The fourth field is the condition: the wait is on 1, the notify on 2. Left out, as in the
    // second Check below, it means the object's own wait set, which matches neither.
    const TScheduleData data = Of({{TCallEntry{TCall::Wait, 0, 0, 1}, TCallEntry{TCall::Reenter, 0, 2}},
                                   {TCallEntry{TCall::Notify, 0, 1, 2}}});
    TFollower follower(data);
    EXPECT_EQ(follower.Check(0, TCall::Wait, 2), TFollower::TVerdict::Diverged);
    EXPECT_EQ(follower.Check(0, TCall::Wait), TFollower::TVerdict::Diverged) << "the object's own wait set";
    EXPECT_EQ(follower.Check(0, TCall::Wait, 1), TFollower::TVerdict::Now);
    follower.Advance(0);
    EXPECT_EQ(follower.Check(1, TCall::Notify, 1), TFollower::TVerdict::Diverged);
    EXPECT_EQ(follower.Check(1, TCall::Notify, 2), TFollower::TVerdict::Now);
}

TEST(schedule_problem, NamesWhatARunOfItsKindCannotFollow) {
    struct Case {
        TScheduleData data;
        std::size_t threads;
        const char* expected;  // empty: none
    };
    TScheduleData unknown = Of({{TCallEntry{static_cast<TCall>(9), 0, 0}}});
    TScheduleData otherObject = Of({{TCallEntry{TCall::Enter, 3, 0}}});
    // Each case but the two with no expected text breaks one rule. Enter may not name a condition
    // while NotifyAll may, and 61 seconds is just over the limit of a minute.
    const std::vector<Case> cases = {
        {Of({{Log(0)}, {Pause(1)}}), 2, ""},
        {Of({{Log(0)}}), 2, "the run has 2 threads, the schedule names 1"},
        {Of({{Log(0)}, {Pause(1)}, {}}), 2, "the run has 2 threads, the schedule names 3"},
        {unknown, 1, "a call of thread 0 is of no known kind"},
        {Of({{Log(-4)}}), 1, "a call of thread 0 has a negative number"},
        {Of({{Pause(std::int64_t{61} * 1'000'000'000)}}), 1, "a pause of thread 0 is longer than a minute"},
        {otherObject, 1, "a call of thread 0 names an object the run does not have"},
        {Of({{TCallEntry{TCall::Enter, 0, 0, 1}}}), 1, "a call of thread 0 names a condition it does not take"},
        {Of({{TCallEntry{TCall::NotifyAll, 0, 0, 3}}}), 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(uObservation::Problem(c.data, c.threads), c.expected);
}

}  // namespace
