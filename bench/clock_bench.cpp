// What holding time costs, against what it replaces, in the same run:
//  - a 10 ms pause at 1x, never paused, against std::this_thread::sleep_for
//    (target: within 1.02x);
//  - resuming 10,000 threads held on a paused clock, until the last has left
//    its hold (target: within 50 ms), against one notify_all releasing as many
//    threads from a condition variable; their wake-ups while held (target: 0);
//  - from a step (what F10 does) to the stepped thread's next line in the
//    memo of the real window (target: median within 20 ms).
// Run on Qt's offscreen platform, as tools/bench does.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/monitors/shared/uTimeControls.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "observe/Recording.h"
#include "observe/Snapshot.h"
#include "threads/uRunClock.h"

namespace {

using namespace std::chrono_literals;
using uRunClock::TRunClock;

constexpr int kHeldThreads = 10000;

void BM_Hold10ms(benchmark::State& state) {
    TRunClock clock;
    uObservation::TThreadRecord& record = uObservation::CurrentThreadRecord();
    for (auto _ : state) clock.Hold(10ms, record);
}

void BM_SleepFor10ms(benchmark::State& state) {
    for (auto _ : state) std::this_thread::sleep_for(10ms);
}

long VoluntarySwitches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return 0;
}

// kHeldThreads threads (small stacks) held on a paused clock; the time from
// Resume until the last has left its hold. Before that, their wake-ups over
// one second while held.
struct THeld {
    TRunClock* Clock;
    std::latch* Left;
    std::atomic<pid_t>* Tid;
};

void* HoldOnce(void* arg) {
    auto* held = static_cast<THeld*>(arg);
    held->Tid->store(gettid());
    held->Clock->Hold(0ms, uObservation::CurrentThreadRecord());  // held while paused, free at once on resume
    held->Left->count_down();
    return nullptr;
}

void BM_Resume10000Held(benchmark::State& state) {
    double wakeups = 0, resumeCall = 0;
    for (auto _ : state) {
        TRunClock clock;
        clock.Pause();
        std::latch left(kHeldThreads);
        std::vector<std::atomic<pid_t>> tids(kHeldThreads);
        std::vector<THeld> held(kHeldThreads);
        std::vector<pthread_t> threads(kHeldThreads);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        for (int i = 0; i < kHeldThreads; ++i) {
            held[i] = {&clock, &left, &tids[i]};
            pthread_create(&threads[i], &attr, HoldOnce, &held[i]);
        }
        pthread_attr_destroy(&attr);
        clock.AwaitHolds(kHeldThreads, 60s);
        std::this_thread::sleep_for(100ms);  // every one asleep in its wait
        std::vector<long> before(kHeldThreads);
        for (int i = 0; i < kHeldThreads; ++i) before[i] = VoluntarySwitches(tids[i]);
        std::this_thread::sleep_for(1s);
        long woke = 0;
        for (int i = 0; i < kHeldThreads; ++i) woke += VoluntarySwitches(tids[i]) - before[i];
        wakeups += static_cast<double>(woke);  // over one second

        const auto start = std::chrono::steady_clock::now();
        clock.Resume();
        resumeCall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        left.wait();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (pthread_t thread : threads) pthread_join(thread, nullptr);
    }
    state.counters["held_wakeups_per_s"] = wakeups / static_cast<double>(state.iterations());
    state.counters["resume_call_ms"] = resumeCall * 1e3 / static_cast<double>(state.iterations());
}

// The anchor: as many threads (the same small stacks) asleep in an untimed
// std::condition_variable::wait, released by one notify_all; the time until
// the last has returned from its wait.
struct TCondHeld {
    std::mutex* Lock;
    std::condition_variable* Released;
    bool* Go;
    std::latch* Waiting;
    std::latch* Left;
};

void* WaitOnce(void* arg) {
    auto* held = static_cast<TCondHeld*>(arg);
    {
        std::unique_lock lock(*held->Lock);
        held->Waiting->count_down();
        held->Released->wait(lock, [&] { return *held->Go; });
    }
    held->Left->count_down();
    return nullptr;
}

void BM_NotifyAll10000Waiting(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable released;
        bool go = false;
        std::latch waiting(kHeldThreads), left(kHeldThreads);
        TCondHeld held{&lock, &released, &go, &waiting, &left};
        std::vector<pthread_t> threads(kHeldThreads);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        for (pthread_t& thread : threads) pthread_create(&thread, &attr, WaitOnce, &held);
        pthread_attr_destroy(&attr);
        waiting.wait();
        std::this_thread::sleep_for(100ms);  // every one asleep in its wait
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard guard(lock);
            go = true;
        }
        released.notify_all();
        left.wait();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (pthread_t thread : threads) pthread_join(thread, nullptr);
    }
}

// The real window, its clock paused with a Guarded Suspension run held at
// its pauses: each iteration steps until a step gives a line, and times that
// step from the call to the line in the memo.
void BM_StepToLine(benchmark::State& state) {
    TRunClock& clock = TRunClock::Process();
    uTimeControls::TTimeControls& time = uTimeControls::TTimeControls::Instance();
    ufrmRavelin::TfrmRavelin& window = *ufrmRavelin::frmRavelin;
    const auto lines = [&] { return window.memoLog->document()->blockCount(); };
    if (!clock.Paused()) time.TogglePause();
    std::size_t run = 0;
    const auto start = [&] {
        run = uObservation::Snapshot().Runs.size();
        window.btnGuardedSuspension->click();
    };
    // Every thread of the run held (a pause with its time left shown),
    // waiting or ended: no step's thread still on its way.
    const auto still = [&] {
        const uObservation::TSnapshot snapshot = uObservation::Snapshot();
        if (run >= snapshot.Runs.size()) return false;
        for (const auto& thread : snapshot.Runs[run].Threads) {
            const bool held = thread.State == uObservation::TState::Sleeping && thread.PauseLeftUs >= 0;
            if (!held && thread.State != uObservation::TState::Waiting && thread.State != uObservation::TState::Ended)
                return false;
        }
        return true;
    };
    // Holds of this run: its threads held in a pause.
    const auto holds = [&] {
        std::size_t held = 0;
        const uObservation::TSnapshot snapshot = uObservation::Snapshot();
        for (const auto& thread : snapshot.Runs.at(run).Threads)
            if (thread.State == uObservation::TState::Sleeping) ++held;
        return held;
    };
    start();
    for (auto _ : state) {
        for (;;) {
            while (!still()) QCoreApplication::processEvents();
            if (holds() == 0) start();  // the run has ended
            while (!still()) QCoreApplication::processEvents();
            const int before = lines();
            const auto begun = std::chrono::steady_clock::now();
            time.Step();
            while (lines() == before && !still()) QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (lines() > before) {
                state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
                break;
            }
        }
    }
    time.TogglePause();
}

BENCHMARK(BM_Hold10ms)->Iterations(50)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepFor10ms)->Iterations(50)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resume10000Held)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotifyAll10000Waiting)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepToLine)->Iterations(30)->Repetitions(3)->DisplayAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians of the repetitions:\n");
    const auto* hold = reporter.Find("BM_Hold10ms");
    const auto* sleep = reporter.Find("BM_SleepFor10ms");
    if (hold && sleep) {
        const double ratio = hold->RealNs / sleep->RealNs;
        RavelinBench::PrintRatio("a 10 ms pause at 1x", hold->RealNs / 1e6, "std::this_thread::sleep_for(10ms)",
                                 sleep->RealNs / 1e6, "ms", ratio, "<= 1.02", ratio <= 1.02);
    }
    if (const auto* resume = reporter.Find("BM_Resume10000Held")) {
        const double ms = resume->RealNs / 1e6;
        std::printf("%-34s %12.2f ms  target <= 50 ms: %s\n", "resuming 10,000 held threads", ms, ms <= 50 ? "met" : "NOT MET");
        if (const auto* anchor = reporter.Find("BM_NotifyAll10000Waiting"))
            RavelinBench::PrintInfo("resuming 10,000 held threads", ms, "notify_all to 10,000 cv waiters",
                                    anchor->RealNs / 1e6, "ms");
        const double wakeups = resume->Counters.at("held_wakeups_per_s");
        std::printf("%-34s %12.2f /s  target 0: %s\n", "wake-ups of 10,000 held threads", wakeups,
                    wakeups == 0 ? "met" : "NOT MET");
    }
    if (const auto* step = reporter.Find("BM_StepToLine")) {
        const double ms = step->RealNs / 1e6;
        std::printf("%-34s %12.2f ms  target <= 20 ms: %s\n", "a step to its thread's next line", ms,
                    ms <= 20 ? "met" : "NOT MET");
    }
}

}  // namespace

int main(int argc, char** argv) { RavelinBench::RunWindowedAndExit(argc, argv, &PrintRatios); }
