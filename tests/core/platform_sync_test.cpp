// The platform's synchronisation objects: TMutex (recursion, timed waits, a
// wait that gives up on a flag, release by a non-owner, abandonment),
// TSimpleEvent (manual reset, timed and untimed waits, waking every waiter)
// and TQueue.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/WaitResult.h"
#include "support/ThreadKit.h"

namespace {

using Platform::TMutex;
using Platform::TSimpleEvent;
using Platform::TWaitResult;
using RavelinTest::Asleep;
using RavelinTest::kBoundMs;
using RavelinTest::kQuietMs;
using RavelinTest::Signalled;
using RavelinTest::TOwnedThread;
using Clock = std::chrono::steady_clock;

using SyncTest = RavelinTest::TThreadTest;

// -1 when the release succeeded, else the EOSError's code.
int ReleaseError(TMutex& mutex) {
    try {
        mutex.Release();
        return -1;
    } catch (const Platform::EOSError& e) {
        return e.ErrorCode();
    }
}

// A release by a thread that does not own the mutex, made on purpose. The
// thread sanitizer reports such a release before the system refuses it; its
// reports are suppressed for this function alone (end of file).
[[gnu::noinline]] int ReleaseNotOwned(TMutex& mutex) { return ReleaseError(mutex); }

// Runs `step` on another thread and returns what it returned.
template <class F>
auto OnAnotherThread(F step) {
    decltype(step()) result{};
    TOwnedThread thread([&] { result = step(); });
    EXPECT_TRUE(thread.Join());
    return result;
}

// Waits for `mutex` in 100 ms slices, as the monitor does, up to the bound.
TWaitResult WaitInSlices(TMutex& mutex) {
    TWaitResult result = TWaitResult::wrTimeout;
    for (std::uint32_t waited = 0; result == TWaitResult::wrTimeout && waited < kBoundMs; waited += 100)
        result = mutex.WaitFor(100);
    return result;
}

// --- TMutex -----------------------------------------------------------------------

TEST_F(SyncTest, MutexIsRecursiveAndOwnedUntilReleasedAsOftenAsAcquired) {
    TMutex mutex;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);

    // Held by us: another thread times out, both without waiting and after its limit.
    EXPECT_EQ(OnAnotherThread([&] { return mutex.WaitFor(0); }), TWaitResult::wrTimeout);
    const auto limit = std::chrono::milliseconds(50);
    const auto [timedResult, waited] = OnAnotherThread([&] {
        const auto start = Clock::now();
        const TWaitResult r = mutex.WaitFor(static_cast<std::uint32_t>(limit.count()));
        return std::pair{r, Clock::now() - start};
    });
    EXPECT_EQ(timedResult, TWaitResult::wrTimeout);
    EXPECT_GE(waited, limit);

    ASSERT_EQ(ReleaseError(mutex), -1);
    ASSERT_EQ(ReleaseError(mutex), -1);
    EXPECT_EQ(OnAnotherThread([&] { return mutex.WaitFor(0); }), TWaitResult::wrTimeout) << "free too early";
    ASSERT_EQ(ReleaseError(mutex), -1);
    EXPECT_EQ(ReleaseNotOwned(mutex), EPERM) << "a fourth release";

    EXPECT_EQ(OnAnotherThread([&] {
                  const TWaitResult r = mutex.WaitFor(0);
                  if (r == TWaitResult::wrSignaled) mutex.Release();
                  return r;
              }),
              TWaitResult::wrSignaled);
}

TEST_F(SyncTest, MutexReleaseByANonOwnerRaisesOSErrorAndChangesNothing) {
    TMutex mutex;
    EXPECT_EQ(ReleaseNotOwned(mutex), EPERM) << "released while nobody owns it";

    ASSERT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(OnAnotherThread([&] { return ReleaseNotOwned(mutex); }), EPERM);
    EXPECT_EQ(OnAnotherThread([&] { return mutex.WaitFor(0); }), TWaitResult::wrTimeout) << "the owner lost it";
    EXPECT_EQ(ReleaseError(mutex), -1);
}

TEST_F(SyncTest, MutexWaitGivesTheMutexAsSoonAsItIsReleased) {
    TMutex mutex;
    ASSERT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
    TSimpleEvent waiting;
    TWaitResult result = TWaitResult::wrError;
    Clock::duration waited{};
    TOwnedThread waiter([&] {
        waiting.SetEvent();
        const auto start = Clock::now();
        result = mutex.WaitFor(kBoundMs);  // one long wait, no slices
        waited = Clock::now() - start;
        if (result == TWaitResult::wrSignaled) mutex.Release();
    });
    ASSERT_TRUE(Signalled(waiting));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widens the window: it is likely asleep by now
    mutex.Release();
    ASSERT_TRUE(waiter.Join());
    EXPECT_EQ(result, TWaitResult::wrSignaled);
    // A lost wake-up would show as a wait to the very end of the limit.
    EXPECT_LT(waited, std::chrono::milliseconds(kBoundMs / 2));
}

// Two waiters for a held mutex, without a time limit, each with a flag to give
// up on. Whether the flag is set before it waits or while it sleeps, the one
// whose flag is set and is woken gives up; the other sleeps on and gets the
// mutex when it is released. A waiter that missed its flag would sleep until
// the owner lets go, which here is after the check.
class MutexCancel : public SyncTest, public testing::WithParamInterface<bool> {};

TEST_P(MutexCancel, AWaiterWhoseFlagIsSetGivesUpAndTheOtherGetsTheMutex) {
    const bool setBeforeWaiting = GetParam();
    TMutex mutex;
    ASSERT_EQ(mutex.WaitFor(0), TWaitResult::wrSignaled);
    std::atomic<bool> giveUp{setBeforeWaiting}, never{false};
    std::atomic<pid_t> tid{0};
    TWaitResult cancelled = TWaitResult::wrError, patient = TWaitResult::wrError;
    TSimpleEvent patientDone;
    TOwnedThread patientThread([&] {
        patient = mutex.WaitFor(Platform::INFINITE, &never);
        if (patient == TWaitResult::wrSignaled) mutex.Release();
        patientDone.SetEvent();
    });
    TOwnedThread cancelledThread([&] {
        tid = gettid();
        cancelled = mutex.WaitFor(Platform::INFINITE, &giveUp);
    });
    if (!setBeforeWaiting) {
        ASSERT_TRUE(Asleep(tid));
        giveUp = true;
        mutex.WakeWaiters();
    }
    ASSERT_TRUE(cancelledThread.Join());
    EXPECT_EQ(cancelled, TWaitResult::wrTimeout);
    EXPECT_FALSE(Signalled(patientDone, kQuietMs)) << "the other waiter gave up too";
    mutex.Release();
    ASSERT_TRUE(patientThread.Join());
    EXPECT_EQ(patient, TWaitResult::wrSignaled);
}

INSTANTIATE_TEST_SUITE_P(Flag, MutexCancel, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "SetBeforeWaiting" : "SetWhileAsleep";
});

struct TAbandonCase {
    int depth;
    bool waiterBlockedFirst;  // the waiter already waits when the owner ends
};

void PrintTo(const TAbandonCase& c, std::ostream* os) {
    *os << "depth " << c.depth << (c.waiterBlockedFirst ? ", ends while waited for" : ", ended before");
}

class MutexAbandoned : public SyncTest, public testing::WithParamInterface<TAbandonCase> {};

TEST_P(MutexAbandoned, NextWaiterGetsAbandonedAndOwnsItOnce) {
    const TAbandonCase c = GetParam();
    TMutex mutex;
    TSimpleEvent owned;
    std::thread owner([&] {
        for (int i = 0; i < c.depth; ++i) mutex.WaitFor(0);
        owned.SetEvent();
        // Widens the window in which the waiter below is already asleep.
        if (c.waiterBlockedFirst) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });  // and ends without a release
    const bool ownerOwned = Signalled(owned);
    if (c.waiterBlockedFirst) {
        owner.detach();
    } else {
        owner.join();
    }
    ASSERT_TRUE(ownerOwned);

    EXPECT_EQ(WaitInSlices(mutex), TWaitResult::wrAbandoned);
    // Ours once, whatever depth the owner had.
    EXPECT_EQ(OnAnotherThread([&] { return mutex.WaitFor(0); }), TWaitResult::wrTimeout);
    EXPECT_EQ(ReleaseError(mutex), -1);
    EXPECT_EQ(ReleaseNotOwned(mutex), EPERM);
    // Consistent again: usable as before.
    EXPECT_EQ(OnAnotherThread([&] {
                  const TWaitResult r = mutex.WaitFor(0);
                  if (r == TWaitResult::wrSignaled) mutex.Release();
                  return r;
              }),
              TWaitResult::wrSignaled);
}

INSTANTIATE_TEST_SUITE_P(Owners, MutexAbandoned,
                         testing::Values(TAbandonCase{1, false}, TAbandonCase{2, false}, TAbandonCase{1, true},
                                         TAbandonCase{2, true}),
                         [](const testing::TestParamInfo<TAbandonCase>& info) {
                             return std::string(info.param.waiterBlockedFirst ? "EndsWhileWaited" : "EndedBefore") +
                                    "Depth" + std::to_string(info.param.depth);
                         });

// --- TSimpleEvent ----------------------------------------------------------------

TEST_F(SyncTest, EventStartsUnsetAndTimesOutNoSooner) {
    TSimpleEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
    const auto limit = std::chrono::milliseconds(30);
    const auto start = Clock::now();
    EXPECT_EQ(event.WaitFor(static_cast<std::uint32_t>(limit.count())), TWaitResult::wrTimeout);
    EXPECT_GE(Clock::now() - start, limit);
    EXPECT_FALSE(event.IsSet());
}

TEST_F(SyncTest, EventStaysSetOnceSet) {
    TSimpleEvent event;
    event.SetEvent();
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(kBoundMs), TWaitResult::wrSignaled);  // a wait does not reset it
    event.SetEvent();
    EXPECT_TRUE(event.IsSet());
}

TEST_F(SyncTest, EventWaitWithoutALimitEndsOnlyWhenSet) {
    TSimpleEvent event;
    std::atomic<pid_t> tid{0};
    TWaitResult result = TWaitResult::wrError;
    TSimpleEvent done;
    TOwnedThread waiter([&] {
        tid = gettid();
        result = event.WaitFor(Platform::INFINITE);
        done.SetEvent();
    });
    ASSERT_TRUE(Asleep(tid));
    EXPECT_FALSE(Signalled(done, kQuietMs));
    event.SetEvent();
    ASSERT_TRUE(waiter.Join());  // a lost wake-up would leave it asleep for good
    EXPECT_EQ(result, TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(Platform::INFINITE), TWaitResult::wrSignaled);  // set already: at once
}

TEST_F(SyncTest, EventSetWakesEveryWaiter) {
    TSimpleEvent event;
    constexpr int kWaiters = 3;
    TSimpleEvent started[kWaiters];
    TWaitResult results[kWaiters] = {TWaitResult::wrError, TWaitResult::wrError, TWaitResult::wrError};
    Clock::duration waited[kWaiters] = {};
    std::vector<std::unique_ptr<TOwnedThread>> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.push_back(std::make_unique<TOwnedThread>([&, i] {
            started[i].SetEvent();
            const auto start = Clock::now();
            results[i] = event.WaitFor(kBoundMs);
            waited[i] = Clock::now() - start;
        }));
    }
    for (auto& s : started) ASSERT_TRUE(Signalled(s));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widens the window: most are asleep by now
    event.SetEvent();
    for (auto& w : waiters) ASSERT_TRUE(w->Join());
    for (TWaitResult r : results) EXPECT_EQ(r, TWaitResult::wrSignaled);
    // A lost wake-up would show as a wait to the very end of the limit.
    for (auto w : waited) EXPECT_LT(w, std::chrono::milliseconds(kBoundMs / 2));
}

// Where the kernel gives each process a table of its own for finding sleepers
// (Linux 6.16 on), ours was enlarged as the program loaded; its default, sized
// for the processors, makes every wait and wake slow once pools are parked.
TEST(FutexTable, HasRoomForThousandsOfSleepersWhereTheKernelAllowsIt) {
    TSimpleEvent event;
    event.SetEvent();  // the platform's sleeping code is in this program
    const int slots = prctl(78 /* PR_FUTEX_HASH */, 2 /* PR_FUTEX_HASH_GET_SLOTS */, 0UL, 0UL, 0UL);
    if (slots < 0) GTEST_SKIP() << "this kernel has one table for all processes";
    EXPECT_GE(slots, 8192);
}

// --- TQueue -----------------------------------------------------------------------

TEST(QueueTest, FirstInFirstOutAndDequeueOnEmptyRaisesListError) {
    Platform::TQueue<std::unique_ptr<int>> queue;
    EXPECT_THROW(queue.Dequeue(), Platform::EListError);
    for (int i = 0; i < 3; ++i) queue.Enqueue(std::make_unique<int>(i));
    EXPECT_EQ(queue.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*queue.Dequeue(), i);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_THROW(queue.Dequeue(), Platform::EListError);
    queue.Enqueue(std::make_unique<int>(7));  // still usable after the failure
    EXPECT_EQ(*queue.Dequeue(), 7);
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "mutex:ReleaseNotOwned\n"; }
#endif
