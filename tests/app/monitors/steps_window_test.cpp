// Steps and replays in the windows, on Qt's offscreen platform, as a learner
// uses them: F11 from either window moves the thread selected in the tree by
// one call, and each step is told above the tree, in the list of steps and as
// the copied text's second line, with exactly the rows it changed marked;
// "Replay to here" (Return in the list) and Step back start replays that
// hold, paused, just after or just before a step; Replay from the tree's key
// and the timeline's menu gives the run's lines again, in order; a replay
// that cannot start says why. Pauses are shortened 1000x; every wait is
// bounded and waits for an event, never for a time.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/monitors/shared/uTimeControls.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/monitors/steps/uStepsModel.h"
#include "app/monitors/steps/uStepsView.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "gate/Gate.h"
#include "observe/Registry.h"
#include "platform/Sleep.h"
#include "present/SnapshotText.h"
#include "present/StepBack.h"
#include "present/StepWords.h"
#include "support/WidgetTestMain.h"
#include "threads/uRunClock.h"

using ufrmMonitors::TfrmMonitors;
using ufrmRavelin::TfrmRavelin;
using uObservation::TGate;
using uObservation::TStep;

namespace {

constexpr int kRunTimeoutMs = 60000;  // only turns a hang into a failure

TGate& Gate() { return TGate::Process(); }
uRunClock::TRunClock& Clock() { return uRunClock::TRunClock::Process(); }
uTimeControls::TTimeControls& Time() { return uTimeControls::TTimeControls::Instance(); }

QString Text(const Platform::String& text) { return QString::fromStdU16String(text); }

const uObservation::TRunView* RunOf(const uObservation::TSnapshot& snapshot, int run) {
    for (const auto& view : snapshot.Runs)
        if (view.Number == run) return &view;
    return nullptr;
}

// Each row of run `run` as the tree words it, a held pause's time left
// left out (every step moves run time on, so every held pause has less).
QStringList RowsWithoutTimeLeft(int run) {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    const uObservation::TRunView* found = RunOf(snapshot, run);
    if (found == nullptr) return {};
    uObservation::TRunView view = *found;
    for (auto& thread : view.Threads) thread.PauseLeftUs = -1;
    QStringList rows;
    for (const Platform::String& line : uSnapshotText::RunLines(view)) rows << Text(line);
    return rows;
}

// The calls each thread of run `run` has made (its recorded schedule).
std::vector<std::uint32_t> CountsOf(int run) {
    uObservation::TScheduleData data;
    Platform::String title;
    if (!uObservation::TRegistry::Process().ScheduleOf(run, data, title)) return {};
    std::vector<std::uint32_t> counts;
    for (const auto& calls : data.Calls) counts.push_back(static_cast<std::uint32_t>(calls.size()));
    return counts;
}

int NewestRun() {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    return snapshot.Runs.empty() ? 0 : snapshot.Runs.back().Number;
}

// Every run has ended, or is a Worker Thread run parked as designed.
bool EveryRunSettled() {
    for (const auto& run : uObservation::Snapshot().Runs) {
        if (run.Ended) continue;
        if (!run.Object.Requests.empty()) return false;
        for (const auto& thread : run.Threads)
            if (thread.State != uObservation::TState::Waiting && thread.State != uObservation::TState::Ended) return false;
    }
    return true;
}

QStringList MemoLines(const TfrmRavelin& w) { return w.memoLog->toPlainText().split(QChar(u'\n'), Qt::SkipEmptyParts); }

// Time runs again at 1x when a test ends, whatever it left.
struct TTimeRunsAgain {
    ~TTimeRunsAgain() {
        Clock().Resume();
        Clock().SetSpeed(0);
    }
};

}  // namespace

class TStepsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmRavelin> FWindow;

    TfrmMonitors& OpenMonitors() {
        FWindow->ShowMonitors();
        TfrmMonitors& view = *FWindow->Monitors();
        if (!QTest::qWaitForWindowExposed(&view)) qFatal("the monitors window was not shown");
        return view;
    }

    // Pauses, then starts a Worker Thread run held before its threads' first calls.
    int StartPausedWorkerRun() {
        Time().Pause();
        FWindow->btnWorkerThread->click();
        const int run = NewestRun();
        if (!QTest::qWaitFor([] { return Gate().Quiet(); }, kRunTimeoutMs)) qFatal("the run never settled at the gate");
        return run;
    }

private slots:
    void initTestCase() { Platform::SetSleepScale(0.001); }

    void init() {
        // Runs a test left going run on to their end first: their lines would
        // land in this test's log.
        QVERIFY(QTest::qWaitFor(EveryRunSettled, kRunTimeoutMs));
        FWindow = std::make_unique<TfrmRavelin>();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup() { FWindow.reset(); }

    // F11, with C selected in the tree, from the monitors window and the main
    // window in turn: each press is one call of one thread (C's while it can
    // move) and at most one log line; it is told above the tree, as the last
    // row of the list and as the copied text's second line; and exactly the
    // rows whose words it changed are marked, among the threads only the one
    // that moved and those it woke.
    void stepCallTellsEachStepAndMarksWhatItChanged() {
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        const int run = StartPausedWorkerRun();
        view.Refresh();
        auto& model = *static_cast<uMonitorModel::TMonitorModel*>(view.tvMonitors->model());
        view.tvMonitors->setCurrentIndex(model.IndexOfThread(run, QStringLiteral("C")));
        const std::uint32_t c = view.SelectedThreadId();
        QVERIFY(c != 0);

        int woke = 0;
        for (int press = 0; press < 30; ++press) {
            // C chosen for the first six presses; then the run's own row: the gate chooses.
            if (press == 6) view.tvMonitors->setCurrentIndex(model.IndexOfThread(run, {}));
            const QStringList before = RowsWithoutTimeLeft(run);
            const qsizetype lines = MemoLines(*FWindow).size();
            const std::uint64_t last = Gate().LastStep();
            QWidget* where = press % 2 == 0 ? static_cast<QWidget*>(view.tvMonitors) : FWindow->memoLog;
            QTest::keyClick(where, Qt::Key_F11);
            QVERIFY(Clock().Paused());
            QTRY_VERIFY_WITH_TIMEOUT(Gate().LastStep() > last && Gate().Quiet() && !Gate().Stepping(), kRunTimeoutMs);
            const std::vector<TStep> told = Gate().StepsAfter(last);
            QCOMPARE(told.size(), std::size_t{1});
            const TStep& step = told.front();
            if (press < 6) QCOMPARE(step.ThreadId, c);  // nothing else moves: C can always go on
            woke += !step.Woke.empty();
            QTRY_COMPARE(view.Steps->Model().LastNumber(), step.Number);
            QVERIFY(MemoLines(*FWindow).size() <= lines + 1);

            const QString said = Text(uStepWords::LastStepLine(step));
            QCOMPARE(view.lblLastStep->text(), said);
            QVERIFY(view.lblLastStep->isVisible());
            QCOMPARE(view.Steps->Model().index(view.Steps->Model().rowCount() - 1).data().toString(),
                     Text(uStepWords::ListLine(step)));
            view.actCopy->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text().section(QChar(u'\n'), 1, 1), said);

            // Marks: what changed since the press, and only that.
            view.RefreshTree();
            const QStringList after = RowsWithoutTimeLeft(run);
            QCOMPARE(after.size(), before.size());
            const QModelIndex runRow = model.IndexOfThread(run, {});
            if (after[0] != before[0]) QVERIFY(model.Marked(runRow));
            const uObservation::TSnapshot snapshot = uObservation::Snapshot();
            const std::vector<uSnapshotText::TRow> layout = uSnapshotText::RunRows(*RunOf(snapshot, run));
            for (int row = 1; row < after.size(); ++row) {
                // Changed: marked. Marked: changed, or changed and back (a
                // line in delivery while the view refreshed).
                const bool marked = model.Marked(model.index(row - 1, 0, runRow));
                if (after[row] != before[row]) QVERIFY2(marked, qPrintable(after[row]));
                if (!marked || layout[static_cast<std::size_t>(row)].Kind != uSnapshotText::TRow::TKind::Thread) continue;
                const Platform::String& thread = RunOf(snapshot, run)->Threads[layout[static_cast<std::size_t>(row)].Thread].Name;
                QVERIFY2(thread == step.Thread || std::count(step.Woke.begin(), step.Woke.end(), thread) == 1,
                         qPrintable(QStringLiteral("%1 changed at: %2").arg(Text(thread), said)));
            }
        }
        // The gate's choices take the workers into their wait and a client
        // then puts a request: its NotifyAll wakes them, and their rows were
        // the ones allowed to change.
        QVERIFY(woke > 0);

        // Time runs again: the marks go with the steps they belonged to.
        QTest::keyClick(view.tvMonitors, Qt::Key_F8);
        const QModelIndex runRow = model.IndexOfThread(run, {});
        for (int row = 0; row < model.rowCount(runRow); ++row) QVERIFY(!model.Marked(model.index(row, 0, runRow)));
    }

    // "Replay to here" on a step of the list (its key, Return) starts a
    // replay of the step's run that holds, time paused, once every thread has
    // made the calls it had made after that step, and selects it; Step back
    // on that replay (which has no step of its own told) holds just before
    // the step it holds after. A replay that cannot start changes nothing and says why.
    void replayToHereAndStepBackHoldWhereTheySay() {
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        const int run = StartPausedWorkerRun();
        for (int press = 0; press < 6; ++press) {
            const std::uint64_t last = Gate().LastStep();
            view.actStepCall->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(Gate().LastStep() > last && Gate().Quiet() && !Gate().Stepping(), kRunTimeoutMs);
        }
        uStepsModel::TStepsModel& steps = view.Steps->Model();
        QTRY_COMPARE(steps.LastNumber(), Gate().LastStep());
        const int chosen = steps.rowCount() - 3;
        const TStep step = steps.Step(chosen);
        QCOMPARE(step.Run, run);

        view.Steps->lvSteps->setFocus();
        view.Steps->lvSteps->setCurrentIndex(steps.index(chosen));
        QTest::keyClick(view.Steps->lvSteps, Qt::Key_Return);
        // It gets there while time stands still, and holds there.
        QTRY_VERIFY_WITH_TIMEOUT(NewestRun() != run && Gate().Quiet() && CountsOf(NewestRun()) == step.CountsAfter,
                                 kRunTimeoutMs);
        QVERIFY(Clock().Paused());
        QVERIFY(view.actPause->text() == QStringLiteral("Resume"));  // the controls know
        const int replay = NewestRun();
        QCOMPARE(Text(uObservation::Snapshot().Runs.back().Title),
                 QStringLiteral("Worker Thread %1 (replay of %2)").arg(replay).arg(run));
        QCOMPARE(CountsOf(replay), step.CountsAfter);
        QCOMPARE(view.SelectedRun(), replay);
        QVERIFY(view.lblNotice->isHidden());

        // The replay lists no step of its own: the step it holds after is its last.
        const std::vector<std::uint32_t> earlier = uStepBack::LimitBefore(step);
        view.actStepBack->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Clock().Paused() && Gate().Quiet() && NewestRun() != replay, kRunTimeoutMs);
        QCOMPARE(CountsOf(NewestRun()), earlier);

        const int runs = NewestRun();
        QVERIFY(!view.ReplayRun(runs + 100));
        QVERIFY(view.lblNotice->isVisible());
        QCOMPARE(view.lblNotice->text(),
                 QStringLiteral("Could not replay run %1: there is no run %1").arg(runs + 100));
        QCOMPARE(NewestRun(), runs);
    }

    // Ctrl+R on a run selected in the tree, and Replay in the timeline's menu
    // on the run's own row: each replay's 120 lines are the original's, in
    // the same order.
    void replayGivesTheRunsLinesAgainInOrder() {
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        QVERIFY(view.tvMonitors->actions().contains(view.actReplay));  // in the tree's context menu
        const qsizetype start = MemoLines(*FWindow).size();
        FWindow->btnWorkerThread->click();
        const int run = NewestRun();
        QTRY_COMPARE_WITH_TIMEOUT(MemoLines(*FWindow).size(), start + 120, kRunTimeoutMs);
        const QStringList original = MemoLines(*FWindow).mid(start);

        view.Refresh();
        auto& model = *static_cast<uMonitorModel::TMonitorModel*>(view.tvMonitors->model());
        view.tvMonitors->setCurrentIndex(model.IndexOfThread(run, {}));
        QTest::keyClick(view.tvMonitors, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(Text(uObservation::Snapshot().Runs.back().Title), QStringLiteral("Worker Thread %1 (replay of %2)").arg(NewestRun()).arg(run));
        QTRY_COMPARE_WITH_TIMEOUT(MemoLines(*FWindow).size(), start + 240, kRunTimeoutMs);
        QCOMPARE(MemoLines(*FWindow).mid(start + 120), original);

        // The timeline's menu on the run's own row (brought into sight with its lanes).
        view.Refresh();
        view.Timeline->SelectThread(run, QStringLiteral("Worker-0"));
        QWidget& canvas = *view.Timeline->Canvas();
        QPoint at(-1, -1);
        for (int y = 0; y < canvas.height() && at.y() < 0; ++y)
            if (view.Timeline->RunRowAt(QPoint(4, y)) == run) at = QPoint(4, y);
        QVERIFY2(at.y() >= 0, "the run's row is not in sight");
        bool offered = false;
        QTimer::singleShot(0, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Replay")) {
                    offered = true;
                    action->trigger();
                }
            menu->close();
        });
        emit canvas.customContextMenuRequested(at);
        QVERIFY(offered);
        QTRY_COMPARE_WITH_TIMEOUT(MemoLines(*FWindow).size(), start + 360, kRunTimeoutMs);
        QCOMPARE(MemoLines(*FWindow).mid(start + 240), original);
    }

    // Every monitors window hears of every step, from its making to its end,
    // and one that has gone leaves nothing behind that a step could call.
    void everyWindowHearsOfStepsAndAGoneOneIsNoLongerCalled() {
        TTimeRunsAgain again;
        TfrmMonitors& first = OpenMonitors();
        auto other = std::make_unique<TfrmRavelin>();
        other->ShowMonitors();
        StartPausedWorkerRun();
        for (int press = 0; press < 2; ++press) {
            const std::uint64_t last = Gate().LastStep();
            Time().StepInto(0);
            QTRY_VERIFY_WITH_TIMEOUT(Gate().LastStep() > last && Gate().Quiet() && !Gate().Stepping(), kRunTimeoutMs);
            const QString said = TfrmMonitors::LastStepText();
            QTRY_COMPARE(first.lblLastStep->text(), said);
            if (other) {
                QTRY_COMPARE(other->Monitors()->lblLastStep->text(), said);
                other.reset();  // its monitors window with it
            }
        }
        QCOMPARE(first.Steps->Model().LastNumber(), Gate().LastStep());
    }
};

RAVELIN_WIDGET_TEST_MAIN(TStepsWindowTest)

#include "steps_window_test.moc"
