// The monitor's contract: misuse, re-entrant Wait, the order and reach of
// notifications, what a withdrawing waiter passes on, termination while
// entering or waiting, monitors left held by a thread that ended, and the
// same guarantees for an object's named conditions, each apart from the
// others and from the object's own wait set.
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

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "monitor/WaitingList.h"
#include "monitor/uCondition.h"
#include "monitor/uThreadObj.h"
#include "observe/History.h"
#include "observe/Recording.h"
#include "present/Words.h"
#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"
#include "platform/Thread.h"
#include "support/ThreadKit.h"

namespace {

using Platform::TSimpleEvent;
using RavelinTest::Asleep;
using RavelinTest::Eventually;
using RavelinTest::kBoundMs;
using RavelinTest::kQuietMs;
using RavelinTest::SchedulerState;
using RavelinTest::Signalled;
using RavelinTest::TOwnedThread;
using uThreadObj::LockCount;
using uThreadObj::TCondition;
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
// times, waits once (on `condition`, or on the object's own wait set without
// one), and then leaves as a bracket does: one exit per entry.
class TWaiter {
public:
    TWaiter(TSyncObjBase& monitor, std::int32_t depth, TCondition* condition = nullptr)
        : Thread([this, &monitor, depth, condition] { Run(monitor, depth, condition); }) {}

    TSimpleEvent Holding;  // set while it holds the monitor, right before Wait
    TSimpleEvent Woke;     // set once Wait has returned or raised
    // Written by the waiter before it sets Woke (or, for the last two, before its body ends).
    TRaised Raised;                      // what Wait raised
    std::int32_t DepthAfterWait = -1;    // LockCount when Wait was over
    TRaised ExitRaised;                  // what its `depth` exits raised
    std::int32_t DepthAtEnd = -1;        // LockCount after them
    TOwnedThread Thread;                 // last: starts once the fields above exist

private:
    void Run(TSyncObjBase& monitor, std::int32_t depth, TCondition* condition) {
        for (std::int32_t i = 0; i < depth; ++i) monitor.EnterSyncronize();
        Holding.SetEvent();
        Raised = Capture([&] {
            if (condition != nullptr)
                condition->Wait();
            else
                monitor.Wait();
        });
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
// Waits have no time limit now, and an entrant's sleep ends only to look for a
// dead owner: a terminated thread that Terminate did not wake would stay in
// Wait for good (and the test fail at its bound), and the tests need not wait
// for any slice to end. An entrant would still leave when its slice ended and
// it looked at its flag, up to 100 ms late; the entry tests lengthen the slice
// past the bound, so that only the wake gets it out while the monitor is held.

// An entrant's slice longer than the bound, for the object's lifetime.
class TLongEntrySlice {
public:
    TLongEntrySlice() { uThreadObj::SetEntrySliceForTesting(4 * kBoundMs); }
    ~TLongEntrySlice() { uThreadObj::SetEntrySliceForTesting(0); }
    TLongEntrySlice(const TLongEntrySlice&) = delete;
    TLongEntrySlice& operator=(const TLongEntrySlice&) = delete;
};

enum class TEntry { Contended, Free };
void PrintTo(TEntry entry, std::ostream* os) { *os << (entry == TEntry::Contended ? "held by another" : "free"); }

class MonitorTerminateWhileEntering : public MonitorTest, public testing::WithParamInterface<TEntry> {};

TEST_P(MonitorTerminateWhileEntering, LeavesAtOnceWithInterruptHoldingNothing) {
    const bool contended = GetParam() == TEntry::Contended;
    const TLongEntrySlice longSlice;
    TSimpleEvent go, started, left;
    std::atomic<pid_t> tid{0};
    std::int32_t countBefore = -1, countAfter = -1;
    TRaised raised;
    if (contended) FMonitor.EnterSyncronize();
    TOwnedThread entrant([&] {
        tid = gettid();
        Signalled(go);
        countBefore = LockCount();
        started.SetEvent();
        raised = Capture([&] { FMonitor.EnterSyncronize(); });
        countAfter = LockCount();
        left.SetEvent();
    });
    bool leftWhileHeld = true;
    if (contended) {
        // It sleeps on our hold until Terminate wakes it; we keep the hold
        // until it has left, or until the bound says the wake never came.
        go.SetEvent();
        const bool asleep = Signalled(started) && Asleep(tid);
        entrant->Terminate();
        leftWhileHeld = Signalled(left);
        FMonitor.ExitSyncronize();  // an entrant the wake missed leaves now
        ASSERT_TRUE(asleep);
    } else {
        // Its first attempt succeeds on a free monitor; the hold it took must be given back.
        entrant->Terminate();
        go.SetEvent();
    }
    ASSERT_TRUE(entrant.Join());

    EXPECT_TRUE(leftWhileHeld) << "Terminate did not wake the entrant: it left only once the monitor was free";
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

// The waiting list alone, on the test's thread and records of its own: a
// waiter leaving on its own (terminated, or its wait failed) withdraws its
// event, and what it passes on depends on what took the event out. A Notify
// was meant for a thread that goes on, so it passes to the oldest waiter
// left; a NotifyAll woke everyone waiting then, so nothing passes, not even
// to a waiter that came after it; an event still listed just leaves. Each
// row: first and second wait, the row's call comes, late waits, and first
// withdraws; then who is woken, what is still listed, and the history's
// wake-ups on the list's object (who woke whom is this thread throughout).
TEST(MonitorWaitingList, AWithdrawingWaiterPassesOnANotifyItTookAndNothingElse) {
    enum class TCall { None, Notify, NotifyAll };
    enum TWho { kFirst, kSecond, kLate };
    struct TCase {
        const char* name;
        TCall call;
        std::vector<bool> woken;  // first, second, late
        std::size_t listed;
        std::vector<std::pair<std::string, TWho>> wakes;  // the call, and whom; in the order written
    };
    const std::vector<TCase> cases = {
        {"still listed: it leaves, and nobody is woken", TCall::None, {false, false, false}, 2, {}},
        {"a Notify took it: the Notify passes to second, the oldest left",
         TCall::Notify,
         {true, true, false},
         1,
         {{"Notify", kFirst}, {"Notify", kSecond}}},
        {"a NotifyAll took it: nothing passes, and late, who came after, waits on",
         TCall::NotifyAll,
         {true, true, false},
         1,
         {{"NotifyAll", kFirst}, {"NotifyAll", kSecond}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        uObservation::TObjectRecord object;
        // Ids no real thread has, so that the history's rows are told apart.
        uObservation::TThreadRecord first(0xFFFF0001, u"first"), second(0xFFFF0002, u"second"),
            late(0xFFFF0003, u"late");
        uThreadObj::TWaitEvent events[] = {uThreadObj::TWaitEvent(first), uThreadObj::TWaitEvent(second),
                                           uThreadObj::TWaitEvent(late)};
        uThreadObj::TWaitingList list(object);  // after the events: it goes first, never left pointing at one
        const std::uint64_t from = uObservation::THistory::Process().Written();

        list.Enlist(events[kFirst]);
        list.Enlist(events[kSecond]);
        if (c.call == TCall::Notify) list.WakeOldest();
        if (c.call == TCall::NotifyAll) list.WakeAll();
        list.Enlist(events[kLate]);
        list.Withdraw(events[kFirst]);

        EXPECT_EQ((std::vector<bool>{events[kFirst].IsSet(), events[kSecond].IsSet(), events[kLate].IsSet()}), c.woken);
        EXPECT_EQ(list.Count(), c.listed);
        const std::uint32_t ids[] = {first.Id(), second.Id(), late.Id()};
        std::vector<std::pair<std::string, TWho>> wakes;
        for (const auto& e : uObservation::THistory::Process().Read(from).Events) {
            if (e.Kind != uObservation::THistoryEvent::TKind::Wake || e.Object != object.Id()) continue;
            EXPECT_EQ(e.Thread, uObservation::CurrentThreadRecord().Id());
            const auto who = std::find(std::begin(ids), std::end(ids), e.Woken);
            ASSERT_NE(who, std::end(ids)) << "woke thread " << e.Woken;
            wakes.emplace_back(Platform::ToUtf8(uWords::WakeCallWord(e.Call)),
                               static_cast<TWho>(who - std::begin(ids)));
        }
        EXPECT_EQ(wakes, c.wakes);
    }
}

// --- Terminate racing with the other ways out ----------------------------------
// Two ticket takers on one monitor: `doomed`, which the row terminates, and
// `other`, which nobody does. A taker enters, takes a ticket if there is one
// and waits for one otherwise. A row places the doomed taker (waiting before
// or behind the other, holding the monitor just before its Wait, blocked
// entering, or about to take a ticket that lies ready) and orders its
// Terminate against the event that would let it go on (a Notify with a
// ticket, the holder's exit, its own start): one first, or both released at
// once. However they interleave: the doomed taker ends by EInterrupt, or with
// the ticket where that event could reach it first, its holds matching its
// LockCount; the other wakes exactly once, for the one ticket left to it. So
// no wake-up is lost to a Terminate, none is stolen from the other taker and
// none comes twice.

struct TTicketMonitor : TSyncObjBase {
    int Tickets = 0;  // guarded by the monitor
};

enum class TGate { None, BeforeEntry, BeforeWait };

class TTaker {
public:
    TTaker(TTicketMonitor& monitor, TGate gate) : Thread([this, &monitor, gate] { Run(monitor, gate); }) {}

    TSimpleEvent Started;  // set right before it enters (or waits at a BeforeEntry gate)
    TSimpleEvent Holding;  // set once it holds the monitor
    TSimpleEvent Go;       // opens its gate
    TSimpleEvent Woke;     // set each time Wait returns normally
    std::atomic<pid_t> Tid{0};
    // Written by the taker before its body ends, read after Join.
    TRaised Raised;               // what its bracket raised ("nothing": it took a ticket)
    bool Entered = false;         // its entry succeeded
    std::int32_t HeldAfter = -1;  // LockCount as its bracket's body was left
    int WaitReturns = 0;          // its Wait calls that returned normally
    TRaised ExitRaised;
    std::int32_t HeldAtEnd = -1;
    TOwnedThread Thread;  // last: starts once the fields above exist

private:
    void Run(TTicketMonitor& monitor, TGate gate) {
        Tid = gettid();
        Started.SetEvent();
        Raised = Capture([&] {
            if (gate == TGate::BeforeEntry) Signalled(Go);
            monitor.EnterSyncronize();
            Entered = true;
            Holding.SetEvent();
            if (gate == TGate::BeforeWait) Signalled(Go);
            while (monitor.Tickets == 0) {
                monitor.Wait();
                ++WaitReturns;
                Woke.SetEvent();
            }
            --monitor.Tickets;
        });
        HeldAfter = LockCount();
        ExitRaised = Capture([&] {
            if (Entered) monitor.ExitSyncronize();
        });
        HeldAtEnd = LockCount();
    }
};

enum class TPlace { WaitingFirst, WaitingBehind, HoldingBeforeWait, Entering, TakingReadyTicket };
enum class TOrder { TerminateFirst, OtherFirst, Together };

struct TRaceCase {
    TPlace place;
    TOrder order;
};

std::string RaceName(const testing::TestParamInfo<TRaceCase>& info) {
    static const char* const places[] = {"WaitingFirst", "WaitingBehind", "HoldingBeforeWait", "Entering",
                                         "TakingReadyTicket"};
    static const char* const orders[] = {"TerminateFirst", "OtherFirst", "Together"};
    return std::string(places[static_cast<int>(info.param.place)]) + "_" + orders[static_cast<int>(info.param.order)];
}

void PrintTo(const TRaceCase& c, std::ostream* os) {
    *os << RaceName(testing::TestParamInfo<TRaceCase>(c, 0));
}

class MonitorTerminateRace : public RavelinTest::TThreadTest, public testing::WithParamInterface<TRaceCase> {
protected:
    // True once `taker` is listed and blocked in Wait (see the top of the file).
    [[nodiscard]] bool Listed(TTaker& taker) {
        if (!Signalled(taker.Holding)) return false;
        TSyncScope scope(FMonitor);
        return true;
    }

    TTicketMonitor FMonitor;
};

TEST_P(MonitorTerminateRace, NoWakeUpIsLostStolenOrDoubled) {
    const TRaceCase c = GetParam();
    const TGate gate = c.place == TPlace::HoldingBeforeWait   ? TGate::BeforeWait
                       : c.place == TPlace::TakingReadyTicket ? TGate::BeforeEntry
                                                              : TGate::None;
    std::unique_ptr<TTaker> doomed, other;
    if (c.place == TPlace::WaitingFirst) {
        doomed = std::make_unique<TTaker>(FMonitor, gate);
        ASSERT_TRUE(Listed(*doomed));
    }
    other = std::make_unique<TTaker>(FMonitor, TGate::None);
    ASSERT_TRUE(Listed(*other));

    // Where the doomed taker stands, and the event that would let it go on.
    bool ticketPut = false, notified = false;
    std::function<void()> letGo;
    switch (c.place) {
        case TPlace::WaitingFirst:
        case TPlace::WaitingBehind:
            if (!doomed) {
                doomed = std::make_unique<TTaker>(FMonitor, gate);
                ASSERT_TRUE(Listed(*doomed));
            }
            letGo = [&] {
                TSyncScope scope(FMonitor);
                ++FMonitor.Tickets;
                FMonitor.Notify();
            };
            ticketPut = notified = true;
            break;
        case TPlace::HoldingBeforeWait:
            doomed = std::make_unique<TTaker>(FMonitor, gate);
            ASSERT_TRUE(Signalled(doomed->Holding));
            letGo = [&] { doomed->Go.SetEvent(); };
            break;
        case TPlace::Entering:
            FMonitor.EnterSyncronize();
            doomed = std::make_unique<TTaker>(FMonitor, gate);
            ASSERT_TRUE(Signalled(doomed->Started));
            ASSERT_TRUE(Asleep(doomed->Tid));
            letGo = [&] { FMonitor.ExitSyncronize(); };
            break;
        case TPlace::TakingReadyTicket: {
            TSyncScope scope(FMonitor);
            ++FMonitor.Tickets;  // no Notify: the other taker sleeps on
            ticketPut = true;
            doomed = std::make_unique<TTaker>(FMonitor, gate);
            letGo = [&] { doomed->Go.SetEvent(); };
            break;
        }
    }
    ASSERT_TRUE(Signalled(doomed->Started));

    const auto terminate = [&] { doomed->Thread->Terminate(); };
    switch (c.order) {
        case TOrder::TerminateFirst:
            terminate();
            letGo();
            break;
        case TOrder::OtherFirst:
            letGo();
            terminate();
            break;
        case TOrder::Together: {
            TSimpleEvent both;
            TOwnedThread terminator([&] {
                Signalled(both);
                terminate();
            });
            both.SetEvent();
            letGo();
            ASSERT_TRUE(terminator.Join());
            break;
        }
    }
    ASSERT_TRUE(doomed->Thread.Join());

    // The doomed taker: out by EInterrupt, or with the ticket where the event
    // could reach it before the request (its flag is looked at after waking,
    // after entering, never while it takes a ready ticket).
    const bool mayTake = c.order != TOrder::TerminateFirst &&
                         (c.place == TPlace::WaitingFirst || c.place == TPlace::TakingReadyTicket);
    const bool took = doomed->Raised.kind == "nothing";
    if (took) {
        EXPECT_TRUE(mayTake) << "took a ticket it could not have seen before its Terminate";
    } else {
        EXPECT_EQ(doomed->Raised.kind, "EInterrupt");
    }
    EXPECT_EQ(doomed->HeldAfter, doomed->Entered ? 1 : 0) << "holds and LockCount differ";
    EXPECT_EQ(doomed->ExitRaised.kind, "nothing");
    EXPECT_EQ(doomed->HeldAtEnd, 0);
    // Woken at most by the one Notify, and only when it took the ticket with it.
    EXPECT_EQ(doomed->WaitReturns, took && c.place == TPlace::WaitingFirst ? 1 : 0);

    // The other taker gets the one ticket left to it: the notified one the
    // doomed taker did not keep, or a fresh one.
    {
        TSyncScope scope(FMonitor);
        const bool ticketLeft = ticketPut && !took;
        if (!ticketLeft) ++FMonitor.Tickets;
        if (!(ticketLeft && notified)) FMonitor.Notify();
    }
    ASSERT_TRUE(Signalled(other->Woke)) << "the other taker's notification was lost";
    ASSERT_TRUE(other->Thread.Join());
    EXPECT_EQ(other->Raised.kind, "nothing");
    EXPECT_EQ(other->WaitReturns, 1) << "the other taker was woken more than once";
    EXPECT_EQ(FMonitor.Tickets, 0);
    EXPECT_EQ(FMonitor.WaitingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MonitorTerminateRace,
    testing::Values(TRaceCase{TPlace::WaitingFirst, TOrder::TerminateFirst},
                    TRaceCase{TPlace::WaitingFirst, TOrder::OtherFirst},
                    TRaceCase{TPlace::WaitingFirst, TOrder::Together},
                    TRaceCase{TPlace::WaitingBehind, TOrder::Together},
                    TRaceCase{TPlace::HoldingBeforeWait, TOrder::TerminateFirst},
                    TRaceCase{TPlace::HoldingBeforeWait, TOrder::OtherFirst},
                    TRaceCase{TPlace::Entering, TOrder::TerminateFirst},
                    TRaceCase{TPlace::Entering, TOrder::Together},
                    TRaceCase{TPlace::TakingReadyTicket, TOrder::TerminateFirst},
                    TRaceCase{TPlace::TakingReadyTicket, TOrder::Together}),
    RaceName);

// A waiter that frees itself when its body ends (as every scenario thread
// does) may be gone right after Terminate woke it: Terminate must not touch
// it after the wake (the address sanitizer build sees it if it does).
class TSelfFreeingWaiter : public Platform::TThread {
public:
    ~TSelfFreeingWaiter() override { FGone.SetEvent(); }

protected:
    TSelfFreeingWaiter(TSyncObjBase& monitor, TSimpleEvent& holding, TSimpleEvent& gone)
        : FMonitor(monitor), FHolding(holding), FGone(gone) {
        SetFreeOnTerminate(true);
    }
    void Execute() override {
        TSyncScope scope(FMonitor);
        FHolding.SetEvent();
        for (;;) FMonitor.Wait();  // only EInterrupt gets it out
    }

private:
    TSyncObjBase& FMonitor;
    TSimpleEvent& FHolding;
    TSimpleEvent& FGone;
};

TEST_F(MonitorTest, TerminatedWaitersThatFreeThemselvesAtOnceLeaveNothingBehind) {
    constexpr int kWaiters = 16;
    TSimpleEvent holding[kWaiters], gone[kWaiters];
    std::vector<Platform::TThread*> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.push_back(Platform::TThread::Create<TSelfFreeingWaiter>(FMonitor, holding[i], gone[i]));
        ASSERT_TRUE(Signalled(holding[i]));
    }
    ASSERT_TRUE(Eventually([&] { return FMonitor.WaitingCount() == kWaiters; }));
    for (int i = 0; i < kWaiters; ++i) waiters[static_cast<std::size_t>(i)]->Terminate();  // each alive until woken
    for (auto& g : gone) ASSERT_TRUE(Signalled(g));
    EXPECT_EQ(FMonitor.WaitingCount(), 0u);
}

// --- Conditions ------------------------------------------------------------------

// Where a waiter waits, or what a call is made on: the object's own wait set
// or one of its two conditions.
enum class TOn { Own, NotFull, NotEmpty };

// What the test's thread does, one act after another:
enum class TDo {
    Notify,
    NotifyAll,
    Terminate,           // terminates waiter `Waiter`
    TerminateAndNotify,  // in one bracket: terminates `Waiter`, then a Notify on `On`
    NotifyAndEnd,        // another thread enters, a Notify on `On`, and ends holding the monitor
};

struct TAct {
    TDo Do;
    TOn On = TOn::Own;
    std::size_t Waiter = 0;
    const char* WokenAfter = "";  // one character per waiter: '1' once it has left its Wait
};

struct TConditionCase {
    const char* Name;
    std::vector<std::pair<TOn, std::int32_t>> Waiters;  // where each waits and at what depth, in the order they wait
    std::vector<TAct> Acts;
    std::vector<const char*> Raised;  // what each waiter's Wait raised ("nothing", "EInterrupt", "EWaitFor")
};

void PrintTo(const TConditionCase& c, std::ostream* os) { *os << c.Name; }

class MonitorConditions : public MonitorTest, public testing::WithParamInterface<TConditionCase> {
protected:
    TCondition* ConditionOf(TOn on) {
        switch (on) {
            case TOn::Own: return nullptr;
            case TOn::NotFull: return &FNotFull;
            case TOn::NotEmpty: return &FNotEmpty;
        }
        return nullptr;
    }

    void Call(TDo what, TOn on) {
        TCondition* condition = ConditionOf(on);
        if (what == TDo::NotifyAll) {
            if (condition != nullptr)
                condition->NotifyAll();
            else
                FMonitor.NotifyAll();
        } else if (condition != nullptr) {
            condition->Notify();
        } else {
            FMonitor.Notify();
        }
    }

    // Members of the shared object, made after it, as a derived object's are.
    TCondition FNotFull{FMonitor, u"not full"};
    TCondition FNotEmpty{FMonitor, u"not empty"};
};

// Each row lists its waiters one by one (each listed and blocked before the
// next comes), then acts; after each act the waiters marked '1' have left
// their Wait, and the others, watched for a while, have not. Every waiter
// ends holding the monitor at the depth it waited at.
TEST_P(MonitorConditions, EachConditionWakesItsOwnWaitersInOrder) {
    const TConditionCase& c = GetParam();
    std::vector<std::unique_ptr<TWaiter>> waiters;
    for (const auto& [on, depth] : c.Waiters) {
        waiters.push_back(std::make_unique<TWaiter>(FMonitor, depth, ConditionOf(on)));
        ASSERT_TRUE(Listed(*waiters.back())) << "waiter " << waiters.size() - 1;
    }
    EXPECT_EQ(FNotFull.Name(), Platform::String(u"not full"));

    for (std::size_t step = 0; step < c.Acts.size(); ++step) {
        const TAct& act = c.Acts[step];
        switch (act.Do) {
            case TDo::Notify:
            case TDo::NotifyAll: {
                TSyncScope scope(FMonitor);
                Call(act.Do, act.On);
                break;
            }
            case TDo::Terminate: waiters[act.Waiter]->Thread->Terminate(); break;
            case TDo::TerminateAndNotify: {
                // The flag first: the doomed waiter, should this Notify choose
                // it, leaves with it and must pass it on within its condition.
                TSyncScope scope(FMonitor);
                waiters[act.Waiter]->Thread->Terminate();
                Call(TDo::Notify, act.On);
                break;
            }
            case TDo::NotifyAndEnd: {
                TOwnedThread notifier([&] {
                    FMonitor.EnterSyncronize();
                    Call(TDo::Notify, act.On);  // and ends without its exit
                });
                ASSERT_TRUE(notifier.Join());
                break;
            }
        }
        const std::string woken = act.WokenAfter;
        ASSERT_EQ(woken.size(), waiters.size());
        for (std::size_t w = 0; w < waiters.size(); ++w)
            if (woken[w] == '1') {
                ASSERT_TRUE(Signalled(waiters[w]->Woke)) << "act " << step << ", waiter " << w;
            }
        // Every wake that was due has happened: one quiet window catches a stray one.
        bool quietDone = false;
        for (std::size_t w = 0; w < waiters.size(); ++w)
            if (woken[w] == '0') {
                EXPECT_FALSE(quietDone ? waiters[w]->Woke.IsSet() : Signalled(waiters[w]->Woke, kQuietMs))
                    << "act " << step << " woke waiter " << w;
                quietDone = true;
            }
    }

    for (std::size_t w = 0; w < waiters.size(); ++w) {
        ASSERT_TRUE(waiters[w]->Thread.Join()) << "waiter " << w;
        EXPECT_EQ(waiters[w]->Raised.kind, c.Raised[w]) << "waiter " << w;
        EXPECT_EQ(waiters[w]->DepthAfterWait, c.Waiters[w].second) << "waiter " << w;
        EXPECT_EQ(waiters[w]->ExitRaised.kind, "nothing") << "waiter " << w << ": not back at its depth";
    }
    EXPECT_EQ(FNotFull.WaitingCount(), 0u);
    EXPECT_EQ(FNotEmpty.WaitingCount(), 0u);
    EXPECT_EQ(FMonitor.WaitingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MonitorConditions,
    testing::Values(
        TConditionCase{"FifoWithinACondition",
                       {{TOn::NotFull, 1}, {TOn::NotEmpty, 1}, {TOn::NotFull, 2}, {TOn::NotFull, 3}},
                       {{TDo::Notify, TOn::NotFull, 0, "1000"},
                        {TDo::Notify, TOn::NotFull, 0, "1010"},
                        {TDo::Notify, TOn::NotFull, 0, "1011"},
                        {TDo::Notify, TOn::NotEmpty, 0, "1111"}},
                       {"nothing", "nothing", "nothing", "nothing"}},
        TConditionCase{"NotifyOnOneConditionWakesNoWaiterOfTheOtherNorOfTheObject",
                       {{TOn::NotEmpty, 1}, {TOn::Own, 1}},
                       {{TDo::Notify, TOn::NotFull, 0, "00"},
                        {TDo::NotifyAll, TOn::NotFull, 0, "00"},
                        {TDo::Notify, TOn::NotEmpty, 0, "10"},
                        {TDo::Notify, TOn::Own, 0, "11"}},
                       {"nothing", "nothing"}},
        TConditionCase{"TheObjectsOwnNotifyAllWakesNoConditionWaiter",
                       {{TOn::NotFull, 1}, {TOn::NotEmpty, 2}},
                       {{TDo::NotifyAll, TOn::Own, 0, "00"},
                        {TDo::NotifyAll, TOn::NotEmpty, 0, "01"},
                        {TDo::Notify, TOn::NotFull, 0, "11"}},
                       {"nothing", "nothing"}},
        TConditionCase{"NotifyAllWakesEveryWaiterOfItsConditionOnly",
                       {{TOn::NotFull, 1}, {TOn::NotEmpty, 1}, {TOn::NotFull, 2}},
                       {{TDo::NotifyAll, TOn::NotFull, 0, "101"}, {TDo::Notify, TOn::NotEmpty, 0, "111"}},
                       {"nothing", "nothing", "nothing"}},
        TConditionCase{"TerminateTakesAWaiterOutWithInterruptAtItsDepth",
                       {{TOn::NotFull, 2}, {TOn::NotFull, 1}, {TOn::NotEmpty, 1}},
                       {{TDo::Terminate, TOn::Own, 0, "100"},
                        {TDo::Notify, TOn::NotFull, 0, "110"},  // a listing left behind would take it
                        {TDo::Notify, TOn::NotEmpty, 0, "111"}},
                       {"EInterrupt", "nothing", "nothing"}},
        TConditionCase{"ANotifyTakenByATerminatedWaiterPassesToTheNextOfItsCondition",
                       {{TOn::NotFull, 1}, {TOn::NotEmpty, 1}, {TOn::NotFull, 1}},
                       {{TDo::TerminateAndNotify, TOn::NotFull, 0, "101"}, {TDo::Notify, TOn::NotEmpty, 0, "111"}},
                       {"EInterrupt", "nothing", "nothing"}},
        TConditionCase{"AHolderThatEndsAfterItsNotifyIsReportedByTheWaiterAtItsDepth",
                       {{TOn::NotFull, 2}, {TOn::NotEmpty, 1}},
                       {{TDo::NotifyAndEnd, TOn::NotFull, 0, "10"}, {TDo::Notify, TOn::NotEmpty, 0, "11"}},
                       {"EWaitFor", "nothing"}}),
    [](const testing::TestParamInfo<TConditionCase>& info) { return std::string(info.param.Name); });

// A condition's calls outside its object's bracket raise, changing nothing:
// with no hold at all, as the object's own do, and inside another object's
// bracket too (where the object's own Notify passes, looking at LockCount alone).
struct TConditionMisuse {
    TOp Op;
    bool HoldingAnother;
};

class MonitorConditionMisuse : public MonitorTest, public testing::WithParamInterface<TConditionMisuse> {
protected:
    TCondition FNotFull{FMonitor, u"not full"};
};

TEST_P(MonitorConditionMisuse, OutsideTheBracketRaisesIllegalMonitorStateAndChangesNothing) {
    const TConditionMisuse c = GetParam();
    TWaiter waiter(FMonitor, 1, &FNotFull);
    ASSERT_TRUE(Listed(waiter));

    TSyncObjBase other;
    if (c.HoldingAnother) other.EnterSyncronize();
    const TRaised raised = Capture([&] {
        switch (c.Op) {
            case TOp::Wait: FNotFull.Wait(); break;
            case TOp::Notify: FNotFull.Notify(); break;
            case TOp::NotifyAll: FNotFull.NotifyAll(); break;
        }
    });
    EXPECT_EQ(raised.kind, "EIllegalMonitorState");
    EXPECT_EQ(LockCount(), c.HoldingAnother ? 1 : 0);
    if (c.HoldingAnother) other.ExitSyncronize();

    EXPECT_FALSE(Signalled(waiter.Woke, kQuietMs)) << "a call that raised woke a waiter";
    EXPECT_EQ(FNotFull.WaitingCount(), 1u) << "a Wait that raised left itself listed";
    {
        TSyncScope scope(FMonitor);
        FNotFull.Notify();
    }
    ASSERT_TRUE(Signalled(waiter.Woke));
    EXPECT_EQ(waiter.Raised.kind, "nothing");
}

INSTANTIATE_TEST_SUITE_P(Operations, MonitorConditionMisuse,
                         testing::Values(TConditionMisuse{TOp::Wait, false}, TConditionMisuse{TOp::Notify, false},
                                         TConditionMisuse{TOp::NotifyAll, false}, TConditionMisuse{TOp::Wait, true},
                                         TConditionMisuse{TOp::Notify, true}, TConditionMisuse{TOp::NotifyAll, true}),
                         [](const testing::TestParamInfo<TConditionMisuse>& info) {
                             return OpName(info.param.Op) + (info.param.HoldingAnother ? "InAnothersBracket" : "WithoutAHold");
                         });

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
