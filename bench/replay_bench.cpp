// Replay: a Worker Thread run recorded with its pauses cut to zero (the test
// seam, Platform::SetSleepScale(0)), then replayed whole, again and again. A
// replay moves one thread at a time, so each call it makes is at least one
// hand-over from one thread to the next (the gate lets the next thread go on a
// futex word of its own, and the one it let go settles). The figure: a
// replay's time against (its calls × one thread-to-thread hand-over), the
// hand-over measured in the same run as half of a futex ping-pong between two
// threads. Target: at most 2x. Lines are served on this (the main) thread, as
// the window would, through a wake hook and Platform::CheckSynchronize. The
// repetitions of the two are interleaved: on a shared machine both see the
// same load.
//
// Each replay leaves its five workers parked (a pool never ends): they are
// blocked, not held, and cost the next replay nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/FutexHandOver.h"
#include "gate/Gate.h"
#include "observe/Registry.h"
#include "observe/Snapshot.h"
#include "platform/Futex.h"
#include "platform/Sleep.h"
#include "platform/Synchronize.h"
#include "experiments/Replay.h"
#include "scenarios/uWorkerThread.h"
#include "threads/uThreadBase.h"

namespace {

// --- serving lines on the main thread -------------------------------------------

std::mutex gWakeLock;
std::condition_variable gWake;
unsigned long long gWakes = 0;

// Notified once the lock is released: woken under it, the main thread would
// find it still held and sleep again at once.
void WakeMain() {
    {
        std::lock_guard guard(gWakeLock);
        ++gWakes;
    }
    gWake.notify_all();
}

std::size_t gLines = 0;  // main thread only

// Serves lines until `done`, looking again at least every `poll` when no line
// comes (what ends a replay wakes nobody here).
template <class Done>
void ServeUntil(Done done, std::chrono::microseconds poll = std::chrono::milliseconds(1)) {
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard guard(gWakeLock);
            seen = gWakes;
        }
        Platform::CheckSynchronize();
        if (done()) return;
        if (Platform::PendingSynchronizeCount() != 0) continue;
        std::unique_lock guard(gWakeLock);
        gWake.wait_for(guard, poll, [&] { return gWakes != seen; });
    }
}

constexpr std::size_t kLines = 2 * uWorkerThread::kClients * uWorkerThread::kRequestsPerClient;

std::int32_t gOriginal = 0;
std::size_t gCalls = 0;

void RecordOriginal() {
    if (gOriginal != 0) return;
    Platform::SetWakeMainThread(WakeMain);
    uThreadBase::SetLogSink([](const Platform::String&) { ++gLines; });
    Platform::SetSleepScale(0.0);
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);
    gOriginal = uObservation::Snapshot().Runs.back().Number;
    // Over once every line is in and the workers have parked.
    ServeUntil([&] { return gLines == kLines && channel->WaitingCount() == uWorkerThread::kPoolSize; });
    uObservation::TScheduleData data;
    Platform::String title;
    uObservation::TRegistry::Process().ScheduleOf(gOriginal, data, title);
    for (const auto& calls : data.Calls) gCalls += calls.size();
}

void BM_ReplayWorkerThreadRun(benchmark::State& state) {
    RecordOriginal();
    for (auto _ : state) {
        const std::size_t lines = gLines;
        std::string problem;
        if (uReplay::Replay(gOriginal, {}, problem).Run == 0) {
            state.SkipWithError(problem.c_str());
            return;
        }
        const std::int32_t replay = uObservation::Snapshot().Runs.back().Number;
        // Every line in, then the last calls: the replay is over once the gate
        // no longer follows it. Looked at often, so the figure is the replay's
        // time and not a sleep's that outlasts it.
        ServeUntil([&] { return gLines == lines + kLines; });
        ServeUntil([&] { return !uObservation::TGate::Process().Following(replay); }, std::chrono::microseconds(20));
    }
    state.counters["calls"] = static_cast<double>(gCalls);
}

using RavelinBench::BM_FutexHandOverPair;

// Keeps each benchmark's median real time, ns.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    std::map<std::string, double> Medians;
};

constexpr int kRepetitions = 5;
BENCHMARK(BM_FutexHandOverPair)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReplayWorkerThreadRun)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The two benchmarks' repetitions interleaved, so that both see the same
    // load on a shared machine (a flag given on the command line wins).
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto pair = reporter.Medians.find("BM_FutexHandOverPair");
    const auto replay = reporter.Medians.find("BM_ReplayWorkerThreadRun");
    if (pair != reporter.Medians.end() && replay != reporter.Medians.end() && gCalls != 0) {
        const double handOverNs = pair->second / 2;
        const double budgetNs = static_cast<double>(gCalls) * handOverNs;
        const double ratio = replay->second / budgetNs;
        std::printf("\nA replay of %zu calls: %.2f ms; one hand-over %.2f us; calls x hand-over %.2f ms; ratio %.2f (target <= 2.0: %s)\n",
                    gCalls, replay->second / 1e6, handOverNs / 1e3, budgetNs / 1e6, ratio, ratio <= 2.0 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
