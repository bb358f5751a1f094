// Experiments in the monitors window, on Qt's offscreen platform, as a
// learner uses them: the dialog's numbers cannot leave their ranges and
// follow the pattern; a run's title says what differs; a started run shows
// its variant's code with the differing lines marked; "Find a failure" finds
// the stall of Notify in place of NotifyAll (and the take from empty of
// `if` in place of `while`; Bounded Buffer's one condition with Notify and
// its `if`, at the same numbers), and its replay, held at its
// start and stepped with F11, ends in the same fault, shown in the banner,
// under the run in the tree and in the copied text; Replay of that run
// faults the same way; a search without a fault never says "safe". Pauses are
// shortened 1000x; every wait is bounded and waits for an event.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/mainwindow/ufrmRavelin.h"
#include "app/monitors/experiments/uExperimentBanner.h"
#include "app/monitors/experiments/uExperimentDialog.h"
#include "app/monitors/experiments/uExperimentRuns.h"
#include "app/monitors/shared/uTimeControls.h"
#include "app/monitors/code/uCodeModel.h"
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/monitors/ufrmMonitors.h"
#include "experiments/Prove.h"
#include "gate/Gate.h"
#include "observe/Registry.h"
#include "platform/Sleep.h"
#include "present/ExperimentWords.h"
#include "present/TraceRuns.h"
#include "support/WidgetTestMain.h"
#include "threads/uRunClock.h"

using ufrmMonitors::TfrmMonitors;
using ufrmRavelin::TfrmRavelin;
using uExperiments::TConfig;
using uExperiments::TPattern;
using uExperiments::TVariant;

namespace {

constexpr int kRunTimeoutMs = 60000;  // only turns a hang into a failure

uRunClock::TRunClock& Clock() { return uRunClock::TRunClock::Process(); }
uObservation::TGate& Gate() { return uObservation::TGate::Process(); }

struct TTimeRunsAgain {
    ~TTimeRunsAgain() {
        Clock().Resume();
        Clock().SetSpeed(0);
    }
};

const uObservation::TRunView* RunOf(const uObservation::TSnapshot& snapshot, int run) {
    for (const auto& view : snapshot.Runs)
        if (view.Number == run) return &view;
    return nullptr;
}

QString TitleOf(int run) {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    const uObservation::TRunView* view = RunOf(snapshot, run);
    return view == nullptr ? QString() : QString::fromStdU16String(view->Title);
}

bool RunEnded(int run) {
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    const uObservation::TRunView* view = RunOf(snapshot, run);
    return view != nullptr && view->Ended;
}

// The notify-one experiment whose stall is known by hand: a worker's Notify
// can wake the other worker while the client waits for room.
TConfig NotifyOne() {
    TConfig config;
    config.Pattern = TPattern::WorkerThread;
    config.Variant = TVariant::NotifyOne;
    config.Clients = 1;
    config.Workers = 2;
    config.Ring = 1;
    config.Requests = 3;
    return config;
}

// Types `text` into `spin` over what it holds, as a learner would.
void TypeInto(QSpinBox& spin, const QString& text) {
    spin.setFocus();
    spin.selectAll();
    QTest::keyClicks(&spin, text);
    QTest::keyClick(&spin, Qt::Key_Tab);
}

}  // namespace

class TExperimentWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmRavelin> FWindow;

    TfrmMonitors& OpenMonitors() {
        FWindow->ShowMonitors();
        TfrmMonitors& view = *FWindow->Monitors();
        if (!QTest::qWaitForWindowExposed(&view)) qFatal("the monitors window was not shown");
        return view;
    }

    uExperimentDialog::TExperimentDialog& OpenDialog(TfrmMonitors& view) {
        QTest::keyClick(view.tvMonitors, Qt::Key_E, Qt::ControlModifier);
        uExperimentDialog::TExperimentDialog& dialog = view.ExperimentDialog();
        if (!dialog.isVisible()) qFatal("Ctrl+E did not open the experiment dialog");
        return dialog;
    }

    // Finds a failure of `config` from the dialog; false if none was found.
    static bool Find(uExperimentDialog::TExperimentDialog& dialog, const TConfig& config, int schedules) {
        dialog.SetConfig(config);
        dialog.spSchedules->setValue(schedules);
        QSignalSpy finished(&dialog, &uExperimentDialog::TExperimentDialog::SearchFinished);
        dialog.btnFind->click();
        if (!dialog.Searching() || dialog.btnFind->isEnabled()) qFatal("the search did not start");
        if (!finished.wait(kRunTimeoutMs)) qFatal("the search did not finish");
        return dialog.Found().Found;
    }

private slots:
    void initTestCase() { Platform::SetSleepScale(0.001); }

    void init() {
        FWindow = std::make_unique<TfrmRavelin>();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup() { FWindow.reset(); }

    // Typed or stepped, each number stays within its range, and the one that
    // counts workers counts servers (1-4) for Guarded Suspension, whose ring
    // is not offered; the variants are the pattern's own. Whatever is typed,
    // the configuration read back can be run.
    void numbersCannotLeaveTheirRanges() {
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        struct TCase {
            QSpinBox* Spin;
            uExperiments::TRange Range;
        };
        const TCase cases[] = {
            {dialog.spClients, uExperiments::kClients},   {dialog.spRequests, uExperiments::kRequests},
            {dialog.spWorkers, uExperiments::kWorkers},   {dialog.spRing, uExperiments::kRing},
            {dialog.spPauseClient, uExperiments::kPauseMs}, {dialog.spPauseWorker, uExperiments::kPauseMs},
        };
        for (const TCase& c : cases) {
            QCOMPARE(c.Spin->minimum(), c.Range.Low);
            QCOMPARE(c.Spin->maximum(), c.Range.High);
            TypeInto(*c.Spin, QString::number(c.Range.High + 1));
            QVERIFY2(c.Spin->value() <= c.Range.High, qPrintable(c.Spin->objectName()));
            TypeInto(*c.Spin, QStringLiteral("0"));
            QVERIFY2(c.Spin->value() >= c.Range.Low, qPrintable(c.Spin->objectName()));
            c.Spin->setValue(c.Range.High);
            QTest::keyClick(c.Spin, Qt::Key_Up);
            QCOMPARE(c.Spin->value(), c.Range.High);
            QVERIFY(uExperiments::Problem(dialog.Config()).empty());
        }

        // Guarded Suspension: servers, no ring, its own variant.
        dialog.spWorkers->setValue(uExperiments::kWorkers.High);
        dialog.cbPattern->setCurrentIndex(dialog.cbPattern->findData(static_cast<int>(TPattern::GuardedSuspension)));
        QCOMPARE(dialog.spWorkers->maximum(), uExperiments::kServers.High);
        QCOMPARE(dialog.spWorkers->value(), uExperiments::kServers.High);
        QVERIFY(dialog.lblWorkers->text().contains(QStringLiteral("rvers")));
        QVERIFY(!dialog.spRing->isVisible());
        QVERIFY(dialog.cbVariant->findData(static_cast<int>(TVariant::NoNotifyAfterPut)) >= 0);
        QCOMPARE(dialog.cbVariant->findData(static_cast<int>(TVariant::NoNotifyAfterTake)), -1);
        TypeInto(*dialog.spWorkers, QStringLiteral("5"));
        QVERIFY(dialog.spWorkers->value() <= uExperiments::kServers.High);
        QVERIFY(uExperiments::Problem(dialog.Config()).empty());
        dialog.cbPattern->setCurrentIndex(dialog.cbPattern->findData(static_cast<int>(TPattern::WorkerThread)));
        QVERIFY(dialog.spRing->isVisible());
        QVERIFY(dialog.cbVariant->findData(static_cast<int>(TVariant::NoNotifyAfterTake)) >= 0);

        // Bounded Buffer: producers and consumers, a ring, its own four variants.
        dialog.cbPattern->setCurrentIndex(dialog.cbPattern->findData(static_cast<int>(TPattern::BoundedBuffer)));
        QCOMPARE(dialog.lblClients->text(), QStringLiteral("Pr&oducers:"));
        QCOMPARE(dialog.lblWorkers->text(), QStringLiteral("Co&nsumers:"));
        QCOMPARE(dialog.spWorkers->accessibleName(), QStringLiteral("Consumers"));
        QCOMPARE(dialog.spWorkers->maximum(), uExperiments::kWorkers.High);
        QVERIFY(dialog.spRing->isVisible());
        QList<int> variants;
        for (int i = 0; i < dialog.cbVariant->count(); ++i) variants << dialog.cbVariant->itemData(i).toInt();
        QCOMPARE(variants, QList<int>({static_cast<int>(TVariant::AsDesigned), static_cast<int>(TVariant::OneCondition),
                                       static_cast<int>(TVariant::IfNotWhile),
                                       static_cast<int>(TVariant::NotifyWrongCondition)}));
        QVERIFY(uExperiments::Problem(dialog.Config()).empty());
    }

    // The title names what differs from the pattern; the dialog says it
    // before the start, and the run started has it after its number.
    void titleSaysWhatDiffers() {
        struct TCase {
            TConfig Config;
            const char16_t* Suffix;
        };
        TConfig gs;
        gs.Pattern = TPattern::GuardedSuspension;
        gs.Variant = TVariant::IfNotWhile;
        gs.Workers = 2;
        gs.Clients = 3;
        gs.Requests = 10;
        gs.PauseWorkerMs = 200;
        TConfig designed;
        designed.Workers = 5;
        designed.Ring = 5;
        designed.Clients = 3;
        designed.PauseClientMs = 500;
        const TCase cases[] = {
            {NotifyOne(), u": Notify in place of NotifyAll, ring 1, workers 2, clients 1"},
            {gs, u": if in place of while, servers 2, clients 3, requests 10, server pauses 200 ms"},
            {designed, u": as designed, ring 5, workers 5, clients 3, client pauses 500 ms"},
        };
        for (const TCase& c : cases) QCOMPARE(uExperimentWords::TitleSuffix(c.Config), std::u16string(c.Suffix));

        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        dialog.SetConfig(NotifyOne());
        QCOMPARE(dialog.lblTitle->text(),
                 QStringLiteral("Titled: Worker Thread N: Notify in place of NotifyAll, ring 1, workers 2, clients 1"));
        // Paused, so the run stands still while its code is looked at.
        uTimeControls::TTimeControls::Instance().Pause();
        dialog.btnStart->click();
        const int run = view.SelectedRun();
        QVERIFY(run != 0);
        QCOMPARE(TitleOf(run), QStringLiteral("Worker Thread %1: Notify in place of NotifyAll, ring 1, workers 2, clients 1").arg(run));

        // Its code: the variant's file first, its two Notify lines marked as differing, and no other.
        view.Refresh();
        QCOMPARE(view.CodeView->ShownRun(), run);
        const uCodeModel::TCodeModel& code = view.CodeView->Model();
        QVERIFY(!code.Files().empty());
        QCOMPARE(std::string(code.Files().front()->Path), std::string("experiments/uWorkerThreadVariants.cpp"));
        QStringList differing;
        for (int row = 0; row < code.rowCount(); ++row)
            if (code.Row(row).Differs) differing << code.Row(row).Text.trimmed();
        QCOMPARE(differing, QStringList({QStringLiteral("Notify();  // differs: Notify in place of NotifyAll"),
                                         QStringLiteral("Notify();  // differs: Notify in place of NotifyAll")}));
        Clock().Resume();
    }

    // Find a failure of Notify in place of NotifyAll: found, and said so with
    // its fault and the shortest way to fail it was shrunk to; Prove finds the
    // same shortest one and says so too. Replay step by step starts the found schedule held at its
    // start (time paused, nothing moved); F11 steps it, each step told, until
    // the same fault: the banner says it, the run's note in the tree and the
    // copied text too, and the run's threads end. Replay (Ctrl+R) of that
    // run faults the same way at real pace.
    void foundFailureReplaysStepByStepToTheSameFault_data() {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("prove");
        const int worker = static_cast<int>(TPattern::WorkerThread), buffer = static_cast<int>(TPattern::BoundedBuffer);
        QTest::newRow("Notify in place of NotifyAll: a stall")
            << worker << static_cast<int>(TVariant::NotifyOne) << static_cast<int>(uExperiments::TFaultKind::Stalled) << false;
        QTest::newRow("`if` in place of `while`: a take from empty")
            << worker << static_cast<int>(TVariant::IfNotWhile) << static_cast<int>(uExperiments::TFaultKind::TakenFromEmpty) << false;
        QTest::newRow("Prove, Notify in place of NotifyAll: the shortest stall")
            << worker << static_cast<int>(TVariant::NotifyOne) << static_cast<int>(uExperiments::TFaultKind::Stalled) << true;
        // The same numbers as producers, consumers and ring.
        QTest::newRow("Bounded Buffer, one condition with Notify: a stall")
            << buffer << static_cast<int>(TVariant::OneCondition) << static_cast<int>(uExperiments::TFaultKind::Stalled) << false;
        QTest::newRow("Bounded Buffer, `if` in place of `while`: a take from empty")
            << buffer << static_cast<int>(TVariant::IfNotWhile) << static_cast<int>(uExperiments::TFaultKind::TakenFromEmpty) << false;
    }

    void foundFailureReplaysStepByStepToTheSameFault() {
        QFETCH(int, pattern);
        QFETCH(int, variant);
        QFETCH(int, kind);
        QFETCH(bool, prove);
        TTimeRunsAgain again;
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        TConfig config = NotifyOne();
        config.Pattern = static_cast<TPattern>(pattern);
        config.Variant = static_cast<TVariant>(variant);
        if (prove) {
            dialog.SetConfig(config);
            QSignalSpy finished(&dialog, &uExperimentDialog::TExperimentDialog::SearchFinished);
            dialog.btnProve->click();
            QVERIFY(dialog.Searching() && !dialog.btnProve->isEnabled() && !dialog.btnFind->isEnabled());
            QVERIFY(dialog.btnCancel->isEnabled());
            QVERIFY(finished.wait(kRunTimeoutMs));
            QVERIFY(dialog.Found().Found);
        } else {
            QVERIFY(Find(dialog, config, 10000));
        }
        const uExperiments::TSearchResult found = dialog.Found();
        QCOMPARE(static_cast<int>(found.Fault.Kind), kind);
        const QString said = dialog.lblSearch->text();
        if (prove) {
            QCOMPARE(said, QString::fromStdString(found.Fault.Line) +
                               QStringLiteral("\nThe shortest way to fail: 21 steps, 0 preemptions: every switch "
                                              "happens where a thread blocks."));
        } else {
            QVERIFY(said.startsWith(QStringLiteral("Found in schedule %1 of 10000").arg(found.Schedule)));
            QVERIFY(said.contains(QString::fromStdString(found.Fault.Line)));
            QVERIFY(said.endsWith(QStringLiteral("\nShrunk to the shortest way to fail: %1.")
                                      .arg(QString::fromStdString(uExperiments::ShortestWords(found.Steps, found.Preemptions)))));
        }
        QVERIFY(dialog.btnReplay->isEnabled());

        const std::uint64_t before = Gate().LastStep();
        dialog.btnReplay->click();
        const int run = view.SelectedRun();
        QVERIFY(run != 0);
        QVERIFY(TitleOf(run).endsWith(prove ? QStringLiteral(" (replay of the complete search's shortest failure)")
                                            : QStringLiteral(" (replay of schedule %1 of the search)").arg(found.Schedule)));
        QTRY_VERIFY_WITH_TIMEOUT(Clock().Paused(), kRunTimeoutMs);  // held at its start, time paused
        QTRY_VERIFY_WITH_TIMEOUT(Gate().Quiet(), kRunTimeoutMs);
        QCOMPARE(Gate().LastStep(), before);
        QVERIFY(!view.Banner()->isVisible());

        // F11 until the fault: each press one step, told. Once every thread
        // waits nothing can step, and the watcher's next look shows the stall.
        int presses = 0;
        while (!view.Banner()->isVisible() && presses < 400) {
            const std::uint64_t last = Gate().LastStep();
            QTest::keyClick(view.tvMonitors, Qt::Key_F11);
            ++presses;
            QTRY_VERIFY_WITH_TIMEOUT((Gate().LastStep() > last && Gate().Quiet() && !Gate().Stepping()) ||
                                         view.Banner()->isVisible(),
                                     kRunTimeoutMs);
            if (view.Banner()->isVisible()) break;
            QCOMPARE(Gate().StepsAfter(last).size(), std::size_t{1});
            QCOMPARE(Gate().StepsAfter(last).front().Run, run);
        }
        QVERIFY2(view.Banner()->isVisible(), "no fault after 400 steps");
        QVERIFY(presses > 3);
        const QString line = QString::fromStdString(found.Fault.Line);
        QCOMPARE(view.Banner()->Run(), run);
        QCOMPARE(view.Banner()->Text(), QStringLiteral("Run %1: %2").arg(run).arg(line));
        QTRY_VERIFY_WITH_TIMEOUT(RunEnded(run), kRunTimeoutMs);  // its threads ended

        view.Refresh();
        auto& model = *static_cast<uMonitorModel::TMonitorModel*>(view.tvMonitors->model());
        const QModelIndex runRow = model.IndexOfThread(run, {});
        QVERIFY(model.rowCount(runRow) >= 1);
        QCOMPARE(model.index(model.rowCount(runRow) - 1, 0, runRow).data().toString(), line);
        view.actCopy->trigger();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\n  ") + line + QStringLiteral("\n")));

        // Replay of the faulted run, at real pace: an experiment again, the same fault.
        Clock().Resume();
        view.tvMonitors->setCurrentIndex(runRow);
        QTest::keyClick(view.tvMonitors, Qt::Key_R, Qt::ControlModifier);
        const int again2 = view.SelectedRun();
        QVERIFY(again2 != run);
        QVERIFY(TitleOf(again2).endsWith(QStringLiteral(" (replay of %1)").arg(run)));
        QTRY_COMPARE_WITH_TIMEOUT(view.Banner()->Run(), again2, kRunTimeoutMs);
        QCOMPARE(view.Banner()->Text(), QStringLiteral("Run %1: %2").arg(again2).arg(line));

        // Saved in a trace and opened again, the found run replays as the
        // experiment its origin says, whatever its title: renamed in the
        // file, it meets the same fault.
        QTRY_VERIFY_WITH_TIMEOUT(RunEnded(again2), kRunTimeoutMs);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("found.json"));
        QVERIFY(view.SaveTraceTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        file.close();
        const QByteArray title = "\"title\":\"" + TitleOf(run).toUtf8() + "\"";
        const qsizetype at = json.indexOf(title, json.indexOf("\"ravelin_runs\""));
        QVERIFY(at > 0);
        json.replace(at, title.size(), "\"title\":\"A found failure\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(json), json.size());
        file.close();
        // The file's runs come back in its order, each titled by its number
        // here and the file: the found run is where it was saved.
        const std::vector<uTraceRuns::TSavedRun> inFile = uTraceRuns::RunsOf(uObservation::TRegistry::Process());
        const auto foundRun = std::find_if(inFile.begin(), inFile.end(),
                                        [&](const uTraceRuns::TSavedRun& saved) { return QString::fromStdU16String(saved.Title) == TitleOf(run); });
        QVERIFY2(foundRun != inFile.end(), "the found run is not among the trace's runs");
        const std::size_t runs = uObservation::Snapshot().Runs.size();
        QVERIFY(view.OpenTrace(path));
        const uObservation::TSnapshot after = uObservation::Snapshot();
        QCOMPARE(after.Runs.size(), runs + inFile.size());
        const int loaded = after.Runs[runs + static_cast<std::size_t>(foundRun - inFile.begin())].Number;
        QCOMPARE(TitleOf(loaded), QStringLiteral("%1 %2%3 (from found.json)")
                                      .arg(QString::fromStdU16String(uPatterns::KindOf(config.Pattern)))
                                      .arg(loaded)
                                      .arg(QString::fromStdU16String(uExperimentWords::TitleSuffix(config))));
        view.Refresh();
        view.tvMonitors->setCurrentIndex(model.IndexOfThread(loaded, {}));
        QTest::keyClick(view.tvMonitors, Qt::Key_R, Qt::ControlModifier);
        const int fromTrace = view.SelectedRun();
        QVERIFY(fromTrace != loaded);
        QCOMPARE(TitleOf(fromTrace), QStringLiteral("%1 %2%3 (replay of %4)")
                                         .arg(QString::fromStdU16String(uExperimentWords::PatternWords(config.Pattern)))
                                         .arg(fromTrace)
                                         .arg(QString::fromStdU16String(uExperimentWords::TitleSuffix(config)))
                                         .arg(loaded));
        QTRY_COMPARE_WITH_TIMEOUT(view.Banner()->Run(), fromTrace, kRunTimeoutMs);
        QCOMPARE(view.Banner()->Text(), QStringLiteral("Run %1: %2").arg(fromTrace).arg(line));
    }

    // A found failure stands for the form it was found for: a change of the
    // pattern, the variant or a number forgets it and hides its replay; the
    // search's own budget does not.
    void changedFormForgetsTheFoundFailure_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("pattern") << 0;
        QTest::newRow("variant") << 1;
        QTest::newRow("a number") << 2;
    }

    void changedFormForgetsTheFoundFailure() {
        QFETCH(int, change);
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        QVERIFY(!dialog.btnReplay->isVisible());
        QVERIFY(Find(dialog, NotifyOne(), 10000));
        QVERIFY(dialog.btnReplay->isVisible() && dialog.btnReplay->isEnabled());
        const QString found = dialog.lblSearch->text();
        dialog.spSchedules->setValue(500);
        QCOMPARE(dialog.lblSearch->text(), found);
        QVERIFY(dialog.btnReplay->isVisible());

        switch (change) {
            case 0: dialog.cbPattern->setCurrentIndex(dialog.cbPattern->findData(int(TPattern::GuardedSuspension))); break;
            case 1: dialog.cbVariant->setCurrentIndex(dialog.cbVariant->findData(int(TVariant::AsDesigned))); break;
            default: dialog.spClients->setValue(dialog.spClients->value() + 1); break;
        }
        QVERIFY(!dialog.Found().Found);
        QVERIFY(!dialog.btnReplay->isVisible());
        QVERIFY(!dialog.btnReplay->isEnabled());
        QCOMPARE(dialog.pbSearch->value(), 0);
        QVERIFY(dialog.lblSearch->text().startsWith(QStringLiteral("Find a failure runs the experiment")));
    }

    // Prove of a configuration that cannot fail says so, with its figures,
    // and offers no replay; one stopped says nothing is proved.
    void proveSaysNoScheduleFailsOrThatNothingIsProved() {
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        TConfig designed = NotifyOne();
        designed.Variant = TVariant::AsDesigned;
        dialog.SetConfig(designed);
        QSignalSpy finished(&dialog, &uExperimentDialog::TExperimentDialog::SearchFinished);
        dialog.btnProve->click();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QVERIFY2(dialog.lblSearch->text().startsWith(
                     QStringLiteral("Search complete: no schedule of this configuration fails (")),
                 qPrintable(dialog.lblSearch->text()));
        QVERIFY(!dialog.btnReplay->isEnabled());
        QVERIFY(dialog.btnProve->isEnabled() && dialog.btnFind->isEnabled() && !dialog.btnCancel->isEnabled());

        designed.Clients = 3;
        designed.Workers = 5;
        designed.Ring = 5;
        dialog.SetConfig(designed);
        dialog.btnProve->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.lblSearch->text().startsWith(QStringLiteral("Searched ")), kRunTimeoutMs);
        dialog.btnCancel->click();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QVERIFY(dialog.lblSearch->text().startsWith(QStringLiteral("Stopped after ")));
        QVERIFY(dialog.lblSearch->text().endsWith(QStringLiteral(": nothing is proved")));
        QVERIFY(!dialog.btnReplay->isEnabled());
    }

    // A search that finds nothing says how many schedules it tried and that
    // this proves nothing; one stopped says so; neither offers a replay.
    void noFaultFoundIsNeverCalledSafe() {
        TfrmMonitors& view = OpenMonitors();
        uExperimentDialog::TExperimentDialog& dialog = OpenDialog(view);
        TConfig designed = NotifyOne();
        designed.Variant = TVariant::AsDesigned;
        QVERIFY(!Find(dialog, designed, 20));
        QCOMPARE(dialog.Found().Tried, 20);
        QCOMPARE(dialog.lblSearch->text(),
                 QStringLiteral("No fault in 20 schedules tried. That proves nothing: a schedule not tried may still fail."));
        QVERIFY(!dialog.lblSearch->text().contains(QStringLiteral("safe"), Qt::CaseInsensitive));
        QVERIFY(!dialog.btnReplay->isEnabled());

        dialog.spSchedules->setValue(dialog.spSchedules->maximum());
        QSignalSpy progress(dialog.pbSearch, &QProgressBar::valueChanged);
        QSignalSpy finished(&dialog, &uExperimentDialog::TExperimentDialog::SearchFinished);
        dialog.btnFind->click();
        QVERIFY(progress.wait(kRunTimeoutMs));
        QVERIFY(dialog.btnCancel->isEnabled());
        dialog.btnCancel->click();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QVERIFY(dialog.lblSearch->text().startsWith(QStringLiteral("Stopped after ")));
        QVERIFY(dialog.lblSearch->text().endsWith(QStringLiteral(", no fault found so far.")));
        QVERIFY(!dialog.btnReplay->isEnabled());
        QVERIFY(dialog.btnFind->isEnabled());
    }
};

RAVELIN_WIDGET_TEST_MAIN(TExperimentWindowTest)

#include "experiment_window_test.moc"
