// TThread: the body starts only after the most-derived constructor; a failed
// construction leaves nothing running; who destroys the object and when; an
// exception leaving a body; CurrentThread for our threads and foreign ones;
// Terminate waking a registered wait; the creation failure.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Thread.h"
#include "support/ThreadKit.h"

namespace {

using Platform::TSimpleEvent;
using Platform::TThread;
using RavelinTest::Asleep;
using RavelinTest::kBoundMs;
using RavelinTest::Signalled;

using ThreadTest = RavelinTest::TThreadTest;

// --- Start after construction -------------------------------------------------

class TMiddle : public TThread {
protected:
    TMiddle() = default;
};

class TLateField : public TMiddle {
public:
    int SeenValue = -1;  // written by the body before Done is set
    bool SawConstructed = false;
    TSimpleEvent Done;

protected:
    TLateField() {
        // Widens the window for a thread that would start with a base
        // constructor: it would run its body now and see neither field.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FValue = 42;
        FConstructed.store(true);
    }

    void Execute() override {
        SeenValue = FValue;
        SawConstructed = FConstructed.load();
        Done.SetEvent();
    }

private:
    int FValue = 0;
    std::atomic<bool> FConstructed{false};
};

TEST_F(ThreadTest, BodyStartsOnlyAfterTheMostDerivedConstructor) {
    TLateField* thread = TThread::Create<TLateField>();
    ASSERT_TRUE(thread->WaitFor(kBoundMs));
    EXPECT_TRUE(thread->SawConstructed);
    EXPECT_EQ(thread->SeenValue, 42);
    delete thread;
}

// Observes the destruction of the TThread part of a thread object.
class TTracked : public TThread {
public:
    ~TTracked() override { FDestroyed.SetEvent(); }

protected:
    explicit TTracked(TSimpleEvent& destroyed) : FDestroyed(destroyed) {}

private:
    TSimpleEvent& FDestroyed;
};

class TRefusing : public TTracked {
public:
    static inline std::atomic<bool> BodyRan{false};

protected:
    explicit TRefusing(TSimpleEvent& destroyed) : TTracked(destroyed) {
        throw std::runtime_error("refused");
    }
    void Execute() override { BodyRan = true; }
};

TEST_F(ThreadTest, ConstructorThatRaisesDestroysTheObjectAndTheBodyNeverRuns) {
    TSimpleEvent destroyed;
    EXPECT_THROW(TThread::Create<TRefusing>(destroyed), std::runtime_error);
    // The held thread has been joined by then (the destructor waits for it),
    // so a body it ran would show now.
    EXPECT_TRUE(destroyed.IsSet());
    EXPECT_FALSE(TRefusing::BodyRan);
}

// --- Lifetime and exceptions -------------------------------------------------------

struct TLifetimeCase {
    bool freeOnTerminate;
    bool raises;
    bool deletedAtOnce = false;  // the creator deletes it right after Create, body running or not
};

// What a thread object saw of its own life. Written by the thread before
// `destroyed` is set; read by the test after that.
struct TLifeRecord {
    std::thread::id bodyThread;
    std::thread::id destructorThread;
    bool bodyEnded = false;
    bool bodyEndedBeforeDestructor = false;
    int destructions = 0;
    TSimpleEvent destroyed;
};

class TRecorded : public TThread {
public:
    ~TRecorded() override {
        FRecord.destructorThread = std::this_thread::get_id();
        FRecord.bodyEndedBeforeDestructor = FRecord.bodyEnded;
        ++FRecord.destructions;
        FRecord.destroyed.SetEvent();
    }

protected:
    TRecorded(TLifeRecord& record, TLifetimeCase c)
        : FRecord(record), FRaises(c.raises), FSlow(c.deletedAtOnce) {
        SetFreeOnTerminate(c.freeOnTerminate);
    }

    void Execute() override {
        FRecord.bodyThread = std::this_thread::get_id();
        // Widens the window in which a destructor that did not wait would run
        // while the body is still going.
        if (FSlow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FRecord.bodyEnded = true;  // the last thing the body does, raising or not
        if (FRaises) throw Platform::EListError(u"body failed");
    }

private:
    TLifeRecord& FRecord;
    bool FRaises;
    bool FSlow;
};

void PrintTo(const TLifetimeCase& c, std::ostream* os) {
    *os << (c.freeOnTerminate ? "FreeOnTerminate" : "owned by its creator") << (c.raises ? ", body raises" : "")
        << (c.deletedAtOnce ? ", deleted at once" : "");
}

class ThreadLifetime : public ThreadTest, public testing::WithParamInterface<TLifetimeCase> {};

TEST_P(ThreadLifetime, ObjectIsDestroyedOnceAfterTheBodyByItsOwner) {
    const TLifetimeCase c = GetParam();
    TLifeRecord record;
    TRecorded* thread = TThread::Create<TRecorded>(record, c);
    if (c.freeOnTerminate) {
        // Ours no more: it frees itself on its own thread.
        ASSERT_TRUE(Signalled(record.destroyed));
        EXPECT_EQ(record.destructorThread, record.bodyThread);
    } else if (c.deletedAtOnce) {
        delete thread;  // waits for the body before destroying any part of the object
        EXPECT_EQ(record.destructorThread, std::this_thread::get_id());
    } else {
        ASSERT_TRUE(thread->WaitFor(kBoundMs));  // an exception from the body ends it all the same
        EXPECT_FALSE(record.destroyed.IsSet());
        delete thread;
        EXPECT_EQ(record.destructorThread, std::this_thread::get_id());
    }
    EXPECT_NE(record.bodyThread, std::this_thread::get_id());
    EXPECT_TRUE(record.bodyEndedBeforeDestructor);
    EXPECT_EQ(record.destructions, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadLifetime,
                         testing::Values(TLifetimeCase{false, false}, TLifetimeCase{false, true},
                                         TLifetimeCase{true, false}, TLifetimeCase{true, true},
                                         TLifetimeCase{false, false, true}),
                         [](const testing::TestParamInfo<TLifetimeCase>& info) {
                             return std::string(info.param.freeOnTerminate ? "FreeOnTerminate" : "OwnedByCreator") +
                                    (info.param.raises ? "BodyRaises" : "BodyReturns") +
                                    (info.param.deletedAtOnce ? "DeletedAtOnce" : "");
                         });

// --- CurrentThread -------------------------------------------------------------------

class TSelfSeeing : public TThread {
public:
    TThread* Seen = nullptr;        // written by the body
    TThread* SeenAgain = nullptr;   // written by the body

protected:
    TSelfSeeing() = default;
    void Execute() override {
        Seen = CurrentThread();
        SeenAgain = CurrentThread();
    }
};

TEST_F(ThreadTest, CurrentThreadIsTheObjectInsideItsBody) {
    TSelfSeeing* thread = TThread::Create<TSelfSeeing>();
    ASSERT_TRUE(thread->WaitFor(kBoundMs));
    EXPECT_EQ(thread->Seen, thread);
    EXPECT_EQ(thread->SeenAgain, thread);
    delete thread;
}

TEST_F(ThreadTest, CurrentThreadOfAForeignThreadIsAStandInNeverTerminated) {
    TThread* main = TThread::CurrentThread();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(TThread::CurrentThread(), main);
    EXPECT_FALSE(main->Terminated());

    TThread* other = nullptr;
    TThread* otherAgain = nullptr;
    bool otherTerminated = true;
    std::thread foreign([&] {
        other = TThread::CurrentThread();
        otherAgain = TThread::CurrentThread();
        otherTerminated = other->Terminated();
    });
    foreign.join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, main);
    EXPECT_EQ(otherAgain, other);
    EXPECT_FALSE(otherTerminated);
}

// --- Terminate and a registered wait --------------------------------------------------
// A body registers its wait (TBlocking), looks at its flag and sleeps on an
// event without a time limit, as the monitor's waits do. Terminate must get it
// out whether it is asleep by then or was terminated before it registered; a
// Terminate it missed would leave it asleep for good. And it must set the flag
// before it wakes: a woken thread tells a Terminate from any other wake-up by
// its flag alone (the monitor's waiter takes a wake with its flag clear for a
// Notify, and goes on with its event still listed).

// What Terminate's wake found when it was called (on the terminating thread).
struct TWakeSeen {
    std::atomic<bool> called{false};
    std::atomic<bool> flagSet{false};  // the woken thread's Terminated at the call
};

class TEventWake final : public TThread::TWake {
public:
    TEventWake(TSimpleEvent& event, const TThread& sleeper, TWakeSeen& seen)
        : FEvent(event), FSleeper(sleeper), FSeen(seen) {}
    void Wake() noexcept override {
        FSeen.flagSet = FSleeper.Terminated();
        FSeen.called = true;
        FEvent.SetEvent();
    }

private:
    TSimpleEvent& FEvent;
    const TThread& FSleeper;
    TWakeSeen& FSeen;
};

class TRegisteredSleeper : public TThread {
public:
    std::atomic<pid_t> Tid{0};
    TSimpleEvent Go;             // it registers once this is set
    bool SawTerminated = false;  // written by the body
    TWakeSeen WakeSeen;

protected:
    TRegisteredSleeper() = default;
    void Execute() override {
        Tid = gettid();
        Go.WaitFor(Platform::INFINITE);
        TSimpleEvent event;
        TEventWake wake(event, *this, WakeSeen);
        TBlocking blocking(wake);
        if (!Terminated()) event.WaitFor(Platform::INFINITE);
        SawTerminated = Terminated();
    }
};

class ThreadTerminate : public ThreadTest, public testing::WithParamInterface<bool> {};

TEST_P(ThreadTerminate, SetsTheFlagThenWakesTheRegisteredWaitOrIsSeenBeforeItSleeps) {
    const bool asleepFirst = GetParam();
    TRegisteredSleeper* thread = TThread::Create<TRegisteredSleeper>();
    if (asleepFirst) thread->Go.SetEvent();
    ASSERT_TRUE(Asleep(thread->Tid));  // in its wait, or before it registers
    thread->Terminate();
    if (!asleepFirst) thread->Go.SetEvent();
    ASSERT_TRUE(thread->WaitFor(kBoundMs));
    EXPECT_TRUE(thread->SawTerminated);
    // Asleep in its wait, it was woken, its flag already set; registered too
    // late, it had nothing to be woken from.
    EXPECT_EQ(thread->WakeSeen.called.load(), asleepFirst);
    EXPECT_TRUE(!thread->WakeSeen.called || thread->WakeSeen.flagSet) << "woken while its flag was still clear";
    delete thread;
}

INSTANTIATE_TEST_SUITE_P(When, ThreadTerminate, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "AsleepInItsWait" : "BeforeItRegisters";
});

// --- Creation failure -------------------------------------------------------------------

class TNeverStarted : public TThread {
protected:
    TNeverStarted() = default;
    void Execute() override {}
};

// The system refuses a new thread when the user's thread limit is reached.
// The limit is per user and root is exempt, so this runs in a child process
// that leaves root for an unprivileged user first; nothing of it reaches the
// rest of the suite. Exits 0 when Create raised EThread.
[[noreturn]] void CreateBeyondTheThreadLimit() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(10);
    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    const rlimit none{1, limit.rlim_max};  // this process alone is already at it
    setrlimit(RLIMIT_NPROC, &none);
    int code = 11;
    try {
        delete TThread::Create<TNeverStarted>();
        code = 12;  // created after all
    } catch (const Platform::EThread& e) {
        std::fprintf(stderr, "EThread: %s\n", e.what());
        code = 0;
    }
    setrlimit(RLIMIT_NPROC, &limit);  // leak checkers at exit need threads of their own
    std::exit(code);
}

TEST(ThreadDeathTest, CreationFailureRaisesEThreadWithTheSystemsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: a fork would keep one thread only
    EXPECT_EXIT(CreateBeyondTheThreadLimit(), testing::ExitedWithCode(0),
                "EThread: Thread creation error: Resource temporarily unavailable");
}

}  // namespace
