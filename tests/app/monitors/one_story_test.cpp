// What the monitors window tells while a learner steps and goes back, on
// Qt's offscreen platform: at every step of a stepped Worker Thread run, each
// thread's state is the same word in the tree's row, the timeline's lane and
// its tooltip, and a past moment rebuilt at that instant; going back to a
// chosen step (Replay to here, Step back) holds where the learner was, its
// snapshot text the one taken then. Pauses are shortened 1000x; every wait
// is bounded and waits for an event, never for a time.
#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

#include "app/mainwindow/ufrmRavelin.h"
#include "app/monitors/shared/uTimeControls.h"
#include "app/monitors/steps/uStepsModel.h"
#include "app/monitors/steps/uStepsView.h"
#include "app/monitors/timeline/uTimelineModel.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/monitors/ufrmMonitors.h"
#include "gate/Gate.h"
#include "observe/PastState.h"
#include "observe/Registry.h"
#include "platform/Sleep.h"
#include "present/SnapshotText.h"
#include "present/StepWords.h"
#include "present/Words.h"
#include "support/WidgetTestMain.h"
#include "threads/uRunClock.h"

using ufrmMonitors::TfrmMonitors;
using ufrmRavelin::TfrmRavelin;
using uObservation::TGate;
using uObservation::TState;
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
            if (thread.State != TState::Waiting && thread.State != TState::Ended) return false;
    }
    return true;
}

// The state word after "Name, " in a line that begins so ("A, entering, put 2",
// "Worker-0, holding channel, from 0.043 s").
QString WordAfterName(const QString& line, const QString& name) {
    if (!line.startsWith(name + QStringLiteral(", "))) return {};
    return line.mid(name.size() + 2).section(QChar(u','), 0, 0).section(QChar(u' '), 0, 0);
}

// Run `run`'s rows in words but its own (a replay's title differs), as the
// tree and Copy show them.
QStringList RowsBelowTitle(int run) {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    const uObservation::TRunView* found = RunOf(snapshot, run);
    if (found == nullptr) return {};
    QStringList rows;
    for (const Platform::String& line : uSnapshotText::RunLines(*found)) rows << Text(line);
    rows.removeFirst();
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

// Time runs again at 1x when a test ends, whatever it left.
struct TTimeRunsAgain {
    ~TTimeRunsAgain() {
        Clock().Resume();
        Clock().SetSpeed(0);
    }
};

}  // namespace

class TOneStoryTest : public QObject {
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

    // One F11 (the gate's choice), told and settled.
    static void StepOnce(TfrmMonitors& view) {
        const std::uint64_t last = Gate().LastStep();
        view.actStepCall->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Gate().LastStep() > last && Gate().Quiet() && !Gate().Stepping(), kRunTimeoutMs);
    }

private slots:
    void initTestCase() { Platform::SetSleepScale(0.001); }

    void init() {
        // Runs a test left going run on to their end first.
        QVERIFY(QTest::qWaitFor(EveryRunSettled, kRunTimeoutMs));
        FWindow = std::make_unique<TfrmRavelin>();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup() { FWindow.reset(); }

    // At every step of a stepped run, each thread's state reads the same in
    // the tree's row, the timeline's lane and tooltip, and the moment rebuilt
    // from the history; the steps pass through holding (an uncontended entry)
    // and entering (a waiter a NotifyAll took off its list), where the
    // timeline once said running and waiting.
    void eachThreadsStateIsOneWordInEveryViewAtEveryStep() {
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        const int run = StartPausedWorkerRun();
        const auto& tree = *static_cast<uMonitorModel::TMonitorModel*>(view.tvMonitors->model());
        uObservation::TPastState past;
        std::set<TState> seen;
        for (int press = 0; press < 60; ++press) {
            StepOnce(view);
            view.Refresh();  // the tree and the timeline, from what is there now
            const uObservation::TSnapshot live = uObservation::Snapshot();
            const uObservation::TRunView* shown = RunOf(live, run);
            QVERIFY(shown != nullptr && !shown->Ended);
            past.Update();
            const uObservation::TSnapshot then = past.At(uObservation::THistory::Now(), uObservation::THistory::Process().Names());
            const uObservation::TRunView* rebuilt = RunOf(then, run);
            QVERIFY(rebuilt != nullptr);
            QCOMPARE(rebuilt->Threads.size(), shown->Threads.size());

            const uTimelineModel::TTimelineModel& timeline = view.Timeline->Model();
            const QModelIndex runRow = tree.IndexOfThread(run, {});
            for (std::size_t t = 0; t < shown->Threads.size(); ++t) {
                const QString name = Text(shown->Threads[t].Name);
                const QString word = Text(uWords::StateWord(shown->Threads[t].State));
                seen.insert(shown->Threads[t].State);
                const QString where = QStringLiteral("%1 after step %2: %3").arg(name).arg(Gate().LastStep()).arg(word);

                QCOMPARE(tree.IndexOfThread(run, name).data().toString(), Text(uSnapshotText::ThreadLine(shown->Threads[t])));
                QVERIFY2(tree.IndexOfThread(run, name).parent() == runRow, qPrintable(where));
                QVERIFY2(Text(uWords::StateWord(rebuilt->Threads[t].State)) == word, qPrintable(where));

                // A thread that has changed nothing yet has no lane: it runs, as it began.
                const int row = timeline.RowOfLane(static_cast<std::uint32_t>(run), name);
                if (row < 0) {
                    QVERIFY2(shown->Threads[t].State == TState::Running, qPrintable(where));
                    continue;
                }
                const auto& lane = timeline.Lanes()[static_cast<std::size_t>(timeline.Rows()[static_cast<std::size_t>(row)].Lane)];
                QVERIFY2(!lane.Slices.empty() && lane.Slices.back().End == uTimelineModel::kOpen, qPrintable(where));
                QVERIFY2(Text(uWords::StateWord(lane.Slices.back().State)) == word, qPrintable(where));
                const QString tooltip = timeline.HoverText(row, timeline.Now(), 0);
                QVERIFY2(WordAfterName(tooltip, name) == word, qPrintable(where + QStringLiteral(" / ") + tooltip));
            }
        }
        QVERIFY(seen.count(TState::Holding) == 1);
        QVERIFY(seen.count(TState::Entering) == 1);
        QVERIFY(seen.count(TState::Waiting) == 1);
    }

    // A stepped run's rows are kept at every step. "Replay to here" on three
    // chosen steps, and Step back from each replay, hold where the learner
    // was: the rows read as they did then (counts, states, requests, the
    // time a sleeper's pause had left), "Last step:" names the step held
    // after, and the new run is selected, so that F11 moves it.
    void goingBackShowsTheMomentTheLearnerSaw() {
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        const int run = StartPausedWorkerRun();
        std::map<std::uint64_t, QStringList> seen;  // by step number: the run's rows just after it
        bool slept = false;
        for (int press = 0; press < 40; ++press) {
            StepOnce(view);
            seen[Gate().LastStep()] = RowsBelowTitle(run);
            slept = slept || seen[Gate().LastStep()].join(u'|').contains(QStringLiteral(" left"));
        }
        QVERIFY(slept);  // some steps were taken with a client asleep in its pause
        uStepsModel::TStepsModel& steps = view.Steps->Model();
        QTRY_COMPARE(steps.LastNumber(), Gate().LastStep());
        std::vector<TStep> own;
        for (int row = 0; row < steps.rowCount(); ++row)
            if (steps.Step(row).Run == run) own.push_back(steps.Step(row));
        QVERIFY(own.size() >= 40);

        for (const std::size_t chosen : {own.size() - 30, own.size() - 17, own.size() - 4}) {
            const TStep& step = own[chosen];
            const TStep& before = own[chosen - 1];
            const int newest = NewestRun();
            QVERIFY(view.ReplayToStep(step));
            QTRY_VERIFY_WITH_TIMEOUT(NewestRun() != newest && Gate().Quiet() && !Gate().Stepping() &&
                                         CountsOf(NewestRun()) == step.CountsAfter,
                                     kRunTimeoutMs);
            const int replay = NewestRun();
            QVERIFY(Clock().Paused());
            QCOMPARE(RowsBelowTitle(replay), seen.at(step.Number));
            QCOMPARE(view.lblLastStep->text(), Text(uStepWords::LastStepLine(step)));
            QCOMPARE(view.SelectedRun(), replay);

            // Back from the replay, which has no step of its own: just after the step before.
            QVERIFY(view.StepBack());
            QTRY_VERIFY_WITH_TIMEOUT(NewestRun() != replay && Gate().Quiet() && !Gate().Stepping() &&
                                         CountsOf(NewestRun()) == before.CountsAfter,
                                     kRunTimeoutMs);
            const int back = NewestRun();
            QCOMPARE(RowsBelowTitle(back), seen.at(before.Number));
            QCOMPARE(view.lblLastStep->text(), Text(uStepWords::LastStepLine(before)));
            QCOMPARE(view.SelectedRun(), back);

            // F11 now moves the run going back made, not the one it came from.
            StepOnce(view);
            QCOMPARE(Gate().StepsAfter(Gate().LastStep() - 1).back().Run, back);
        }
    }
};

RAVELIN_WIDGET_TEST_MAIN(TOneStoryTest)

#include "one_story_test.moc"
