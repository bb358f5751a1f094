// What the live view reads: snapshots of real runs at the moments a learner
// looks for (a server waiting on an empty queue, a thread blocked entering a
// held monitor, a ring full with its client waiting for room, a parked pool
// in its FIFO order), each compared as the lines the view shows, and runs
// that fold once their threads have ended. Each state is reached by serving
// log lines one step at a time and polling the snapshot, never by sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "monitor/uThreadObj.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "platform/Strings.h"
#include "platform/Thread.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"

namespace {

using Platform::String;
using RavelinTest::ServeUntil;
using RavelinTest::TLogRecorder;
using uObservation::TRunView;

// How long a test serves for a state a run must reach. A run gets there in a
// second or two even under a sanitizer; the limit only turns a state never
// reached into a failure that says what the run showed, and so ends well
// before the fixture's watchdog (60 s over the whole test), which would
// only say that the test was still running.
constexpr std::chrono::milliseconds kStateLimit = std::chrono::seconds(20);

class observation : public RavelinTest::TThreadTest {
protected:
    // The index the next run started will have (runs are never removed).
    static std::size_t NextRun() { return uObservation::Snapshot().Runs.size(); }

    // The run at `index` as the view shows it: its line, then its object's
    // and its threads' lines.
    static std::vector<String> Lines(std::size_t index) {
        const uObservation::TSnapshot snapshot = uObservation::Snapshot();
        if (index >= snapshot.Runs.size()) return {};
        return uSnapshotText::RunLines(snapshot.Runs[index]);
    }

    // Serves log lines until the run at `index` shows `expected`; on failure
    // reports what it showed last. Asserted: a test stops at the first state
    // its run does not reach, so a failing test waits out one limit, not several.
    [[nodiscard]] static testing::AssertionResult Shows(std::size_t index, const std::vector<String>& expected) {
        std::vector<String> shown;
        const bool reached = ServeUntil(
            [&] {
                shown = Lines(index);
                return shown == expected;
            },
            kStateLimit);
        if (reached) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the run shows:" << Described(shown);
    }

    static std::string Described(const std::vector<String>& lines) {
        std::string text;
        for (const String& line : lines) text += "\n    " + Platform::ToUtf8(line);
        return text;
    }
};

String Title(const char16_t* kind, std::size_t index) {
    return String(kind) + u" " + Platform::IntToStr(static_cast<std::int64_t>(index + 1));
}

// A Guarded Suspension run: B parks in the empty queue while A is blocked
// delivering its first line; the test's thread then holds the queue (at depth
// 2), so A, with its line in, blocks entering it; once the queue is free the
// run goes to its end and folds.
TEST_F(observation, AServerWaitsOnAnEmptyQueueAndAClientBlocksEnteringAHeldMonitor) {
    TLogRecorder log;  // lines are only delivered while the test serves them
    const std::size_t index = NextRun();
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    uGuardedSuspension::Start(queue);
    const String title = Title(u"Guarded Suspension", index);

    // Nothing served yet: A comes to wait for its line, B finds the queue empty.
    const std::vector<String> parked{title, u"queue 0 requests; monitor free; waiting: B; entering: none",
                                     u"A, delivering, put 0", u"B, waiting, handled 0"};
    std::vector<String> shown;
    EXPECT_TRUE(RavelinTest::Eventually([&] { return (shown = Lines(index)) == parked; }))
        << "the run shows:" << Described(shown);

    {
        uThreadObj::TSyncScope outer(*queue);
        uThreadObj::TSyncScope inner(*queue);
        // A's first line goes in; it then blocks entering the queue to put No.0.
        ASSERT_TRUE(Shows(index, {title, u"queue 0 requests; monitor held by main thread at depth 2; waiting: B; entering: A",
                                  u"A, entering, put 0", u"B, waiting, handled 0"}));
        EXPECT_EQ(log.Count(), 1u);
    }

    ASSERT_TRUE(Shows(index, {title + u": ended; A put 10, B handled 10"}));
    EXPECT_EQ(log.Count(), 20u);
}

// A ring with no workers and one client: the client fills it and waits for
// room; the test takes requests itself, and the ring shows them from head to
// tail across the wrap-around.
TEST_F(observation, AFullRingShowsItsRequestsFromHeadToTailWithItsClientWaitingForRoom) {
    TLogRecorder log;
    const std::size_t index = NextRun();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    {
        uObservation::TRunScope run(u"Ring");
        channel = uWorkerThread::TChannel::Create(0);
        Platform::TThread::Create<uWorkerThread::TClientThread>(u"\tA", channel);
    }
    const String title = Title(u"Ring", index);
    ASSERT_TRUE(Shows(index, {title,
                              u"channel ring 5/5: A No.0, A No.1, A No.2, A No.3, A No.4; monitor free; waiting: A; "
                              u"entering: none",
                              u"A, waiting, put 5"}));

    // Each take wakes the client with a NotifyAll, and its row says by whom.
    for (int taken = 0; taken < 2; ++taken) channel->takeRequest();
    ASSERT_TRUE(Shows(index, {title,
                              u"channel ring 5/5: A No.2, A No.3, A No.4, A No.5, A No.6; monitor free; waiting: A; "
                              u"entering: none",
                              u"A, waiting, put 7, last woken by main thread (NotifyAll)"}));

    for (int taken = 2; taken < 20; ++taken) {
        ASSERT_TRUE(ServeUntil([&] { return channel->Count() > 0; }, kStateLimit));
        channel->takeRequest();  // not empty, and only this thread takes: does not wait
    }
    ASSERT_TRUE(Shows(index, {title + u": ended; A put 20"}));
}

// A Worker Thread run that has done its work: the five workers park in the
// channel's monitor, oldest waiter first. A single Notify wakes the first
// listed, which finds the ring empty and waits again, now last.
TEST_F(observation, AParkedPoolWaitsInFifoOrderAndANotifyMovesTheFirstToTheEnd) {
    TLogRecorder log;
    const std::size_t index = NextRun();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);

    uObservation::TSnapshot snapshot;
    const auto parked = [&] {
        snapshot = uObservation::Snapshot();
        const TRunView& run = snapshot.Runs.at(index);
        return run.Object.Waiting.size() == 5 && run.Threads.size() == 8 &&
               run.Threads[5].State == uObservation::TState::Ended && run.Threads[6].State == uObservation::TState::Ended &&
               run.Threads[7].State == uObservation::TState::Ended;
    };
    ASSERT_TRUE(ServeUntil(parked, kStateLimit)) << "the run shows:" << Described(Lines(index));
    EXPECT_EQ(log.Count(), 120u);
    const TRunView& run = snapshot.Runs[index];
    EXPECT_EQ(uSnapshotText::RunLine(run), Title(u"Worker Thread", index));
    const std::vector<String> order = run.Object.Waiting;
    std::vector<String> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<String>{u"Worker-0", u"Worker-1", u"Worker-2", u"Worker-3", u"Worker-4"}));
    String listed;
    for (const String& name : order) listed += (listed.empty() ? u"" : u", ") + name;
    EXPECT_EQ(uSnapshotText::ObjectLine(run.Object),
              u"channel ring 0/5; monitor free; waiting: " + listed + u"; entering: none");
    std::int32_t executed = 0;
    for (int w = 0; w < 5; ++w) {
        const auto& worker = run.Threads[static_cast<std::size_t>(w)];
        EXPECT_EQ(worker.Name, u"Worker-" + Platform::IntToStr(w));
        EXPECT_EQ(worker.State, uObservation::TState::Waiting);
        executed += worker.Count;
    }
    EXPECT_EQ(executed, 60);
    // A client that had to wait for room names the worker that made it.
    for (int c = 0; c < 3; ++c) {
        const auto& client = run.Threads[static_cast<std::size_t>(5 + c)];
        String expected = String(c == 0 ? u"A" : c == 1 ? u"B" : u"C") + u", ended, put 20";
        if (!client.WokenBy.empty()) {
            EXPECT_EQ(client.WokenBy.rfind(u"Worker-", 0), 0u) << Platform::ToUtf8(client.WokenBy);
            expected += u", last woken by " + client.WokenBy + u" (NotifyAll)";
        }
        EXPECT_EQ(uSnapshotText::ThreadLine(client), expected);
    }

    {
        uThreadObj::TSyncScope bracket(*channel);
        channel->Notify();
    }
    std::vector<String> rotated(order.begin() + 1, order.end());
    rotated.push_back(order.front());
    ASSERT_TRUE(ServeUntil(
        [&] {
            snapshot = uObservation::Snapshot();
            return snapshot.Runs.at(index).Object.Waiting == rotated;
        },
        kStateLimit))
        << "waiting: " << Platform::ToUtf8(uSnapshotText::ObjectLine(snapshot.Runs.at(index).Object));
    // The woken one's row names this thread and the call.
    const String first = order.front();
    const auto& woken = snapshot.Runs.at(index).Threads.at(static_cast<std::size_t>(first.back() - u'0'));
    EXPECT_EQ(uSnapshotText::ThreadLine(woken).substr(first.size()),
              u", waiting, executed " + Platform::IntToStr(woken.Count) + u", last woken by main thread (Notify)");
}

}  // namespace
