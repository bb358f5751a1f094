// Parked threads cost nothing: a thread blocked in a monitor's Wait (one of
// ours or a foreign one), a Worker Thread pool at rest, a sender waiting for
// the main thread, a thread held in a pause while time is paused, and a
// thread held at its start gate all sleep without a single wake-up while
// nothing happens. The kernel counts every time a thread
// blocks (its voluntary context switches): over a window longer than any
// slice these waits ever had (1 s), the count of each parked thread must not
// move. (The one wait that still wakes by itself is an entry into a monitor
// that someone keeps holding: it looks for a dead owner every 100 ms.)
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "monitor/uThreadObj.h"
#include "platform/Event.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"
#include "scenarios/uWorkerThread.h"
#include "threads/uRunClock.h"
#include "support/ThreadKit.h"

namespace {

using Platform::TSimpleEvent;
using Platform::TThread;
using RavelinTest::Signalled;
using RavelinTest::ThreadIds;
using RavelinTest::TOwnedThread;
using RavelinTest::VoluntarySwitchesOf;
using uThreadObj::TSyncObjBase;
using uThreadObj::TSyncScope;

constexpr auto kWindow = std::chrono::milliseconds(1200);

using ParkedTest = RavelinTest::TThreadTest;

// A monitor that its waiters leave only once Stop is set.
struct TParkMonitor : TSyncObjBase {
    bool Stop = false;  // guarded by the monitor

    void Park(std::atomic<pid_t>& tid) {
        tid = gettid();
        TSyncScope scope(*this);
        while (!Stop) Wait();
    }
    void Release() {
        TSyncScope scope(*this);
        Stop = true;
        NotifyAll();
    }
};

// Its constructor holds the new thread at its start gate until `release` is set.
class TGated : public TThread {
protected:
    TGated(TSimpleEvent& inConstructor, TSimpleEvent& release) {
        inConstructor.SetEvent();
        release.WaitFor(Platform::INFINITE);
    }
    void Execute() override {}
};

// The threads in `after` that are not in `before`.
std::vector<pid_t> NewThreads(const std::set<pid_t>& before, const std::set<pid_t>& after) {
    std::vector<pid_t> added;
    for (pid_t id : after)
        if (before.count(id) == 0) added.push_back(id);
    return added;
}

TEST_F(ParkedTest, ParkedThreadsDoNotWakeWhileNothingHappens) {
    struct TParked {
        std::string what;
        pid_t tid;
    };
    std::vector<TParked> parked;

    // Held at its start gate, while its creator (a helper) is in its constructor.
    TSimpleEvent inConstructor, releaseGate;
    std::atomic<pid_t> creatorTid{0};
    const std::set<pid_t> beforeGate = ThreadIds();
    std::thread creator([&] {
        creatorTid = gettid();
        delete TThread::Create<TGated>(inConstructor, releaseGate);  // the destructor joins it
    });
    ASSERT_TRUE(Signalled(inConstructor));
    for (pid_t id : NewThreads(beforeGate, ThreadIds()))
        if (id != creatorTid) parked.push_back({"held at its start gate", id});
    ASSERT_EQ(parked.size(), 1u);

    // A Worker Thread pool at rest: five workers in their channel's Wait.
    const std::set<pid_t> beforePool = ThreadIds();
    const auto channel = uWorkerThread::TChannel::Create(5);
    ASSERT_TRUE(RavelinTest::Eventually([&] { return channel->WaitingCount() == 5; }));
    for (pid_t id : NewThreads(beforePool, ThreadIds())) parked.push_back({"a parked pool worker", id});
    ASSERT_EQ(parked.size(), 6u);

    // Waiting in a monitor: a thread of ours, and a foreign one with a stand-in.
    TParkMonitor monitor;
    std::atomic<pid_t> ourTid{0}, foreignTid{0};
    TOwnedThread ours([&] { monitor.Park(ourTid); });
    std::thread foreign([&] { monitor.Park(foreignTid); });
    ASSERT_TRUE(RavelinTest::Eventually([&] { return monitor.WaitingCount() == 2; }));
    parked.push_back({"our thread in Wait", ourTid});
    parked.push_back({"a foreign thread in Wait", foreignTid});

    // A sender waiting for the main thread (this one) to run its call.
    std::atomic<pid_t> senderTid{0};
    TOwnedThread sender([&] {
        senderTid = gettid();
        Platform::Synchronize([] {});
    });
    ASSERT_TRUE(RavelinTest::Eventually([] { return Platform::PendingSynchronizeCount() == 1; }));
    parked.push_back({"a sender waiting for the main thread", senderTid});

    // Held in a pause while time stands still.
    uRunClock::TRunClock clock;
    clock.Pause();
    std::atomic<pid_t> heldTid{0};
    TOwnedThread held([&] {
        heldTid = gettid();
        clock.Hold(std::chrono::milliseconds(1), uObservation::CurrentThreadRecord());
    });
    ASSERT_TRUE(clock.AwaitHolds(1, std::chrono::milliseconds(RavelinTest::kBoundMs)));
    parked.push_back({"a thread held in a pause while paused", heldTid});

    std::vector<long> before;
    for (const TParked& p : parked) {
        ASSERT_TRUE(RavelinTest::Eventually([&] { return RavelinTest::SchedulerState(p.tid) == 'S'; })) << p.what;
        before.push_back(VoluntarySwitchesOf(p.tid));
    }
    std::this_thread::sleep_for(kWindow);
    for (std::size_t i = 0; i < parked.size(); ++i)
        EXPECT_EQ(VoluntarySwitchesOf(parked[i].tid), before[i]) << parked[i].what << " woke up";

    // Let everything but the pool go (pools never end).
    while (Platform::CheckSynchronize()) {
    }
    ASSERT_TRUE(sender.Join());
    clock.Resume();
    ASSERT_TRUE(held.Join());
    monitor.Release();
    ASSERT_TRUE(ours.Join());
    foreign.join();
    releaseGate.SetEvent();
    creator.join();
}

}  // namespace
