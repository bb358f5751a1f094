// From F11 to the changed row on screen, in the real windows (target: median
// within 20 ms): the main window and its monitors window shown, time paused
// with a Worker Thread run held at the gate, F11 pressed (a key event through
// Qt's input path, as a learner's) with the monitors tree in focus; timed
// from the press to the tree's first repaint after its model signalled a
// changed row. A step that changes no row (a line in delivery and back) is
// pressed on, untimed, until one does.
//
// The anchor, in the same run: Qt's own path from a key to a changed row on
// screen, a QAction's shortcut setting one item's text in a QStandardItemModel
// shown in a plain QTreeView, to that view's repaint.
// Run on Qt's offscreen platform, as tools/bench does.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <cstdio>

#include "app/mainwindow/ufrmRavelin.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/monitors/steps/uStepsModel.h"
#include "app/monitors/steps/uStepsView.h"
#include "bench/BenchReport.h"
#include "gate/Gate.h"
#include "observe/Snapshot.h"
#include "threads/uRunClock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when a widget is painted (the event's arrival: its painting follows at once).
class TPaintWatch final : public QObject {
public:
    explicit TPaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    Clock::time_point Painted{};
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) Painted = Clock::now();
        return false;
    }
};

// Runs the loop until `done` or `seconds` pass; returns done().
template <class F>
bool ServeUntil(F done, double seconds = 10) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void BM_F11ToChangedRow(benchmark::State& state) {
    ufrmRavelin::TfrmRavelin& window = *ufrmRavelin::frmRavelin;
    window.ShowMonitors();
    ufrmMonitors::TfrmMonitors& view = *window.Monitors();
    uObservation::TGate& gate = uObservation::TGate::Process();
    uRunClock::TRunClock& clock = uRunClock::TRunClock::Process();
    QTreeView& tree = *view.tvMonitors;
    TPaintWatch watch(*tree.viewport());
    Clock::time_point changedAt{};
    const QMetaObject::Connection changed =
        QObject::connect(tree.model(), &QAbstractItemModel::dataChanged, [&] {
            if (changedAt == Clock::time_point{}) changedAt = Clock::now();
        });
    const auto startRun = [&] {
        clock.Pause();
        window.btnWorkerThread->click();
        ServeUntil([&] { return gate.Quiet(); });
        view.Refresh();
    };
    startRun();
    std::int64_t presses = 0;
    for (auto _ : state) {
        for (;;) {
            const std::uint64_t before = gate.LastStep();
            tree.setFocus();
            changedAt = {};
            watch.Painted = {};
            const auto pressed = Clock::now();
            QTest::keyClick(&tree, Qt::Key_F11);
            ++presses;
            // Told, shown, and everything it set moving arrived.
            const bool told = ServeUntil([&] {
                return gate.LastStep() > before && gate.Quiet() && !gate.Stepping() &&
                       view.Steps->Model().LastNumber() == gate.LastStep();
            }, 2);
            if (!told) {  // the run has ended: nothing left to step
                startRun();
                continue;
            }
            if (changedAt == Clock::time_point{}) view.RefreshTree();  // arrivals after the step was told
            if (changedAt == Clock::time_point{}) continue;           // no row changed: press on
            ServeUntil([&] { return watch.Painted > changedAt; }, 2);
            if (watch.Painted <= changedAt) continue;
            state.SetIterationTime(std::chrono::duration<double>(watch.Painted - pressed).count());
            break;
        }
    }
    QObject::disconnect(changed);
    state.counters["presses_per_change"] = static_cast<double>(presses) / static_cast<double>(state.iterations());
    clock.Resume();
}

// Qt's own path: a key, a shortcut, one item's text set, the view's repaint.
void BM_QtKeyToChangedRow(benchmark::State& state) {
    QStandardItemModel model;
    for (int row = 0; row < 12; ++row) model.appendRow(new QStandardItem(QStringLiteral("Worker-%1, waiting, executed 0").arg(row)));
    QTreeView tree;
    tree.setModel(&model);
    tree.setHeaderHidden(true);
    tree.resize(600, 300);
    tree.show();
    ServeUntil([&] { return tree.isVisible(); });
    QAction step(&tree);
    step.setShortcut(QKeySequence(Qt::Key_F11));
    step.setShortcutContext(Qt::WindowShortcut);
    tree.addAction(&step);
    int count = 0;
    QObject::connect(&step, &QAction::triggered,
                     [&] { model.item(count % 12)->setText(QStringLiteral("Worker-%1, holding, executed %2").arg(count % 12).arg(count)); ++count; });
    TPaintWatch watch(*tree.viewport());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        tree.setFocus();
        watch.Painted = {};
        const auto pressed = Clock::now();
        QTest::keyClick(&tree, Qt::Key_F11);
        ServeUntil([&] { return watch.Painted > pressed; }, 2);
        state.SetIterationTime(std::chrono::duration<double>(watch.Painted - pressed).count());
    }
}

BENCHMARK(BM_F11ToChangedRow)->Iterations(30)->Repetitions(3)->DisplayAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtKeyToChangedRow)->Iterations(30)->Repetitions(3)->DisplayAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians of the repetitions:\n");
    const auto* ours = reporter.Find("BM_F11ToChangedRow");
    if (ours == nullptr) return;
    const double ms = ours->RealNs / 1e6;
    std::printf("%-34s %12.2f ms  target <= 20 ms: %s\n", "F11 to the changed row on screen", ms, ms <= 20 ? "met" : "NOT MET");
    if (const auto* anchor = reporter.Find("BM_QtKeyToChangedRow"))
        RavelinBench::PrintInfo("F11 to the changed row on screen", ms, "Qt: key, setText, repaint", anchor->RealNs / 1e6, "ms");
}

}  // namespace

int main(int argc, char** argv) { RavelinBench::RunWindowedAndExit(argc, argv, &PrintRatios); }
