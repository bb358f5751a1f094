// The monitor's contract: misuse, re-entrant Wait, the order and reach of
// notifications, termination while entering or waiting, and monitors left held
// by a thread that ended.
//
// How the tests know where a waiter is: a waiter signals "holding" while it
// still holds the monitor and then calls Wait. Wait lists its event before it
// lets the monitor go, so once the test's thread has entered the monitor after
// that signal, the waiter is listed and blocked. Assertions state only what
// must hold however the threads are scheduled; a "quiet" check watches, for a
// while, for something that must not happen.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "monitor/uThreadObj.h"
#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"
#include "platform/Thread.h"
#include "support/ThreadKit.h"

namespace {

using Platform::TSimpleEvent;
using RavelinTest::Eventually;
using RavelinTest::kBoundMs;
using RavelinTest::kQuietMs;
using RavelinTest::Signalled;
using RavelinTest::TOwnedThread;
using uThreadObj::LockCount;
using uThreadObj::TSyncObjBase;
using uThreadObj::TSyncScope;

// What a call raised: the exception's class and its message (UTF-8).
struct TRaised {
    std::string kind = "nothing";
    std::string message;
};

TRaised Capture(const std::function<void()>& call) {
    const auto raised = [](const char* kind, const Platform::Exception& e) {
        return TRaised{kind, Platform::ToUtf8(e.Message())};
    };
    try {
        call();
        return {};
    } catch (const uThreadObj::EInterrupt& e) {
        return raised("EInterrupt", e);
    } catch (const uThreadObj::EWaitFor& e) {
        return raised("EWaitFor", e);
    } catch (const uThreadObj::EIllegalMonitorState& e) {
        return raised("EIllegalMonitorState", e);
    } catch (const Platform::EAssertionFailed& e) {
        return raised("EAssertionFailed", e);
    } catch (const Platform::EOSError& e) {
        return raised("EOSError", e);
    } catch (const Platform::Exception& e) {
        return raised("Exception", e);
    } catch (...) {
        return {"foreign exception", ""};
    }
}

// A call that releases a mutex this thread does not own, made on purpose. The
// thread sanitizer reports such a release before the system refuses it; its
// reports are suppressed for this function alone (end of file).
[[gnu::noinline]] TRaised CaptureReleaseNotOwned(const std::function<void()>& call) { return Capture(call); }

// "Assertion failure (uThreadObj.cpp, line <n>)"
bool NamesAnAssertionInTheMonitor(const std::string& message) {
    const std::string head = "Assertion failure (uThreadObj.cpp, line ";
    if (message.rfind(head, 0) != 0 || message.size() < head.size() + 2 || message.back() != ')') return false;
    const std::string line = message.substr(head.size(), message.size() - head.size() - 1);
    return line.find_first_not_of("0123456789") == std::string::npos;
}

enum class TOp { Wait, Notify, NotifyAll };

void Call(TSyncObjBase& monitor, TOp op) {
    switch (op) {
        case TOp::Wait: monitor.Wait(); break;
        case TOp::Notify: monitor.Notify(); break;
        case TOp::NotifyAll: monitor.NotifyAll(); break;
    }
}

std::string OpName(TOp op) {
    switch (op) {
        case TOp::Wait: return "Wait";
        case TOp::Notify: return "Notify";
        case TOp::NotifyAll: return "NotifyAll";
    }
    return "?";
}

std::string OpParamName(const testing::TestParamInfo<TOp>& info) { return OpName(info.param); }
void PrintTo(TOp op, std::ostream* os) { *os << OpName(op); }

// A thread (a TThread, so it can be terminated) that enters `monitor` `depth`
// times, waits once, and then leaves as a bracket does: one exit per entry.
class TWaiter {
public:
    TWaiter(TSyncObjBase& monitor, std::int32_t depth) : Thread([this, &monitor, depth] { Run(monitor, depth); }) {}

    TSimpleEvent Holding;  // set while it holds the monitor, right before Wait
    TSimpleEvent Woke;     // set once Wait has returned or raised
    // Written by the waiter before it sets Woke (or, for the last two, before its body ends).
    TRaised Raised;                      // what Wait raised
    std::int32_t DepthAfterWait = -1;    // LockCount when Wait was over
    TRaised ExitRaised;                  // what its `depth` exits raised
    std::int32_t DepthAtEnd = -1;        // LockCount after them
    TOwnedThread Thread;                 // last: starts once the fields above exist

private:
    void Run(TSyncObjBase& monitor, std::int32_t depth) {
        for (std::int32_t i = 0; i < depth; ++i) monitor.EnterSyncronize();
        Holding.SetEvent();
        Raised = Capture([&] { monitor.Wait(); });
        DepthAfterWait = LockCount();
        Woke.SetEvent();
        ExitRaised = Capture([&] {
            for (std::int32_t i = 0; i < depth; ++i) monitor.ExitSyncronize();
        });
        DepthAtEnd = LockCount();
    }
};

class MonitorTest : public RavelinTest::TThreadTest {
protected:
    void TearDown() override {
        EXPECT_EQ(LockCount(), 0) << "the test's thread kept a hold";
        // Nobody holds the monitor now, a hold this thread kept unknowingly
        // included (its own entries would not notice it).
        TRaised entry;
        TOwnedThread other([&] { entry = Capture([&] { TSyncScope scope(FMonitor); }); });
        EXPECT_TRUE(other.Join());
        EXPECT_EQ(entry.kind, "nothing") << "the monitor was left held";
    }

    // True once `waiter` is listed on FMonitor and blocked in Wait (see the top of the file).
    [[nodiscard]] bool Listed(TWaiter& waiter) {
        if (!Signalled(waiter.Holding)) return false;
        TSyncScope scope(FMonitor);
        return true;
    }

    void NotifyOne() {
        TSyncScope scope(FMonitor);
        FMonitor.Notify();
    }

    void NotifyEveryone() {
        TSyncScope scope(FMonitor);
        FMonitor.NotifyAll();
    }

    // An entry and exit by the test's thread. It fails with EWaitFor "2" when a
    // thread that has ended kept a hold.
    TRaised EnterAndExit() {
        return Capture([&] { TSyncScope scope(FMonitor); });
    }

    TSyncObjBase FMonitor;
};

// --- Misuse -----------------------------------------------------------------

class MonitorMisuse : public MonitorTest, public testing::WithParamInterface<TOp> {};

TEST_P(MonitorMisuse, WithoutAHoldRaisesIllegalMonitorStateAndChangesNothing) {
    // Before any waiter: an event listed by a Wait that then raised would
    // stand ahead of the waiter below and take its notification.
    const TRaised before = Capture([&] { Call(FMonitor, GetParam()); });
    EXPECT_EQ(before.kind, "EIllegalMonitorState");
    EXPECT_EQ(before.message, "");
    EXPECT_EQ(LockCount(), 0);

    TWaiter waiter(FMonitor, 1);
    ASSERT_TRUE(Listed(waiter));
    // With a waiter listed: a notification that raised has woken nobody.
    const TRaised during = Capture([&] { Call(FMonitor, GetParam()); });
    EXPECT_EQ(during.kind, "EIllegalMonitorState");
    EXPECT_EQ(LockCount(), 0);
    EXPECT_FALSE(Signalled(waiter.Woke, kQuietMs));

    NotifyOne();
    ASSERT_TRUE(Signalled(waiter.Woke));
    EXPECT_EQ(waiter.Raised.kind, "nothing");
}

INSTANTIATE_TEST_SUITE_P(Operations, MonitorMisuse, testing::Values(TOp::Wait, TOp::Notify, TOp::NotifyAll),
                         OpParamName);

TEST_F(MonitorTest, ExitWithoutEntryFailsTheAssertionBeforeReleasingAnything) {
    // Another thread holds the monitor: a release tried before the check
    // would fail with the operating-system error instead.
    TSimpleEvent held, letGo;
    TRaised holderExit;
    TOwnedThread holder([&] {
        FMonitor.EnterSyncronize();
        held.SetEvent();
        Signalled(letGo);
        holderExit = Capture([&] { FMonitor.ExitSyncronize(); });
    });
    ASSERT_TRUE(Signalled(held));

    const TRaised raised = Capture([&] { FMonitor.ExitSyncronize(); });
    EXPECT_EQ(raised.kind, "EAssertionFailed");
    EXPECT_TRUE(NamesAnAssertionInTheMonitor(raised.message)) << raised.message;
    EXPECT_EQ(LockCount(), 0);

    letGo.SetEvent();
    ASSERT_TRUE(holder.Join());
    EXPECT_EQ(holderExit.kind, "nothing") << "the holder's hold was disturbed";
    EXPECT_EQ(EnterAndExit().kind, "nothing");
}

TEST_F(MonitorTest, HoldingAnotherMonitorPassesTheMisuseCheckButAReleaseFails) {
    TSyncObjBase other;
    other.EnterSyncronize();

    const TRaised exit = CaptureReleaseNotOwned([&] { FMonitor.ExitSyncronize(); });
    EXPECT_EQ(exit.kind, "EOSError");
    EXPECT_EQ(exit.message, "Operation not permitted");
    EXPECT_EQ(LockCount(), 1);

    // The misuse check looks at LockCount alone.
    EXPECT_EQ(Capture([&] { FMonitor.Notify(); }).kind, "nothing");
    EXPECT_EQ(Capture([&] { FMonitor.NotifyAll(); }).kind, "nothing");
    // Wait gets as far as its first release, which fails; it puts back what it did.
    const TRaised wait = CaptureReleaseNotOwned([&] { FMonitor.Wait(); });
    EXPECT_EQ(wait.kind, "EOSError");
    EXPECT_EQ(LockCount(), 1);

    EXPECT_EQ(Capture([&] { other.ExitSyncronize(); }).kind, "nothing") << "the hold on the other monitor was lost";
    EXPECT_EQ(LockCount(), 0);

    // The failed Wait left no event listed: a waiter is the first in line.
    TWaiter waiter(FMonitor, 1);
    ASSERT_TRUE(Listed(waiter));
    NotifyOne();
    EXPECT_TRUE(Signalled(waiter.Woke));
}

// --- Wait and notification ----------------------------------------------------

class MonitorReentrantWait : public MonitorTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(MonitorReentrantWait, LetsGoOfEveryLevelAndComesBackAtTheSameDepth) {
    const std::int32_t depth = GetParam();
    TWaiter waiter(FMonitor, depth);
    ASSERT_TRUE(Listed(waiter));  // entering at all proves that every level was let go
    NotifyOne();
    ASSERT_TRUE(Signalled(waiter.Woke));
    ASSERT_TRUE(waiter.Thread.Join());

    EXPECT_EQ(waiter.Raised.kind, "nothing");
    EXPECT_EQ(waiter.DepthAfterWait, depth);
    // Each of the `depth` exits released a level the mutex really held again...
    EXPECT_EQ(waiter.ExitRaised.kind, "nothing");
    EXPECT_EQ(waiter.DepthAtEnd, 0);
    // ...and no level is left over: one would now be abandoned with the ended thread.
    EXPECT_EQ(EnterAndExit().kind, "nothing");
}

INSTANTIATE_TEST_SUITE_P(Depths, MonitorReentrantWait, testing::Values(1, 2, 3));

TEST_F(MonitorTest, NotifyWakesOnlyTheLongestWaiting) {
    TWaiter first(FMonitor, 1);
    ASSERT_TRUE(Listed(first));
    TWaiter second(FMonitor, 1);
    ASSERT_TRUE(Listed(second));
    TWaiter third(FMonitor, 1);
    ASSERT_TRUE(Listed(third));
    EXPECT_FALSE(Signalled(first.Woke, kQuietMs)) << "woken without a notification";

    NotifyOne();
    ASSERT_TRUE(Signalled(first.Woke));
    EXPECT_FALSE(Signalled(second.Woke, kQuietMs));
    EXPECT_FALSE(third.Woke.IsSet());

    NotifyOne();
    ASSERT_TRUE(Signalled(second.Woke));
    EXPECT_FALSE(Signalled(third.Woke, kQuietMs));

    NotifyOne();
    ASSERT_TRUE(Signalled(third.Woke));
    for (TWaiter* w : {&first, &second, &third}) EXPECT_EQ(w->Raised.kind, "nothing");
}

TEST_F(MonitorTest, NotifyAllWakesEveryWaiterAndEmptiesTheList) {
    TWaiter a(FMonitor, 1);
    ASSERT_TRUE(Listed(a));
    TWaiter b(FMonitor, 2);
    ASSERT_TRUE(Listed(b));

    NotifyEveryone();
    ASSERT_TRUE(Signalled(a.Woke));
    ASSERT_TRUE(Signalled(b.Woke));
    EXPECT_EQ(b.DepthAfterWait, 2);

    TWaiter late(FMonitor, 1);
    ASSERT_TRUE(Listed(late));
    EXPECT_FALSE(Signalled(late.Woke, kQuietMs)) << "woken by a NotifyAll made before it waited";
    NotifyOne();  // an entry left over from the NotifyAll would take this one
    EXPECT_TRUE(Signalled(late.Woke));
}

class MonitorWithoutWaiters : public MonitorTest, public testing::WithParamInterface<TOp> {};

TEST_P(MonitorWithoutWaiters, NotificationDoesNothingAndIsNotKeptForLater) {
    FMonitor.EnterSyncronize();
    EXPECT_EQ(Capture([&] { Call(FMonitor, GetParam()); }).kind, "nothing");
    EXPECT_EQ(LockCount(), 1);
    FMonitor.ExitSyncronize();

    TWaiter waiter(FMonitor, 1);
    ASSERT_TRUE(Listed(waiter));
    EXPECT_FALSE(Signalled(waiter.Woke, kQuietMs));
    NotifyOne();
    EXPECT_TRUE(Signalled(waiter.Woke));
}

INSTANTIATE_TEST_SUITE_P(Operations, MonitorWithoutWaiters, testing::Values(TOp::Notify, TOp::NotifyAll),
                         OpParamName);

// A notification sent after a waiter listed its event but before its first
// event wait must still wake it. No handshake can reach that window: nothing
// observable happens between Wait letting go of the mutex and the event wait.
// So the scheduler is steered into it instead: waiter and notifier share one
// processor, and the notifier sleeps in its entry, at a real-time priority
// when the system grants one. The waiter's release inside Wait wakes it, and
// it pre-empts the waiter on the spot (a real-time thread always does; an
// ordinary one that just woke usually does), before the waiter reaches its
// event: it enters, notifies and leaves.
// Whether a round did land in the window the waiter tells from its own count
// of voluntary context switches: had its event wait found the event unset, it
// would have slept, and the count would have grown. Every round, landed or
// not, must end with the waiter woken.
int FirstAllowedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

void PinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

bool RunAtRealTimePriority() {
    sched_param param{};
    param.sched_priority = 1;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The scheduler's state letter for thread `tid` of this process ('S' asleep).
char SchedulerState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(") ");
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

TEST_F(MonitorTest, NotificationBetweenListingAndTheFirstEventWaitIsKept) {
    const int cpu = FirstAllowedCpu();
    int landed = 0;
    bool realTime = false;
    for (int round = 0; round < 20 && landed < 3; ++round) {
        TSimpleEvent waiterHolds;
        std::atomic<pid_t> notifierTid{0};
        std::atomic<bool> notifierRealTime{false};
        TRaised waited;
        long switchesInWait = -1;

        TOwnedThread notifier([&] {
            PinTo(cpu);
            notifierRealTime = RunAtRealTimePriority();
            notifierTid = gettid();
            if (!Signalled(waiterHolds)) return;
            TSyncScope scope(FMonitor);  // sleeps until the waiter's Wait lets go
            FMonitor.Notify();
        });
        TOwnedThread waiter([&] {
            PinTo(cpu);
            TSyncScope scope(FMonitor);
            waiterHolds.SetEvent();
            // Go on once the notifier sleeps in its entry (at once when it runs first).
            Eventually([&] {
                const pid_t tid = notifierTid;
                return tid != 0 && SchedulerState(tid) == 'S';
            });
            const long before = VoluntarySwitches();
            waited = Capture([&] { FMonitor.Wait(); });
            switchesInWait = VoluntarySwitches() - before;
        });
        ASSERT_TRUE(notifier.Join());
        ASSERT_TRUE(waiter.Join()) << "round " << round << ": the notification was lost";
        ASSERT_EQ(waited.kind, "nothing") << "round " << round;
        if (switchesInWait == 0) ++landed;
        realTime = realTime || notifierRealTime;
    }
    RecordProperty("rounds_in_the_window", landed);
    if (landed == 0) {
        // Without a real-time priority the scheduler may always let the waiter
        // reach its event first; then no round tested the window.
        ASSERT_FALSE(realTime) << "no notification landed before the first event wait";
        GTEST_SKIP() << "could not steer a notification into the window (no real-time priority)";
    }
}

// --- Termination ---------------------------------------------------------------

enum class TEntry { Contended, Free };
void PrintTo(TEntry entry, std::ostream* os) { *os << (entry == TEntry::Contended ? "held by another" : "free"); }

class MonitorTerminateWhileEntering : public MonitorTest, public testing::WithParamInterface<TEntry> {};

TEST_P(MonitorTerminateWhileEntering, LeavesWithInterruptHoldingNothing) {
    const bool contended = GetParam() == TEntry::Contended;
    TSimpleEvent go, started;
    std::int32_t countBefore = -1, countAfter = -1;
    TRaised raised;
    if (contended) FMonitor.EnterSyncronize();
    TOwnedThread entrant([&] {
        Signalled(go);
        countBefore = LockCount();
        started.SetEvent();
        raised = Capture([&] { FMonitor.EnterSyncronize(); });
        countAfter = LockCount();
    });
    if (contended) {
        // It blocks on our hold and notices the request at the end of a slice.
        go.SetEvent();
        ASSERT_TRUE(Signalled(started));
        entrant->Terminate();
    } else {
        // Its first attempt succeeds on a free monitor; the hold it took must be given back.
        entrant->Terminate();
        go.SetEvent();
    }
    ASSERT_TRUE(entrant.Join());
    if (contended) FMonitor.ExitSyncronize();

    EXPECT_EQ(raised.kind, "EInterrupt");
    EXPECT_EQ(raised.message, "");
    EXPECT_EQ(countBefore, 0);
    EXPECT_EQ(countAfter, 0);
    EXPECT_EQ(EnterAndExit().kind, "nothing") << "the ended entrant kept a hold";
}

INSTANTIATE_TEST_SUITE_P(Monitor, MonitorTerminateWhileEntering, testing::Values(TEntry::Contended, TEntry::Free),
                         [](const testing::TestParamInfo<TEntry>& info) {
                             return info.param == TEntry::Contended ? "HeldByAnother" : "Free";
                         });

class MonitorTerminateWhileWaiting : public MonitorTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(MonitorTerminateWhileWaiting, LeavesWithInterruptAtItsDepthAndUnlisted) {
    const std::int32_t depth = GetParam();
    TWaiter doomed(FMonitor, depth);
    ASSERT_TRUE(Listed(doomed));
    TWaiter next(FMonitor, 1);
    ASSERT_TRUE(Listed(next));

    doomed.Thread->Terminate();
    ASSERT_TRUE(Signalled(doomed.Woke));
    ASSERT_TRUE(doomed.Thread.Join());
    EXPECT_EQ(doomed.Raised.kind, "EInterrupt");
    EXPECT_EQ(doomed.Raised.message, "");
    EXPECT_EQ(doomed.DepthAfterWait, depth);
    EXPECT_EQ(doomed.ExitRaised.kind, "nothing") << "Wait did not take the monitor back to its depth";
    EXPECT_EQ(doomed.DepthAtEnd, 0);

    NotifyOne();  // an entry left behind by the terminated waiter would take this one
    ASSERT_TRUE(Signalled(next.Woke));
    EXPECT_EQ(next.Raised.kind, "nothing");
}

INSTANTIATE_TEST_SUITE_P(Depths, MonitorTerminateWhileWaiting, testing::Values(1, 2));

TEST_F(MonitorTest, NotifyTakenByAWaiterThatIsTerminatedPassesToTheNext) {
    TWaiter doomed(FMonitor, 1);
    ASSERT_TRUE(Listed(doomed));
    TWaiter next(FMonitor, 1);
    ASSERT_TRUE(Listed(next));
    {
        TSyncScope scope(FMonitor);
        // The flag first: the doomed waiter, woken by the Notify, sees it at
        // once and leaves with the notification it took. (If a slice of its
        // happens to end between the two calls it withdraws its own event
        // instead, and the Notify reaches `next` directly; either way `next`
        // must wake.)
        doomed.Thread->Terminate();
        FMonitor.Notify();
    }
    ASSERT_TRUE(Signalled(doomed.Woke));
    EXPECT_EQ(doomed.Raised.kind, "EInterrupt");
    EXPECT_EQ(doomed.DepthAfterWait, 1);
    EXPECT_TRUE(Signalled(next.Woke)) << "the notification left with the terminated waiter";
    EXPECT_EQ(next.Raised.kind, "nothing");
}

// --- Abandonment -----------------------------------------------------------------

struct TAbandonCase {
    std::int32_t depth;
    bool detached;
};

void PrintTo(const TAbandonCase& c, std::ostream* os) {
    *os << "depth " << c.depth << (c.detached ? ", detached" : ", joined");
}

class MonitorAbandoned : public MonitorTest, public testing::WithParamInterface<TAbandonCase> {};

TEST_P(MonitorAbandoned, NextEntryReportsItOnceAndTheOneAfterSucceeds) {
    const TAbandonCase c = GetParam();
    TSimpleEvent entered;
    std::thread owner([&monitor = FMonitor, &entered, depth = c.depth] {
        for (std::int32_t i = 0; i < depth; ++i) monitor.EnterSyncronize();
        entered.SetEvent();  // and ends without a single exit
    });
    const bool ownerEntered = Signalled(entered);
    if (c.detached) {
        owner.detach();  // it may still be on its way out: the entry below waits for it
    } else {
        owner.join();
    }
    ASSERT_TRUE(ownerEntered);

    const TRaised first = Capture([&] { FMonitor.EnterSyncronize(); });
    EXPECT_EQ(first.kind, "EWaitFor");
    EXPECT_EQ(first.message, "2");
    EXPECT_EQ(LockCount(), 0);

    const TRaised second = Capture([&] { FMonitor.EnterSyncronize(); });
    EXPECT_EQ(second.kind, "nothing");
    EXPECT_EQ(LockCount(), 1);
    if (second.kind == "nothing") FMonitor.ExitSyncronize();
}

INSTANTIATE_TEST_SUITE_P(Owners, MonitorAbandoned,
                         testing::Values(TAbandonCase{1, false}, TAbandonCase{2, false}, TAbandonCase{1, true},
                                         TAbandonCase{2, true}),
                         [](const testing::TestParamInfo<TAbandonCase>& info) {
                             return std::string(info.param.detached ? "Detached" : "Joined") + "Depth" +
                                    std::to_string(info.param.depth);
                         });

class MonitorAbandonedWhileWaiting : public MonitorTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(MonitorAbandonedWhileWaiting, WaitReportsItAndHoldsItsDepth) {
    const std::int32_t depth = GetParam();
    TWaiter waiter(FMonitor, depth);
    ASSERT_TRUE(Listed(waiter));
    TOwnedThread notifier([&] {
        FMonitor.EnterSyncronize();
        FMonitor.Notify();  // and ends without its exit
    });
    ASSERT_TRUE(notifier.Join());

    ASSERT_TRUE(Signalled(waiter.Woke));
    ASSERT_TRUE(waiter.Thread.Join());
    EXPECT_EQ(waiter.Raised.kind, "EWaitFor");
    EXPECT_EQ(waiter.Raised.message, "2");
    EXPECT_EQ(waiter.DepthAfterWait, depth);
    EXPECT_EQ(waiter.ExitRaised.kind, "nothing");
    EXPECT_EQ(EnterAndExit().kind, "nothing");
}

INSTANTIATE_TEST_SUITE_P(Depths, MonitorAbandonedWhileWaiting, testing::Values(1, 2));

}  // namespace

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "mutex:CaptureReleaseNotOwned\n"; }
#endif
