// Helpers for the core's concurrency tests: bounded waits, a creator-owned
// thread that runs a callable and is joined with a bound, a watchdog for the
// waits that cannot be bounded (a monitor entry made by the test's own
// thread), so that a deadlock in the code under test fails a test instead of
// hanging the run, and TThreadTest, the fixture of every test that runs threads.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/Event.h"
#include "platform/Sleep.h"
#include "platform/Thread.h"
#include "platform/WaitResult.h"

namespace RavelinTest {

// The longest a test waits for something that must happen; only a fault gets near it.
constexpr std::uint32_t kBoundMs = 10000;

// How long a test watches for something that must not happen. Longer than two
// 100 ms slices, so a wake-up that would come at the end of one (an entrant's
// look for a dead owner) shows too.
constexpr std::uint32_t kQuietMs = 250;

// The scale the fixture gives the scenarios' random pauses: a thousandth.
constexpr double kShortPauses = 0.001;

inline bool Signalled(Platform::TSimpleEvent& event, std::uint32_t limitMs = kBoundMs) {
    return event.WaitFor(limitMs) == Platform::TWaitResult::wrSignaled;
}

// Polls `condition` until it holds or `limitMs` passes; returns whether it held.
// For states that only a poll can see (a request queued, a thread asleep).
inline bool Eventually(const std::function<bool()>& condition, std::uint32_t limitMs = kBoundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// --- Threads as the kernel sees them (/proc/self/task) ---------------------------
// For what only the kernel knows: whether a thread sleeps, and how often it
// has gone to sleep (woken and blocked again counts one). A thread of this
// process is named by its kernel id (gettid()).

// The ids of this process's threads now.
inline std::set<pid_t> ThreadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::stol(entry->d_name)));
        closedir(dir);
    }
    return ids;
}

// The scheduler's state letter for thread `tid` ('S' asleep), '?' once it has gone.
inline char SchedulerState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(") ");
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// How often thread `tid` has blocked so far (its voluntary context switches),
// -1 once it has gone.
inline long VoluntarySwitchesOf(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// True once the thread whose id `tid` gets (0 until then) sleeps: a poll,
// since nothing else can tell.
inline bool Asleep(const std::atomic<pid_t>& tid) {
    return Eventually([&tid] {
        const pid_t id = tid.load();
        return id != 0 && SchedulerState(id) == 'S';
    });
}

// A TThread running a callable, owned by its creator (FreeOnTerminate false).
class TBodyThread : public Platform::TThread {
protected:
    explicit TBodyThread(std::function<void()> body) : FBody(std::move(body)) {}
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};

// Starts `body` on a TBodyThread; Join (or the destructor) waits for the body
// with a bound and frees the thread.
class TOwnedThread {
public:
    explicit TOwnedThread(std::function<void()> body)
        : FThread(Platform::TThread::Create<TBodyThread>(std::move(body))) {}
    ~TOwnedThread() { Join(); }
    TOwnedThread(const TOwnedThread&) = delete;
    TOwnedThread& operator=(const TOwnedThread&) = delete;

    Platform::TThread* operator->() const noexcept { return FThread; }
    Platform::TThread* Get() const noexcept { return FThread; }

    // True when the body ended within the bound. A body that does not is asked
    // to terminate (which wakes a monitor wait at once) and the test fails;
    // one that ignores even that is left running, since freeing it would
    // block for good.
    bool Join() {
        if (FThread == nullptr) return true;
        bool ended = FThread->WaitFor(kBoundMs);
        if (!ended) {
            ADD_FAILURE() << "a test thread did not end within " << kBoundMs << " ms";
            FThread->Terminate();
            if (!FThread->WaitFor(kBoundMs)) {
                FThread = nullptr;
                return false;
            }
        }
        delete FThread;
        FThread = nullptr;
        return ended;
    }

private:
    Platform::TThread* FThread;
};

// Ends the process with a message when the test that made it has not finished
// within `limit`: the test's own thread can block in code under test where no
// bound can be put (it is never asked to terminate), and a clear failure beats
// waiting for the runner's time-out.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds limit = std::chrono::seconds(60))
        : FGuard([this, limit] {
              std::unique_lock guard(FLock);
              if (!FChanged.wait_for(guard, limit, [this] { return FDone; })) {
                  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
                  std::fprintf(stderr, "watchdog: %s.%s still running after %lld s, giving up\n",
                               test ? test->test_suite_name() : "?", test ? test->name() : "?",
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}

    ~TWatchdog() {
        {
            std::lock_guard guard(FLock);
            FDone = true;
        }
        FChanged.notify_one();
        FGuard.join();
    }

    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDone = false;  // guarded by FLock
    std::thread FGuard;  // last: starts once the fields above exist
};

// The fixture of every test that runs threads: a watchdog for the whole test
// (set-up and tear-down included) and the scenarios' random pauses shortened
// to kShortPauses through Platform::SetSleepScale, back to 1 afterwards. Works
// in the constructor and destructor, so subclasses' SetUp and TearDown need
// not call it.
class TThreadTest : public ::testing::Test {
protected:
    explicit TThreadTest(std::chrono::seconds limit = std::chrono::seconds(60)) : FWatchdog(limit) {
        Platform::SetSleepScale(kShortPauses);
    }
    ~TThreadTest() override { Platform::SetSleepScale(1.0); }

private:
    TWatchdog FWatchdog;
};

}  // namespace RavelinTest
