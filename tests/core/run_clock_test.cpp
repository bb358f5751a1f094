// The run clock: pause holds every pause and lets other threads reach theirs,
// a step ends exactly the hold due soonest and never takes run time back, a
// resume keeps each hold's time left, a speed change rescales the holds under
// way. Clocks on manual time make the timing exact: a hold can only end when
// the test moves time on. Then a real run, paused, stepped, resumed and sped
// up, against one left alone: the same lines, each thread's in its order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "observe/Recording.h"
#include "platform/Event.h"
#include "observe/Snapshot.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "gate/Gate.h"
#include "threads/uRunClock.h"
#include "threads/uSteps.h"

namespace {

using namespace std::chrono_literals;
using Platform::String;
using RavelinTest::TOwnedThread;
using uRunClock::TRunClock;

constexpr auto kBound = std::chrono::milliseconds(RavelinTest::kBoundMs);

// Threads holding on one clock, each for its own length, in the order given;
// they note the order in which their holds end, then stay until the fixture
// goes (a thread's record goes with it, and the test reads the records).
// What a holder decides after a change is known only once it has looked: the
// kernel's count of its sleeps says when it has (ThreadKit.h).
class THolders {
public:
    explicit THolders(TRunClock& clock) : FClock(clock) {}
    ~THolders() {
        FClock.Resume();  // whatever a failed test left, let them go
        FClock.SetSpeed(TRunClock::kMaxSpeed);
        FRelease.SetEvent();
    }

    // Starts a thread holding for `length`, and returns once its hold is under way.
    void Start(int name, std::chrono::nanoseconds length) {
        const std::size_t before = FClock.Holds();
        FThreads.push_back(std::make_unique<TOwnedThread>([this, name, length] {
            uObservation::TThreadRecord& record = uObservation::CurrentThreadRecord();
            {
                std::lock_guard guard(FLock);
                FRecords[name] = &record;
                FTids[name] = gettid();
            }
            FClock.Hold(length, record);
            {
                std::lock_guard guard(FLock);
                FEnded.push_back(name);
            }
            FRelease.WaitFor(Platform::INFINITE);
        }));
        ASSERT_TRUE(FClock.AwaitHolds(before + 1, kBound));
    }

    std::vector<int> Ended() {
        std::lock_guard guard(FLock);
        return FEnded;
    }
    // Waits until `count` holds have ended.
    bool AwaitEnded(std::size_t count) {
        return RavelinTest::Eventually([&] { return Ended().size() >= count; });
    }
    std::int64_t LeftUs(int name) {
        std::lock_guard guard(FLock);
        return FRecords.at(name)->PauseLeftUs();
    }
    std::uint32_t IdOf(int name) {
        std::lock_guard guard(FLock);
        return FRecords.at(name)->Id();
    }

    // Once every holder sleeps: how often each has gone to sleep so far. A
    // holder under way sleeps only at its hold, once it has looked at the
    // clock. Empty when one did not sleep within the bound.
    std::map<int, long> AwaitAsleep() {
        std::map<int, long> switches;
        for (const auto& [name, tid] : Tids()) {
            if (!RavelinTest::Eventually([tid = tid] { return RavelinTest::SchedulerState(tid) == 'S'; })) return {};
            switches[name] = RavelinTest::VoluntarySwitchesOf(tid);
        }
        return switches;
    }
    // Once every holder asleep as `asleep` counted has either ended or gone
    // to sleep again: woken by a change, it has looked at the clock and
    // decided. Returns whether all did within the bound.
    bool AwaitLookedAgain(const std::map<int, long>& asleep) {
        const std::map<int, pid_t> tids = Tids();
        return RavelinTest::Eventually([&] {
            const std::vector<int> ended = Ended();
            for (const auto& [name, switches] : asleep) {
                if (std::find(ended.begin(), ended.end(), name) != ended.end()) continue;
                const pid_t tid = tids.at(name);
                if (RavelinTest::VoluntarySwitchesOf(tid) <= switches || RavelinTest::SchedulerState(tid) != 'S')
                    return false;
            }
            return true;
        });
    }

private:
    std::map<int, pid_t> Tids() {
        std::lock_guard guard(FLock);
        return FTids;
    }

    TRunClock& FClock;
    Platform::TSimpleEvent FRelease;  // set as the fixture goes
    std::mutex FLock;
    std::vector<int> FEnded;                                // guarded by FLock
    std::map<int, uObservation::TThreadRecord*> FRecords;   // guarded by FLock
    std::map<int, pid_t> FTids;                             // guarded by FLock: each holder's kernel id
    std::vector<std::unique_ptr<TOwnedThread>> FThreads;    // joined first, before the fields above go
};

TEST(run_clock, PausedEveryHoldStaysEvenOneWhoseTimeIsUp) {
    TRunClock clock{TRunClock::TManual{}};
    clock.Pause();
    THolders holders(clock);
    holders.Start(1, 0ms);  // a pause of no length still holds while time stands
    holders.Start(2, 10ms);
    const std::map<int, long> asleep = holders.AwaitAsleep();
    ASSERT_EQ(asleep.size(), 2u) << "a holder never slept at its hold";
    clock.Advance(1s);      // real time goes on; run time does not
    // The advance woke both to look again: only once they have is "nothing
    // ended" worth saying.
    ASSERT_TRUE(holders.AwaitLookedAgain(asleep));
    EXPECT_EQ(clock.Holds(), 2u);
    EXPECT_TRUE(holders.Ended().empty());
    EXPECT_EQ(holders.LeftUs(1), 0);
    EXPECT_EQ(holders.LeftUs(2), 10000);
    clock.Resume();
    ASSERT_TRUE(holders.AwaitEnded(1));
    clock.Advance(10ms);
    ASSERT_TRUE(holders.AwaitEnded(2));
    EXPECT_EQ(holders.Ended(), (std::vector<int>{1, 2}));
    EXPECT_EQ(holders.LeftUs(2), -1);
}

TEST(run_clock, AStepEndsTheHoldDueSoonestAndMovesTimeOnForTheOthers) {
    TRunClock clock{TRunClock::TManual{}};
    THolders holders(clock);
    clock.Pause();
    holders.Start(1, 300ms);
    holders.Start(2, 100ms);
    holders.Start(3, 200ms);
    holders.Start(4, 100ms);  // ties with 2, begun after it
    const std::vector<std::vector<std::int64_t>> leftAfterStep = {
        {200000, -1, 100000, 0}, {200000, -1, 100000, -1}, {100000, -1, -1, -1}, {-1, -1, -1, -1}};
    const std::vector<int> order = {2, 4, 3, 1};
    for (std::size_t step = 0; step < order.size(); ++step) {
        clock.Step();
        ASSERT_TRUE(holders.AwaitEnded(step + 1));
        EXPECT_EQ(holders.Ended().back(), order[step]) << "step " << step + 1;
        EXPECT_EQ(clock.Holds(), order.size() - step - 1);
        for (int name = 1; name <= 4; ++name)  // -1: ended, its time no longer shown
            EXPECT_EQ(holders.LeftUs(name), leftAfterStep[step][static_cast<std::size_t>(name - 1)])
                << "step " << step + 1 << ", hold " << name;
    }
    EXPECT_TRUE(clock.Paused());
    EXPECT_EQ(holders.Ended(), order);
}

// The learner ends one hold of their choosing (a step into on a thread in a
// pause), not the one time would end next: run time stands, so each other
// hold keeps the time it had left, whichever was due first.
TEST(run_clock, EndingAChosenHoldLeavesEveryOtherHoldsTimeLeftAsItWas) {
    TRunClock clock{TRunClock::TManual{}};
    THolders holders(clock);
    clock.Pause();
    holders.Start(1, 730ms);
    holders.Start(2, 300ms);
    holders.Start(3, 100ms);
    ASSERT_TRUE(clock.EndHoldOf(holders.IdOf(2)));
    ASSERT_TRUE(holders.AwaitEnded(1));
    EXPECT_EQ(holders.Ended(), (std::vector<int>{2}));
    EXPECT_EQ(holders.LeftUs(1), 730000);
    EXPECT_EQ(holders.LeftUs(3), 100000);
    ASSERT_TRUE(clock.EndHoldOf(holders.IdOf(1)));
    ASSERT_TRUE(holders.AwaitEnded(2));
    EXPECT_EQ(holders.LeftUs(3), 100000);
    EXPECT_FALSE(clock.EndHoldOf(holders.IdOf(1))) << "its hold is over";
    clock.Step();
    ASSERT_TRUE(holders.AwaitEnded(3));
}

// A hold whose time came while time ran, its holder not yet woken to notice
// when time was paused: a step ends it first (it is due soonest), and run
// time stays where the pause left it rather than going back to that hold's
// deadline, so the others keep the time they had left at the pause.
TEST(run_clock, AStepNeverMovesRunTimeBack) {
    TRunClock clock{TRunClock::TManual{}};
    THolders holders(clock);
    holders.Start(1, 100ms);
    holders.Start(2, 300ms);
    ASSERT_EQ(holders.AwaitAsleep().size(), 2u) << "a holder never slept at its hold";
    clock.Advance(150ms, /*wake=*/false);  // hold 1's time is up; its holder has not looked
    clock.Pause();                         // run time stands at 150 ms
    EXPECT_EQ(holders.LeftUs(1), 0);
    EXPECT_EQ(holders.LeftUs(2), 150000);
    clock.Step();
    ASSERT_TRUE(holders.AwaitEnded(1));
    EXPECT_EQ(holders.Ended(), (std::vector<int>{1}));
    EXPECT_EQ(holders.LeftUs(2), 150000) << "the step took run time back";
    clock.Step();
    ASSERT_TRUE(holders.AwaitEnded(2));
    EXPECT_EQ(holders.Ended(), (std::vector<int>{1, 2}));
}

TEST(run_clock, AResumeKeepsEachHoldsTimeLeft) {
    TRunClock clock{TRunClock::TManual{}};
    THolders holders(clock);
    holders.Start(1, 100ms);
    holders.Start(2, 300ms);
    clock.Advance(40ms);
    clock.Pause();
    EXPECT_EQ(holders.LeftUs(1), 60000);
    EXPECT_EQ(holders.LeftUs(2), 260000);
    clock.Advance(10s);  // paused: nothing ends
    EXPECT_EQ(clock.Holds(), 2u);
    clock.Resume();
    EXPECT_EQ(holders.LeftUs(1), -1);  // shown only while paused
    clock.Advance(59ms);
    EXPECT_EQ(clock.Holds(), 2u);
    clock.Advance(1ms);
    ASSERT_TRUE(holders.AwaitEnded(1));
    clock.Advance(199ms);
    EXPECT_EQ(clock.Holds(), 1u);
    clock.Advance(1ms);
    ASSERT_TRUE(holders.AwaitEnded(2));
    EXPECT_EQ(holders.Ended(), (std::vector<int>{1, 2}));
}

// A hold of 100 ms, 40 ms of which pass at 1x; then the speed changes and the
// 60 ms left last 60 / speed of real time.
TEST(run_clock, ASpeedChangeRescalesTheHoldsUnderWay) {
    struct TCase {
        int exponent;
        std::chrono::microseconds realLeft;
    };
    for (const TCase c : {TCase{1, 30000us}, TCase{-1, 120000us}, TCase{4, 3750us}, TCase{-4, 960000us}}) {
        SCOPED_TRACE(testing::Message() << "speed exponent " << c.exponent);
        TRunClock clock{TRunClock::TManual{}};
        THolders holders(clock);
        holders.Start(1, 100ms);
        clock.Advance(40ms);
        clock.SetSpeed(c.exponent);
        EXPECT_EQ(clock.SpeedExponent(), c.exponent);
        clock.Advance(c.realLeft - 1us);
        EXPECT_EQ(clock.Holds(), 1u);
        clock.Advance(1us);
        EXPECT_TRUE(holders.AwaitEnded(1));
    }
}

// Real runs on the program's clock, lines served by the test's thread. Every
// hold of one paused run is stepped, the other run resumed at 16x: both give
// the lines a run left alone gives, each thread's in its order.
class run_clock_runs : public RavelinTest::TThreadTest {
protected:
    ~run_clock_runs() override {
        TRunClock::Process().Resume();
        TRunClock::Process().SetSpeed(0);
    }

    // Each thread's lines, by the thread's name as the line starts with it.
    static std::map<String, std::vector<String>> ByThread(const std::vector<String>& lines) {
        std::map<String, std::vector<String>> by;
        for (const String& line : lines) {
            const auto start = line.find_first_not_of(u"\t ");
            const auto end = line.find(u' ', start);
            by[line.substr(start, end - start)].push_back(line);
        }
        return by;
    }
};

TEST_F(run_clock_runs, APausedRunHoldsAtItsFirstPausesAndStepsGiveTheSameLines) {
    TRunClock& clock = TRunClock::Process();
    RavelinTest::TLogRecorder log;
    clock.Pause();
    const std::size_t index = uObservation::Snapshot().Runs.size();
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    uGuardedSuspension::Start(queue);
    // Still: every thread of the run held in a pause (its time left shown),
    // waiting or ended, and no step's thread still on its way out of its pause.
    const auto still = [&] {
        const uObservation::TSnapshot snapshot = uObservation::Snapshot();
        for (const auto& thread : snapshot.Runs.at(index).Threads) {
            const bool held = thread.State == uObservation::TState::Sleeping && thread.PauseLeftUs >= 0;
            if (!held && thread.State != uObservation::TState::Waiting && thread.State != uObservation::TState::Ended)
                return false;
        }
        return true;
    };
    // Both hold before their first call, nothing logged; a step over lets them
    // go: A logs its request and puts it, B takes it and logs it, both then pause.
    ASSERT_TRUE(RavelinTest::ServeUntil([&] { return uObservation::TGate::Process().Quiet(); }));
    EXPECT_EQ(log.Count(), 0u);
    uSteps::StepOver();
    ASSERT_TRUE(RavelinTest::ServeUntil([&] { return still() && clock.Holds() == 2; }));
    EXPECT_EQ(log.Count(), 2u);
    // Each step over ends one pause and lets that thread go on to its next
    // pause (or wait), and whoever that wakes; then all is still again.
    std::size_t steps = 0;
    while (log.Count() < 20) {
        ASSERT_GE(clock.Holds(), 1u) << "nothing held, yet the run has not ended";
        uSteps::StepOver();
        ASSERT_LT(++steps, 100u);
        ASSERT_TRUE(RavelinTest::ServeUntil(still)) << "after step " << steps;
    }
    EXPECT_TRUE(clock.Paused());
    std::map<String, std::vector<String>> by = ByThread(log.Lines());
    ASSERT_EQ(by[u"A"].size(), 10u);
    ASSERT_EQ(by[u"B"].size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(by[u"A"][static_cast<std::size_t>(i)], u"A requests [ Request No." + Platform::IntToStr(i) + u" ]");
        EXPECT_EQ(by[u"B"][static_cast<std::size_t>(i)], u"\t\t\t\tB handles [ Request No." + Platform::IntToStr(i) + u" ]");
    }
}

TEST_F(run_clock_runs, AWorkerThreadRunPausedSteppedAndSpedUpGivesEveryLineInOrder) {
    TRunClock& clock = TRunClock::Process();
    RavelinTest::TLogRecorder log;
    std::shared_ptr<uWorkerThread::TChannel> channel;
    clock.SetSpeed(-2);
    uWorkerThread::Start(channel);
    ASSERT_TRUE(RavelinTest::ServeLines(log, 10));
    clock.Pause();
    // Lines already on their way still come; then nothing until a step.
    ASSERT_TRUE(RavelinTest::ServeUntil([&] { return uObservation::TGate::Process().Quiet(); }));
    for (int step = 0; step < 5; ++step) {
        uSteps::StepOver();
        ASSERT_TRUE(RavelinTest::ServeUntil([&] { return !uObservation::TGate::Process().Stepping(); }));
    }
    clock.SetSpeed(TRunClock::kMaxSpeed);
    clock.Resume();
    ASSERT_TRUE(RavelinTest::ServeLines(log, 120));
    // Each client's requests in its order, and each request executed once.
    for (const String client : {u"A", u"\tB", u"\t\tC"}) {
        std::vector<String> requests;
        for (const String& line : log.Lines())
            if (line.starts_with(u" requests [" + client + u" No.")) requests.push_back(line);
        ASSERT_EQ(requests.size(), 20u) << Platform::ToUtf8(client);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(requests[static_cast<std::size_t>(i)], u" requests [" + client + u" No." + Platform::IntToStr(i) + u" ]");
    }
    std::vector<String> executed;
    for (const String& line : log.Lines())
        if (const auto at = line.find(u" executes "); at != String::npos) executed.push_back(line.substr(at + 10));
    std::sort(executed.begin(), executed.end());
    EXPECT_EQ(executed.size(), 60u);
    EXPECT_EQ(std::unique(executed.begin(), executed.end()), executed.end()) << "a request executed twice";
}

}  // namespace
