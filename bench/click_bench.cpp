// A click: how long the "WorkerThread" handler takes to return, clicked on the
// real window (btnWorkerThread->click()). It makes a channel, starts its five
// workers and three clients: eight threads. Anchor: creating eight detached
// std::threads that do nothing. The "GuardedSuspension" click (a queue, one
// client, one server) is measured too, for information.
// Between two clicks the event loop runs outside the timed part, as it would
// between a user's clicks, delivering the lines the runs have logged so far.
// Pools never end, so every Worker Thread click leaves five more workers
// parked: the iterations are bounded (kClicks in all, up to 1,000 parked
// workers by the last one).
// Target: the WorkerThread click under 1 ms (wall time, the user's wait).
#include <benchmark/benchmark.h>

#include <QPushButton>

#include <cstdio>
#include <string>
#include <thread>

#include "app/shell/Application.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"

namespace {

using ufrmRavelin::frmRavelin;

constexpr int kRepetitions = 5;
constexpr int kClicksPerRepetition = 40;  // 200 clicks in all per benchmark

void BetweenClicks(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_EightStdThreads(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) std::thread([] {}).detach();
        BetweenClicks(state);
    }
}

void BM_WorkerThreadClick(benchmark::State& state) {
    for (auto _ : state) {
        frmRavelin->btnWorkerThread->click();
        BetweenClicks(state);
    }
}

void BM_GuardedSuspensionClick(benchmark::State& state) {
    for (auto _ : state) {
        frmRavelin->btnGuardedSuspension->click();
        BetweenClicks(state);
    }
}

BENCHMARK(BM_EightStdThreads)->Iterations(kClicksPerRepetition)->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerThreadClick)->Iterations(kClicksPerRepetition)->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardedSuspensionClick)->Iterations(kClicksPerRepetition)->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMicrosecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians (wall time per click):\n");
    const auto* anchor = reporter.Find("BM_EightStdThreads");
    const auto* worker = reporter.Find("BM_WorkerThreadClick");
    const auto* guarded = reporter.Find("BM_GuardedSuspensionClick");
    if (!anchor) return;
    const double a = anchor->RealNs / 1e3;
    if (worker) {
        const double w = worker->RealNs / 1e3;
        RavelinBench::PrintRatio("WorkerThread click", w, "eight detached std::threads", a, "us", w / a,
                                 "< 1000 us", w < 1000);
    }
    if (guarded) {
        const double g = guarded->RealNs / 1e3;
        RavelinBench::PrintInfo("GuardedSuspension click", g, "eight detached std::threads", a, "us");
    }
}

}  // namespace

int main(int argc, char** argv) { RavelinBench::RunWindowedAndExit(argc, argv, &PrintRatios); }
