// The live view of the monitors: what it takes of the main thread while 100
// runs are going. Each repetition first clicks "GuardedSuspension" and
// "WorkerThread" 50 times each and lets the runs go for half a second (at the
// program's own pace: a Guarded Suspension run, and a Worker Thread run's
// clients, last about 5 s); runs of earlier repetitions stay shown, ended or
// parked, so later repetitions show more (the count is printed). Log lines are
// dropped instead of appended, so that the memo's appends, far dearer than
// the view, do not drown the figures.
//  - figure: one refresh (a snapshot, the model's update, and a repaint of
//    every row in sight, where the timer's refresh repaints only the rows that
//    changed; the timeline read along and its picture repainted, the code
//    view's markers and lines too), and the tree's refresh alone; as a share
//    of the main thread at the window's rates: the tree ten times a second,
//    the timeline and the code view on every second refresh, five;
//  - its anchor: Qt repainting the same rows, drawn by Qt's own item view
//    from a QStandardItemModel, with nothing to update;
//  - a cross-check: the main thread's processor time while the event loop
//    runs with the view open against the same with it closed, in alternating
//    windows of 1.2 s (two of each per repetition). It also counts what
//    opening a window costs (its first full paint), the runs' own load falls
//    unevenly on the windows, and it varies widely on a busy machine: for
//    information.
//  - the code view alone (beside the tree, showing the newest run that goes
//    on): a snapshot, the markers' update, and a repaint of every line in
//    sight, five times a second, as the window refreshes it.
// Target: the view's share under 5 % of the main thread; the code view's too.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/shell/Application.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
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

// Starts kRuns runs and lets them go for half a second.
void StartRunsGoing() {
    StartRuns();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OpenAgainstClosed(benchmark::State& state) {
    double busyOpen = 0, wallOpen = 0, busyClosed = 0, wallClosed = 0;
    StartRunsGoing();  // outside the measure: its time is set by hand below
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

// The core's part of a refresh: one snapshot of the runs shown.
void BM_Snapshot(benchmark::State& state) {
    StartRunsGoing();
    for (auto _ : state) benchmark::DoNotOptimize(uObservation::Snapshot());
}

void WaitExposed(QWidget& window) {
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) QCoreApplication::processEvents();
}

// One refresh and a repaint of every row in sight.
void BM_OneRefresh(benchmark::State& state) {
    frmRavelin->ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *frmRavelin->Monitors();
    WaitExposed(view);
    StartRunsGoing();
    for (auto _ : state) {
        view.Refresh();  // the tree and the timeline
        view.tvMonitors->viewport()->repaint();
        view.Timeline->Canvas()->repaint();
        view.CodeView->lvCode->viewport()->repaint();
    }
    view.hide();
}

// The same with the tree alone: what the refreshes between two of the
// timeline's cost.
void BM_TreeRefresh(benchmark::State& state) {
    frmRavelin->ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *frmRavelin->Monitors();
    WaitExposed(view);
    StartRunsGoing();
    for (auto _ : state) {
        view.RefreshTree();
        view.tvMonitors->viewport()->repaint();
    }
    view.hide();
}

// The code view alone: a snapshot, its markers, and every line in sight repainted.
void BM_CodeView(benchmark::State& state) {
    frmRavelin->ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *frmRavelin->Monitors();
    WaitExposed(view);
    StartRunsGoing();
    uCodeView::TCodeView& code = *view.CodeView;
    for (auto _ : state) {
        code.Show(uObservation::Snapshot());
        code.lvCode->viewport()->repaint();
    }
    view.hide();
}

// The anchor: Qt's tree view, with Qt's item model holding the same lines
// (made outside the measure), repainting every row in sight.
void BM_QtRepaint(benchmark::State& state) {
    StartRunsGoing();
    QStandardItemModel model;
    for (const auto& run : uObservation::Snapshot().Runs) {
        const std::vector<Platform::String> lines = uSnapshotText::RunLines(run);
        auto* item = new QStandardItem(QString::fromStdU16String(lines.front()));
        for (std::size_t row = 1; row < lines.size(); ++row)
            item->appendRow(new QStandardItem(QString::fromStdU16String(lines[row])));
        model.appendRow(item);
    }
    QTreeView tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.setModel(&model);
    tree.expandAll();
    tree.resize(560, 643);  // the view's size
    tree.show();
    WaitExposed(tree);
    for (auto _ : state) tree.viewport()->repaint();
}

BENCHMARK(BM_OpenAgainstClosed)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRefresh)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeRefresh)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodeView)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtRepaint)->Iterations(50)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians (main thread; %d runs started per repetition of each benchmark, %zu shown at the end):\n",
                kRuns, uObservation::Snapshot().Runs.size());
    constexpr double kPerSecond = 1000.0 / ufrmMonitors::TfrmMonitors::kRefreshMs;
    const auto* refresh = reporter.Find("BM_OneRefresh");
    const auto* qt = reporter.Find("BM_QtRepaint");
    if (refresh && qt) {
        RavelinBench::PrintInfo("one refresh, every row repainted", refresh->CpuNs / 1e3, "Qt repainting the same rows",
                                qt->CpuNs / 1e3, "us");
        // Each second: kPerSecond refreshes of the tree, of which one in
        // kTimelineEvery also brings the timeline and the code view up to date
        // and redraws them.
        const auto* tree = reporter.Find("BM_TreeRefresh");
        const double treeNs = tree ? tree->CpuNs : refresh->CpuNs;
        const double timelineNs = std::max(0.0, refresh->CpuNs - treeNs);
        const double share =
            (treeNs * kPerSecond + timelineNs * kPerSecond / ufrmMonitors::TfrmMonitors::kTimelineEvery) / 1e9 * 100;
        std::printf("%-34s %12.2f us  (the timeline and the code view add %.2f us)\n", "one refresh of the tree alone",
                    treeNs / 1e3, timelineNs / 1e3);
        std::printf("%-34s %12.2f %%  (the tree ten times a second, the timeline and code five)  target < 5 %%: %s\n",
                    "the view's share of the main thread", share, share < 5 ? "met" : "NOT MET");
    }
    if (const auto* code = reporter.Find("BM_CodeView")) {
        const double share = code->CpuNs / 1e9 * kPerSecond / ufrmMonitors::TfrmMonitors::kTimelineEvery * 100;
        std::printf("%-34s %12.2f us  (five a second: %.2f %% of the main thread)  target < 5 %%: %s\n",
                    "the code view: one refresh", code->CpuNs / 1e3, share, share < 5 ? "met" : "NOT MET");
    }
    if (const auto* snapshot = reporter.Find("BM_Snapshot"))
        std::printf("%-34s %12.2f us  (ten a second: %.2f %% of the main thread)\n", "of which one snapshot",
                    snapshot->CpuNs / 1e3, snapshot->CpuNs / 1e9 * kPerSecond * 100);
    if (const auto* share = reporter.Find("BM_OpenAgainstClosed")) {
        RavelinBench::PrintInfo("main thread busy, view open (%)", share->Counters.at("open_pct"), "view closed (%)",
                                share->Counters.at("closed_pct"), "%");
        std::printf("%-34s %12.2f %%  (open less closed, %.0f runs still going at the end; for information)\n",
                    "cross-check: the view's share", share->Counters.at("view_pct"), share->Counters.at("going_at_end"));
    }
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
