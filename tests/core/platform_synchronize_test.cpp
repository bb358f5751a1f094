// Running code on the main thread: in place when already there; otherwise one
// process-wide first-in first-out list that the main thread serves in
// batches, with the caller blocked until its call has run and an exception
// raised again in the caller. The test's thread is the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Strings.h"
#include "platform/Synchronize.h"
#include "support/ThreadKit.h"

namespace {

using Platform::CheckSynchronize;
using Platform::IsMainThread;
using Platform::PendingSynchronizeCount;
using Platform::Synchronize;
using Platform::TSimpleEvent;
using RavelinTest::Eventually;
using RavelinTest::kQuietMs;
using RavelinTest::Signalled;
using RavelinTest::TOwnedThread;

std::atomic<int> gWakeCalls{0};
void CountWake() { ++gWakeCalls; }

class SynchronizeTest : public RavelinTest::TThreadTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(IsMainThread());
        ASSERT_EQ(PendingSynchronizeCount(), 0u);
        gWakeCalls = 0;
        Platform::SetWakeMainThread(&CountWake);
    }
    void TearDown() override {
        Platform::SetWakeMainThread(nullptr);
        // Nobody may be left blocked on a request of this test.
        while (CheckSynchronize()) {
        }
    }
};

TEST_F(SynchronizeTest, OnTheMainThreadRunsInPlaceAndRaisesThrough) {
    bool ran = false;
    Synchronize([&] { ran = IsMainThread(); });
    EXPECT_TRUE(ran);
    EXPECT_THROW(Synchronize([] { throw Platform::EListError(u"in place"); }), Platform::EListError);
    EXPECT_EQ(PendingSynchronizeCount(), 0u);
    EXPECT_EQ(gWakeCalls, 0) << "nothing was queued, so nothing to wake";
}

// A thread that sends one call (once `go` is set, when given) and records its return.
struct TSender {
    explicit TSender(std::function<void()> method, TSimpleEvent* go = nullptr)
        : Thread([this, method = std::move(method), go] {
              if (go != nullptr && !Signalled(*go)) return;
              Synchronize(method);
              Returned.SetEvent();
          }) {}
    TSimpleEvent Returned;
    TOwnedThread Thread;  // last: starts once Returned exists
};

TEST_F(SynchronizeTest, CallsRunOnTheMainThreadInArrivalOrderWhileCallersWait) {
    std::vector<int> order;  // touched on the main thread only
    bool allOnMain = true;
    const auto call = [&](int k) -> std::function<void()> {
        return [&, k] {
            order.push_back(k);
            allOnMain = allOnMain && IsMainThread();
        };
    };

    // The late sender queues its call while the main thread serves the first
    // three: it must wait for the next serve.
    TSimpleEvent releaseLate;
    TSender late(call(4), &releaseLate);
    std::vector<std::unique_ptr<TSender>> senders;
    for (int k = 1; k <= 3; ++k) {
        std::function<void()> method = call(k);
        if (k == 1) {
            method = [&, first = method] {
                first();
                releaseLate.SetEvent();
                // Calls 2 and 3 wait their turn in the list, the late one behind them.
                EXPECT_TRUE(Eventually([] { return PendingSynchronizeCount() == 3; }));
            };
        }
        senders.push_back(std::make_unique<TSender>(method));
        // Queued before the next sender starts: that fixes the arrival order.
        ASSERT_TRUE(Eventually([&] { return PendingSynchronizeCount() == static_cast<std::size_t>(k); }));
    }
    // A sender calls the hook just after queuing: its call may be seen queued first.
    EXPECT_TRUE(Eventually([] { return gWakeCalls == 3; })) << "one wake-up per queued call, not " << gWakeCalls;

    // Only the main thread serves.
    bool servedElsewhere = true;
    TOwnedThread other([&] { servedElsewhere = CheckSynchronize(); });
    ASSERT_TRUE(other.Join());
    EXPECT_FALSE(servedElsewhere);
    EXPECT_EQ(PendingSynchronizeCount(), 3u);
    EXPECT_FALSE(Signalled(senders[0]->Returned, kQuietMs)) << "a caller went on before its call ran";
    for (auto& s : senders) EXPECT_FALSE(s->Returned.IsSet());

    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (auto& s : senders) EXPECT_TRUE(Signalled(s->Returned));
    EXPECT_FALSE(late.Returned.IsSet());
    EXPECT_EQ(PendingSynchronizeCount(), 1u);

    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(Signalled(late.Returned));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(gWakeCalls, 4);
    EXPECT_FALSE(CheckSynchronize()) << "nothing left to serve";
}

// What the queued hook saw when it ran.
std::atomic<int> gHookCalls{0};
std::atomic<std::size_t> gPendingAtHook{0};
std::atomic<int> gWakesAtHook{-1};
void OnQueued() noexcept {
    gPendingAtHook = PendingSynchronizeCount();
    gWakesAtHook = gWakeCalls.load();
    ++gHookCalls;
}

// The hook comes once the call is queued and the main thread woken, and the
// sender still waits for its call after it; in place there is no hook.
TEST_F(SynchronizeTest, TheQueuedHookRunsOnceTheCallIsQueuedAndTheSenderStillWaits) {
    gHookCalls = 0;
    bool ran = false;
    Synchronize([&] { ran = true; }, &OnQueued);
    EXPECT_TRUE(ran);
    EXPECT_EQ(gHookCalls, 0) << "run in place: nothing was queued";

    TSimpleEvent returned;
    bool hookFirst = false;
    TOwnedThread sender([&] {
        Synchronize([&] { hookFirst = gHookCalls == 1; }, &OnQueued);
        returned.SetEvent();
    });
    ASSERT_TRUE(Eventually([] { return gHookCalls == 1; }));
    EXPECT_EQ(gPendingAtHook, 1u) << "the call is in the list when the hook runs";
    EXPECT_EQ(gWakesAtHook, 1) << "the main thread is woken before the hook";
    EXPECT_FALSE(Signalled(returned, kQuietMs)) << "the sender went on before its call ran";
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(hookFirst);
    EXPECT_TRUE(Signalled(returned));
    ASSERT_TRUE(sender.Join());
}

// A serve with a budget stops after the call in hand once the budget is
// spent; the calls it left keep their place ahead of later arrivals, and
// every serve runs at least one call. The calls that spend the budget burn
// the clock themselves, so the test does not depend on the machine's speed.
TEST_F(SynchronizeTest, ABudgetedServeStopsEarlyAndLeavesTheRestFirstInLine) {
    using namespace std::chrono_literals;
    std::vector<int> order;  // touched on the main thread only
    const auto call = [&](int k, std::chrono::microseconds busy) -> std::function<void()> {
        return [&order, k, busy] {
            order.push_back(k);
            const auto until = std::chrono::steady_clock::now() + busy;
            while (std::chrono::steady_clock::now() < until) {
            }
        };
    };
    std::vector<std::unique_ptr<TSender>> senders;
    const auto send = [&](int k, std::chrono::microseconds busy) {
        senders.push_back(std::make_unique<TSender>(call(k, busy)));
        ASSERT_TRUE(Eventually([&] { return PendingSynchronizeCount() == senders.size() - (order.size()); }));
    };
    for (int k = 1; k <= 4; ++k) send(k, k == 2 ? 2000us : 0us);

    EXPECT_TRUE(CheckSynchronize(0ms)) << "a spent budget still runs one call";
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(PendingSynchronizeCount(), 3u);
    EXPECT_TRUE(Signalled(senders[0]->Returned));
    EXPECT_FALSE(senders[1]->Returned.IsSet());

    send(5, 0us);  // arrives behind the three left over
    EXPECT_TRUE(CheckSynchronize(1ms)) << "call 2 spends the budget by itself";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(PendingSynchronizeCount(), 3u);

    EXPECT_TRUE(CheckSynchronize(10s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    for (auto& s : senders) EXPECT_TRUE(Signalled(s->Returned));
    EXPECT_FALSE(CheckSynchronize(10s)) << "nothing left to serve";
}

TEST_F(SynchronizeTest, ExceptionIsRaisedAgainInTheCallerAndLaterCallsStillRun) {
    std::string caught;  // written by the sender before its body ends
    bool secondRan = false;
    TOwnedThread failing([&] {
        try {
            Synchronize([] { throw Platform::EListError(u"refused on the main thread"); });
            caught = "nothing";
        } catch (const Platform::EListError& e) {
            caught = Platform::ToUtf8(e.Message());
        } catch (...) {
            caught = "another exception";
        }
    });
    ASSERT_TRUE(Eventually([] { return PendingSynchronizeCount() == 1; }));
    TSender second([&] { secondRan = true; });
    ASSERT_TRUE(Eventually([] { return PendingSynchronizeCount() == 2; }));

    EXPECT_NO_THROW(CheckSynchronize());
    ASSERT_TRUE(failing.Join());
    EXPECT_EQ(caught, "refused on the main thread");
    EXPECT_TRUE(Signalled(second.Returned));
    EXPECT_TRUE(secondRan);
}

}  // namespace
