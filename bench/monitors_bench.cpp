// The live view of the monitors: what it takes of the main thread while 100
// runs are going.
//  - figure: the main thread's processor time, as a share of wall time, while
//    the event loop runs with the view ("Ravelin — Monitors") open and
//    refreshing ten times a second;
//  - anchor: the same with the view closed, in the same run, with the same
//    runs going.
// The difference is the view's cost. Each repetition clicks "GuardedSuspension"
// and "WorkerThread" 50 times each, then measures in alternating windows of
// 600 ms (four of each), so that the runs' own load, which falls as they end,
// falls on both alike; each opening also pays the view's first full paint, so
// the figure errs high. The runs go at the program's own pace (a Guarded
// Suspension run and a Worker Thread run's clients last about 5 s); how many
// are still going at the end of each repetition is reported, and the runs of
// earlier repetitions stay shown (ended or parked), 100 more each time. Their
// log lines are dropped instead of appended, so that the memo's appends, far
// dearer than the view, do not drown the figure.
// For information, with 100 runs just started and going (each repetition
// starts them, and lets them run for half a second first): one snapshot, and
// one refresh with every row in sight repainted (the timer's refresh repaints
// only the rows that changed). Runs of the repetitions before stay shown.
// Target: the view's share under 5 % of the main thread.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/Application.h"
#include "app/ufrmMonitors.h"
#include "app/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "observe/uObservation.h"
#include "threads/uThreadBase.h"

namespace {

using ufrmRavelin::frmRavelin;

constexpr int kRuns = 100;
constexpr int kWindowMs = 1200;
constexpr int kWindowPairs = 2;
constexpr int kRepetitions = 3;

// Runs whose clients have not all ended.
int RunsGoing(const uObservation::TSnapshot& snapshot) {
    int going = 0;
    for (const auto& run : snapshot.Runs) {
        if (run.Ended) continue;
        for (const auto& thread : run.Threads)
            if (thread.CountKind == uObservation::TCountKind::Put && thread.State != uObservation::TState::Ended) {
                ++going;
                break;
            }
    }
    return going;
}

// Starts kRuns runs, by turns of the two kinds.
void StartRuns() {
    for (int i = 0; i < kRuns / 2; ++i) {
        frmRavelin->btnGuardedSuspension->click();
        frmRavelin->btnWorkerThread->click();
    }
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop for kWindowMs; returns the main thread's processor
// time and the wall time it took, in seconds.
std::pair<double, double> Window() {
    QEventLoop loop;
    QTimer::singleShot(kWindowMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    const double before = ThreadCpuSeconds();
    loop.exec();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {ThreadCpuSeconds() - before, wall.count()};
}

void BM_ViewShare(benchmark::State& state) {
    double busyOpen = 0, wallOpen = 0, busyClosed = 0, wallClosed = 0;
    StartRuns();  // outside the measure: its time is set by hand below
    for (auto _ : state) {
        for (int pair = 0; pair < kWindowPairs; ++pair) {
            for (const bool open : {pair % 2 == 0, pair % 2 != 0}) {
                if (open) frmRavelin->ShowMonitors();
                else frmRavelin->Monitors()->hide();
                const auto [busy, wall] = Window();
                (open ? busyOpen : busyClosed) += busy;
                (open ? wallOpen : wallClosed) += wall;
            }
        }
        state.SetIterationTime(busyOpen - busyClosed);
    }
    frmRavelin->Monitors()->hide();
    state.counters["going_at_end"] = RunsGoing(uObservation::Snapshot());
    state.counters["open_pct"] = 100 * busyOpen / wallOpen;
    state.counters["closed_pct"] = 100 * busyClosed / wallClosed;
    state.counters["view_pct"] = 100 * (busyOpen / wallOpen - busyClosed / wallClosed);
}

// Starts kRuns runs and lets them go for half a second.
void StartRunsGoing() {
    StartRuns();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

// The core's part of a refresh: one snapshot of the runs shown.
void BM_Snapshot(benchmark::State& state) {
    StartRunsGoing();
    for (auto _ : state) benchmark::DoNotOptimize(uObservation::Snapshot());
}

// One refresh and a repaint of every row in sight.
void BM_OneRefresh(benchmark::State& state) {
    frmRavelin->ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *frmRavelin->Monitors();
    while (!view.windowHandle()->isExposed()) QCoreApplication::processEvents();
    StartRunsGoing();
    for (auto _ : state) {
        view.Refresh();
        view.tvMonitors->viewport()->repaint();
    }
    view.hide();
}

BENCHMARK(BM_ViewShare)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRefresh)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    const auto* share = reporter.Find("BM_ViewShare");
    std::printf("\nMedians (main thread; %d runs started per repetition of each, %.0f still going at the end of the "
                "view's; %zu shown in all at the end):\n",
                kRuns, share ? share->Counters.at("going_at_end") : 0.0, snapshot.Runs.size());
    if (share) {
        RavelinBench::PrintInfo("main thread busy, view open (%)", share->Counters.at("open_pct"),
                                "view closed (%)", share->Counters.at("closed_pct"), "%");
        const double view = share->Counters.at("view_pct");
        std::printf("%-34s %12.2f %%  (open less closed)  target < 5 %%: %s\n", "the view's share of the main thread",
                    view, view < 5 ? "met" : "NOT MET");
    }
    const auto perRefresh = [](const char* what, double ns) {
        std::printf("%-34s %12.2f us  (every %d ms: %.2f %% of the main thread)\n", what, ns / 1e3,
                    ufrmMonitors::TfrmMonitors::kRefreshMs, ns / 1e6 / ufrmMonitors::TfrmMonitors::kRefreshMs * 100);
    };
    if (const auto* one = reporter.Find("BM_Snapshot")) perRefresh("one snapshot", one->CpuNs);
    if (const auto* one = reporter.Find("BM_OneRefresh")) perRefresh("one refresh, every row repainted", one->CpuNs);
}

}  // namespace

int main(int argc, char** argv) {
    RavelinApp::TApplication application(argc, argv);
    frmRavelin = new ufrmRavelin::TfrmRavelin;
    frmRavelin->show();
    uThreadBase::SetLogSink([](const Platform::String&) {});  // lines dropped: see the header
    QCoreApplication::processEvents();
    RavelinBench::RunAndExit(argc, argv, &PrintRatios);
}
