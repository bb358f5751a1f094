// The live view on Qt's offscreen platform: the model against hand-made
// snapshots (checked by Qt's model tester, and for the least change on each
// refresh), and the window as the user reaches it: F12 and the memo's
// context menu on the main window, refreshes only while shown, Ctrl+C and
// its context menu's Copy, a saved trace opened again, every action's keys
// and tooltip from the key table, accessible names and descriptions, and a
// main window that is left as it was. Pauses are shortened 1000x; every wait is bounded.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/shell/Application.h"
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/monitors/timeline/uTimelineModel.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "platform/Sleep.h"
#include "threads/uRunClock.h"
#include "support/WidgetTestMain.h"

using ufrmMonitors::TfrmMonitors;
using ufrmRavelin::TfrmRavelin;
using uObservation::TState;

namespace {

constexpr int kRunTimeoutMs = 60000;  // only turns a lost line into a failure

uObservation::TThreadView Thread(const char16_t* name, TState state, uObservation::TCountKind kind, int count) {
    return {name, state, kind, count};
}

// A Worker Thread run as a snapshot shows it, with its clients still putting.
uObservation::TRunView WorkerRun(int number) {
    using uObservation::TCountKind;
    uObservation::TRunView run;
    run.Number = number;
    run.Title = u"Worker Thread " + Platform::IntToStr(number);
    run.HasObject = true;
    run.Object = {u"channel", 5, {u"A No.3", u"B No.2"}, u"Worker-1", 1, {u"Worker-0", u"Worker-2"}, {u"C"}};
    for (int w = 0; w < 5; ++w)
        run.Threads.push_back({u"Worker-" + Platform::IntToStr(w), w == 1 ? TState::Holding : TState::Waiting,
                               TCountKind::Executed, w});
    for (const char16_t* client : {u"A", u"B", u"C"})
        run.Threads.push_back(Thread(client, TState::Sleeping, TCountKind::Put, 4));
    run.Threads.back().State = TState::Entering;
    return run;
}

QStringList Children(const QAbstractItemModel& model, int run) {
    QStringList lines;
    const QModelIndex parent = model.index(run, 0);
    for (int row = 0; row < model.rowCount(parent); ++row) lines << model.index(row, 0, parent).data().toString();
    return lines;
}

QString Text(const Platform::String& text) { return QString::fromStdU16String(text); }

uObservation::THistoryEvent Event(uObservation::THistoryEvent::TKind kind, std::int64_t ms, std::uint32_t thread) {
    uObservation::THistoryEvent e;
    e.Kind = kind;
    e.TimeNs = ms * 1'000'000;
    e.Thread = thread;
    return e;
}

// Runs `act` once the next modal widget of type T is up (bounded), then closes it.
template <class T>
void WhenModal(std::function<void(T&)> act) {
    auto* poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, act] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget == nullptr && !deadline->hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (widget == nullptr) return;
        act(*widget);
        widget->close();
    });
    poll->start(5);
}

}  // namespace

class TfrmMonitorsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmRavelin> FWindow;

private slots:
    void initTestCase() { Platform::SetSleepScale(0.001); }

    void init() {
        FWindow = std::make_unique<TfrmRavelin>();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup() { FWindow.reset(); }

    // Each refresh changes only what differs: a state that changed is one
    // dataChanged, a new run is one insertion, a run that folds loses its
    // children; rows keep their places throughout.
    void modelShowsSnapshotsWithTheLeastChange() {
        uMonitorModel::TMonitorModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        uObservation::TSnapshot snapshot;
        model.Show(snapshot);
        QCOMPARE(model.rowCount(), 0);

        snapshot.Runs.push_back(WorkerRun(1));
        model.Show(snapshot);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Worker Thread 1"));
        QCOMPARE(Children(model, 0),
                 (QStringList{"channel ring 2/5: A No.3, B No.2; monitor held by Worker-1 at depth 1; waiting: "
                              "Worker-0, Worker-2; entering: C",
                              "Worker-0, waiting, executed 0", "Worker-1, holding, executed 1",
                              "Worker-2, waiting, executed 2", "Worker-3, waiting, executed 3",
                              "Worker-4, waiting, executed 4", "A, sleeping, put 4", "B, sleeping, put 4",
                              "C, entering, put 4"}));
        QCOMPARE(inserted.count(), 1);
        const QPersistentModelIndex workerTwo = model.index(3, 0, model.index(0, 0));

        inserted.clear();
        snapshot.Runs[0].Threads[2].State = TState::Running;
        model.Show(snapshot);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), QModelIndex(workerTwo));
        QCOMPARE(changed[0][1].toModelIndex(), QModelIndex(workerTwo));
        QCOMPARE(workerTwo.data().toString(), QStringLiteral("Worker-2, running, executed 2"));
        model.Show(snapshot);
        QCOMPARE(changed.count(), 1);  // nothing differs: nothing signalled
        QCOMPARE(inserted.count() + removed.count(), 0);

        uObservation::TRunView guarded;
        guarded.Number = 2;
        guarded.Title = u"Guarded Suspension 2";
        guarded.HasObject = true;
        guarded.Object.Kind = u"queue";
        guarded.Threads = {Thread(u"A", TState::Delivering, uObservation::TCountKind::Put, 0),
                           Thread(u"B", TState::Waiting, uObservation::TCountKind::Handled, 0)};
        snapshot.Runs.push_back(guarded);
        model.Show(snapshot);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0][1].toInt(), 1);
        QCOMPARE(Children(model, 1), (QStringList{"queue 0 requests; monitor free; waiting: none; entering: none",
                                                  "A, delivering, put 0", "B, waiting, handled 0"}));

        // The first run folds: its line becomes its summary, its children go.
        uObservation::TRunView& folded = snapshot.Runs[0];
        folded.Ended = true;
        folded.HasObject = false;
        folded.Threads = {Thread(u"A", TState::Ended, uObservation::TCountKind::Put, 20),
                          Thread(u"Worker-0", TState::Ended, uObservation::TCountKind::Executed, 12)};
        model.Show(snapshot);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QVERIFY(!workerTwo.isValid());
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Worker Thread 1: ended; A put 20, Worker-0 executed 12"));
        QCOMPARE(model.rowCount(model.index(1, 0)), 3);

        // Every row reads the same to assistive technology as on screen.
        for (int run = 0; run < model.rowCount(); ++run) {
            const QModelIndex index = model.index(run, 0);
            QCOMPARE(index.data(Qt::AccessibleTextRole), index.data());
            for (int row = 0; row < model.rowCount(index); ++row)
                QCOMPARE(model.index(row, 0, index).data(Qt::AccessibleTextRole), model.index(row, 0, index).data());
        }
    }

    // A refresh signals every row that changed and no other, so that the view
    // repaints exactly those: neighbours (the second of two must not keep its
    // old line on screen), rows apart (the rows between untouched), the
    // object's row beside a thread's.
    void modelSignalsEveryChangedRowAndNoOther_data() {
        QTest::addColumn<QList<int>>("rows");  // the run's children that change
        QTest::newRow("two neighbours") << QList<int>{3, 4};
        QTest::newRow("three neighbours, the last row last") << QList<int>{6, 7, 8};
        QTest::newRow("the object and the first thread") << QList<int>{0, 1};
        QTest::newRow("apart") << QList<int>{2, 5};
    }

    void modelSignalsEveryChangedRowAndNoOther() {
        QFETCH(QList<int>, rows);
        uMonitorModel::TMonitorModel model;
        uObservation::TSnapshot snapshot;
        snapshot.Runs.push_back(WorkerRun(1));
        model.Show(snapshot);
        const QStringList before = Children(model, 0);  // made, as a view showing them asks for them

        for (int row : rows) {
            if (row == 0) snapshot.Runs[0].Object.Requests.pop_back();
            else snapshot.Runs[0].Threads[static_cast<std::size_t>(row - 1)].State = TState::Running;
        }
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.Show(snapshot);

        QList<int> signalled;
        for (const QList<QVariant>& signal : changed) {
            const QModelIndex first = signal[0].toModelIndex(), last = signal[1].toModelIndex();
            QCOMPARE(first.parent(), model.index(0, 0));
            QCOMPARE(last.parent(), first.parent());
            for (int row = first.row(); row <= last.row(); ++row) signalled << row;
        }
        std::sort(signalled.begin(), signalled.end());
        const auto listed = [](const QList<int>& list) {
            QStringList numbers;
            for (int row : list) numbers << QString::number(row);
            return numbers.join(QStringLiteral(", "));
        };
        QCOMPARE(listed(signalled), listed(rows));
        const QStringList after = Children(model, 0);
        QCOMPARE(after.size(), before.size());
        for (int row = 0; row < after.size(); ++row)
            QVERIFY2((after[row] != before[row]) == rows.contains(row), qPrintable(after[row]));
    }

    // A thread a notification woke ends its row with its waker and the call.
    void treeRowNamesTheLastWaker() {
        using uObservation::TCountKind;
        using uObservation::TWakeCall;
        QCOMPARE(Text(uSnapshotText::ThreadLine({u"Worker-2", TState::Entering, TCountKind::Executed, 3, u"A",
                                                TWakeCall::NotifyAll})),
                 QStringLiteral("Worker-2, entering, executed 3, last woken by A (NotifyAll)"));
        QCOMPARE(Text(uSnapshotText::ThreadLine({u"B", TState::Waiting, TCountKind::Handled, 0, u"main thread",
                                                TWakeCall::Notify})),
                 QStringLiteral("B, waiting, handled 0, last woken by main thread (Notify)"));
        // A wait that Terminate ended names nobody; nor does a thread never woken.
        QCOMPARE(Text(uSnapshotText::ThreadLine({u"B", TState::Ended, TCountKind::Handled, 0, u"main thread",
                                                TWakeCall::Terminate})),
                 QStringLiteral("B, ended, handled 0"));
        QCOMPARE(Text(uSnapshotText::ThreadLine({u"B", TState::Waiting, TCountKind::None, 0})),
                 QStringLiteral("B, waiting"));
    }

    // The timeline's model over a hand-made history: a run's row then its
    // lanes in the order their threads were made, others last; slices, ticks
    // and an arrow that arrives where the woken lane's next slice begins; what
    // hovering says at each; and a history that loses its start takes the
    // model's older content (and a lane left with nothing) with it, all but
    // the fill in force at the new start.
    void timelineModelAndItsHoverText() {
        using uObservation::THistoryEvent;
        using TKind = THistoryEvent::TKind;
        uObservation::THistoryNames names{{{2, u"Worker Thread 2"}},
                                          {{5, u"A", 2}, {6, u"Worker-0", 2}, {9, u"main thread", 0}},
                                          {{11, u"channel", 5, 2}}};
        std::vector<THistoryEvent> events;
        auto state = [&](std::int64_t ms, std::uint32_t thread, TState s, std::uint32_t object = 0) {
            THistoryEvent e = Event(TKind::State, ms, thread);
            e.State = s;
            e.Object = object;
            events.push_back(e);
        };
        state(0, 6, TState::Running);
        state(100, 6, TState::Waiting, 11);
        state(150, 9, TState::Running);
        state(200, 5, TState::Running);
        THistoryEvent log = Event(TKind::Log, 300, 5);
        log.Text = u" requests [A No.0 ]";
        events.push_back(log);
        THistoryEvent fill = Event(TKind::Fill, 400, 0);
        fill.Object = 11;
        fill.Count = 1;
        fill.Capacity = 5;
        events.push_back(fill);
        THistoryEvent wake = Event(TKind::Wake, 410, 5);
        wake.Woken = 6;
        wake.Call = uObservation::TWakeCall::NotifyAll;
        wake.Object = 11;
        events.push_back(wake);
        state(450, 6, TState::Entering, 11);
        state(460, 6, TState::Holding, 11);
        int asked = 0;
        const auto source = [&] {
            ++asked;
            return names;
        };
        uTimelineModel::TTimelineModel model;
        model.Apply({events, static_cast<std::uint64_t>(events.size()), 0, 0, 1'000'000'000}, source);
        QCOMPARE(asked, 1);  // names are fetched once for all that was new

        QStringList rows;
        for (const auto& row : model.Rows())
            rows << (row.Lane < 0 ? model.Groups()[row.Group].Title
                                  : QStringLiteral("  ") + model.Lanes()[static_cast<std::size_t>(row.Lane)].Name);
        QCOMPARE(rows, (QStringList{"Worker Thread 2", "  A", "  Worker-0", "Other threads", "  main thread"}));
        QCOMPARE(model.Arrows().size(), 1u);
        // Taken off the waiting list at 0.410 s, it is entering from there, as the tree says.
        QCOMPARE(model.Arrows()[0].Arrives, 410'000'000);
        QCOMPARE(model.RowOfThread(6), 2);

        const std::int64_t ms = 1'000'000, slack = 2 * ms;
        QCOMPARE(model.HoverText(2, 120 * ms, slack), QStringLiteral("Worker-0, waiting on channel, from 0.100 s for 310 ms"));
        QCOMPARE(model.HoverText(2, 455 * ms, slack),
                 QStringLiteral("Worker-0, entering on channel, from 0.410 s for 50 ms\n"
                                "A woke Worker-0 with NotifyAll on channel at 0.410 s"));
        QCOMPARE(model.HoverText(2, 700 * ms, slack), QStringLiteral("Worker-0, holding channel, from 0.460 s for 540 ms so far"));
        QCOMPARE(model.HoverText(1, 301 * ms, slack), QStringLiteral("A logged at 0.300 s:\nrequests [A No.0 ]"));
        QCOMPARE(model.HoverText(1, 411 * ms, slack), QStringLiteral("A woke Worker-0 with NotifyAll on channel at 0.410 s"));
        QCOMPARE(model.HoverText(0, 500 * ms, slack), QStringLiteral("Worker Thread 2: channel ring 1/5 at 0.500 s"));
        QVERIFY(model.Summary().startsWith(QStringLiteral("1 run, 3 threads from 0.000 s to 1.000 s, 1 wake-up")));

        // The history now starts at 0.455 s: what ended before goes, and so
        // does the main thread's lane, which ended at 0.440 s.
        std::vector<THistoryEvent> later;
        THistoryEvent ended = Event(TKind::State, 440, 9);
        ended.State = TState::Ended;
        later.push_back(ended);
        model.Apply({later, static_cast<std::uint64_t>(events.size() + 1), 5, 455 * ms, 2'000'000'000}, source);
        QCOMPARE(model.Start(), 455 * ms);
        QVERIFY(model.Arrows().empty());
        QCOMPARE(model.RowOfThread(9), -1);  // ended before the start: nothing left of it
        QCOMPARE(model.Lanes()[static_cast<std::size_t>(model.Rows()[2].Lane)].Slices.size(), 2u);  // entering, holding
        // The ring's fill set at 0.400 s is still in force at the start: the
        // group's row says what the ring held there, and from then on.
        QCOMPARE(model.HoverText(0, 455 * ms, slack), QStringLiteral("Worker Thread 2: channel ring 1/5 at 0.455 s"));
        QCOMPARE(model.HoverText(0, 900 * ms, slack), QStringLiteral("Worker Thread 2: channel ring 1/5 at 0.900 s"));
        QVERIFY(model.Summary().endsWith(QStringLiteral("older events have been dropped")));

        // Later still: the ring holds two from 0.550 s, and the history starts
        // at 0.600 s. The step in force there stays; the one before it goes.
        THistoryEvent refill = Event(TKind::Fill, 550, 0);
        refill.Object = 11;
        refill.Count = 2;
        refill.Capacity = 5;
        model.Apply({{refill}, static_cast<std::uint64_t>(events.size() + 2), 9, 600 * ms, 3'000'000'000}, source);
        QCOMPARE(model.HoverText(0, 600 * ms, slack), QStringLiteral("Worker Thread 2: channel ring 2/5 at 0.600 s"));
        QCOMPARE(model.Groups()[model.Rows()[0].Group].Fill.size(), 1u);
    }

    // The timeline follows the runs while shown; frozen (time paused), its
    // view holds still while it goes on reading what happens;
    // Save trace writes the history as a trace, and a path that cannot be
    // written gets an error box naming it, after which the view goes on.
    void timelineFollowsHoldsStillAndSavesTheTrace() {
        TfrmRavelin& w = *FWindow;
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        uTimelineView::TTimelineView& timeline = *view.Timeline;
        QCOMPARE(timeline.Canvas()->accessibleName(), QStringLiteral("Timeline"));
        QVERIFY(!timeline.Canvas()->accessibleDescription().isEmpty());
        QVERIFY(timeline.Following());

        w.btnWorkerThread->click();
        QTRY_VERIFY_WITH_TIMEOUT(timeline.Model().Arrows().size() > 0, kRunTimeoutMs);
        timeline.SetFrozen(true);
        const std::int64_t held = timeline.Model().Now();
        const std::size_t arrows = timeline.Model().Arrows().size();
        const std::int64_t right = timeline.RightTime();
        const double scale = timeline.NsPerPixel();
        QTRY_VERIFY(timeline.Model().Now() > held);  // still read
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(TfrmMonitors::kRefreshMs);
            QCOMPARE(timeline.RightTime(), right);
            QCOMPARE(timeline.NsPerPixel(), scale);
        }
        timeline.SetFrozen(false);
        QTRY_VERIFY(timeline.RightTime() > right);
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 120, kRunTimeoutMs);
        view.Refresh();
        QVERIFY(timeline.Model().Arrows().size() >= arrows);

        // A cursor on the last change leaves the present; End comes back to it.
        timeline.Canvas()->setFocus();
        QTest::keyClick(timeline.Canvas(), Qt::Key_Left);
        QVERIFY(timeline.Moment() >= 0);
        QVERIFY(!timeline.Following());
        QVERIFY(!timeline.btnFollow->isChecked());
        QTest::keyClick(timeline.Canvas(), Qt::Key_End);
        QVERIFY(timeline.Following());
        QCOMPARE(timeline.Moment(), -1);
        QVERIFY(view.lblPast->isHidden());

        // A moment in the run, when its ring held a request: the tree, the
        // bar, the copy and the timeline's description say that moment; Esc
        // anywhere in the window shows the present again.
        const uTimelineModel::TGroup* newest = nullptr;
        for (const auto& group : timeline.Model().Groups())
            if (newest == nullptr || group.Run > newest->Run) newest = &group;
        std::int64_t filled = -1;
        for (const auto& step : newest->Fill)
            if (step.Count > 0 && filled < 0) filled = step.Time;
        QVERIFY(filled > 0);
        const auto copied = [&view] {
            QGuiApplication::clipboard()->clear();
            view.CopyAll();
            return QGuiApplication::clipboard()->text();
        };
        const QString present = copied();
        timeline.SetMoment(filled);
        const QString moment = uTimelineModel::TTimelineModel::Seconds(filled);
        QVERIFY(view.lblPast->isVisible());
        QCOMPARE(view.lblPast->text(), QStringLiteral("Showing ") + moment + QStringLiteral(" \u2014 Esc for now"));
        QVERIFY(timeline.Canvas()->accessibleDescription().contains(QStringLiteral("cursor at ") + moment));
        const QString past = copied();
        QVERIFY2(past.section(u'\n', 0, 0).endsWith(QStringLiteral(", showing ") + moment), qPrintable(past));
        QVERIFY2(past.section(u'\n', 1) != present.section(u'\n', 1), qPrintable(past));
        QVERIFY2(past.contains(QStringLiteral("ring 1/5: A No.0")) || past.contains(QStringLiteral("ring 1/5: B No.0")) ||
                     past.contains(QStringLiteral("ring 1/5: C No.0")),
                 qPrintable(past));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(timeline.Moment(), -1);
        QVERIFY(view.lblPast->isHidden());
        QVERIFY(!copied().section(u'\n', 0, 0).contains(QStringLiteral("showing")));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ravelin-trace.json"));
        QVERIFY(view.SaveTraceTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray json = saved.readAll();
        QVERIFY(json.startsWith("{\"displayTimeUnit\":\"ms\""));
        // Said in the notice line: the file and how many runs it holds, as many as it names.
        const qsizetype savedRuns = json.count("\n{\"title\":");  // a run a line
        QVERIFY(savedRuns > 0);
        QVERIFY(view.lblNotice->isVisibleTo(&view));
        QCOMPARE(view.lblNotice->text(), QStringLiteral("Saved the trace to %1: %2 run%3")
                                             .arg(path).arg(savedRuns).arg(savedRuns == 1 ? "" : "s"));
        QVERIFY(json.contains("\"args\":{\"name\":\"Worker-4\"}"));

        const QString bad = folder.filePath(QStringLiteral("missing/ravelin-trace.json"));
        QString boxText;
        WhenModal<QMessageBox>([&](QMessageBox& box) { boxText = box.text(); });
        QVERIFY(!view.SaveTraceTo(bad));
        QVERIFY(!view.lblNotice->isVisibleTo(&view));
        QVERIFY(boxText.startsWith(QStringLiteral("Could not save the trace to ") + bad + QStringLiteral(":\n")));
        QVERIFY(!QFile::exists(bad));
        QVERIFY(view.Refreshing());

        // Ctrl+S opens the file dialog, proposing ravelin-trace.json.
        QString proposed;
        WhenModal<QFileDialog>([&](QFileDialog& dialog) {
            const QStringList chosen = dialog.selectedFiles();
            proposed = chosen.isEmpty() ? QStringLiteral("(none)") : QFileInfo(chosen.front()).fileName();
        });
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(view.tvMonitors, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(proposed, QStringLiteral("ravelin-trace.json"));
    }

    // F12 wherever the focus is opens the view, the same one each time; it
    // refreshes only while shown; the main window keeps its layout and focus.
    void f12OpensTheViewAndOnlyAnOpenViewRefreshes() {
        TfrmRavelin& w = *FWindow;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.memoLog->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.memoLog));
        const QRect memo = w.memoLog->geometry(), left = w.btnGuardedSuspension->geometry(),
                    right = w.btnWorkerThread->geometry();
        QVERIFY(w.Monitors() == nullptr);  // nothing exists, let alone refreshes, before it is asked for

        QTest::keyClick(w.memoLog, Qt::Key_F12);
        TfrmMonitors* view = w.Monitors();
        QVERIFY(view != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(view->windowTitle(), QStringLiteral("Ravelin \u2014 Monitors"));
        QVERIFY(view->isWindow());
        QVERIFY(!view->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(view->Refreshing());
        QVERIFY(view->tvMonitors->model() != nullptr);

        // A run started now shows up by itself, refresh after refresh.
        w.btnGuardedSuspension->click();  // as a click, but leaving the focus where it is
        const auto lastRun = [view] {
            const QAbstractItemModel& model = *view->tvMonitors->model();
            return model.rowCount() == 0 ? QString() : model.index(model.rowCount() - 1, 0).data().toString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastRun().startsWith(QStringLiteral("Guarded Suspension ")), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(lastRun().endsWith(QStringLiteral(": ended; A put 10, B handled 10")), kRunTimeoutMs);

        view->close();
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(!view->Refreshing());

        // The main window is as it was; F12 from a button brings the same view back.
        QCOMPARE(w.memoLog->geometry(), memo);
        QCOMPARE(w.btnGuardedSuspension->geometry(), left);
        QCOMPARE(w.btnWorkerThread->geometry(), right);
        QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.memoLog));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.btnWorkerThread->setFocus();
        QTest::keyClick(w.btnWorkerThread, Qt::Key_F12);
        QCOMPARE(w.Monitors(), view);
        QTRY_VERIFY(view->isVisible());
        QVERIFY(view->Refreshing());
    }

    // The memo's context menu is its standard one with "Show monitors" added last.
    // Thirty Worker Thread runs park their pools; a Guarded Suspension run
    // started after them (time paused, so that it stays as started) has its
    // lanes in the timeline's view at once, the view not scrolled: the
    // parked runs have folded, below the live one.
    void aNewRunsLanesAreInViewAfterThirtyParkedRuns() {
        TfrmRavelin& w = *FWindow;
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        uTimelineView::TTimelineView& timeline = *view.Timeline;
        struct TRestore {
            ~TRestore() { uRunClock::TRunClock::Process().Resume(); }
        } restore;
        for (int i = 0; i < 30; ++i) w.btnWorkerThread->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 30 * 120, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(timeline.Model().FoldedCount() >= 30, kRunTimeoutMs);

        uRunClock::TRunClock::Process().Pause();
        w.btnGuardedSuspension->click();
        // The newest run's lanes, each with its name in sight.
        const auto newestInView = [&timeline] {
            const auto& model = timeline.Model();
            const uTimelineModel::TGroup* newest = nullptr;
            for (const auto& group : model.Groups())
                if (group.Title.startsWith(QStringLiteral("Guarded Suspension")) && (!newest || group.Run > newest->Run))
                    newest = &group;
            if (!newest || newest->Lanes.empty()) return false;
            for (const std::size_t lane : newest->Lanes)
                if (timeline.LaneNameRect(static_cast<int>(newest->Run), model.Lanes()[lane].Name).isEmpty()) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(newestInView(), kRunTimeoutMs);
        // Its twenty lines come before the next test's window does.
        uRunClock::TRunClock::Process().Resume();
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 30 * 120 + 20, kRunTimeoutMs);
    }

    // A window first shown while time is held opens on the run going, its
    // lanes and its time in view, and then holds still; moved away, Follow
    // brings it back while time is still held.
    void aWindowFirstShownWhilePausedOpensOnTheRun() {
        TfrmRavelin& w = *FWindow;
        struct TRestore {
            ~TRestore() { uRunClock::TRunClock::Process().Resume(); }
        } restore;
        uRunClock::TRunClock::Process().Pause();
        w.btnWorkerThread->click();
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        uTimelineView::TTimelineView& timeline = *view.Timeline;
        QVERIFY(timeline.Frozen());
        const auto runInView = [&timeline] {
            const auto& model = timeline.Model();
            for (const auto& group : model.Groups()) {
                if (group.Lanes.size() != 8 || group.Began < timeline.LeftTime() ||
                    timeline.AxisPosition(model.Now()) > static_cast<double>(timeline.RightTime()))
                    continue;
                for (const std::size_t lane : group.Lanes)
                    if (timeline.LaneNameRect(static_cast<int>(group.Run), model.Lanes()[lane].Name).isEmpty())
                        return false;
                return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(runInView(), kRunTimeoutMs);
        const std::int64_t right = timeline.RightTime();
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(TfrmMonitors::kRefreshMs);
            QCOMPARE(timeline.RightTime(), right);
        }
        for (int i = 0; i < 4; ++i) QTest::keyClick(timeline.Canvas(), Qt::Key_Plus);
        QVERIFY(!runInView() && !timeline.Following());
        timeline.btnFollow->click();
        QVERIFY(runInView() && timeline.Following() && timeline.Frozen());
        uRunClock::TRunClock::Process().Resume();
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 120, kRunTimeoutMs);
    }

    void memoContextMenuEndsWithShowMonitors() {
        TfrmRavelin& w = *FWindow;
        const QPoint at(20, 20);
        std::unique_ptr<QMenu> standard(w.memoLog->createStandardContextMenu(at));
        QStringList expected;
        for (QAction* action : standard->actions()) expected << action->text();

        emit w.memoLog->customContextMenuRequested(at);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QStringList shown;
        for (QAction* action : menu->actions()) shown << action->text();
        QCOMPARE(shown.mid(0, expected.size()), expected);
        QCOMPARE(shown.mid(expected.size()), (QStringList{QString(), QStringLiteral("Show monitors")}));
        QVERIFY(menu->actions().at(expected.size())->isSeparator());

        menu->actions().last()->trigger();
        menu->close();
        QVERIFY(w.Monitors() != nullptr);
        QTRY_VERIFY(w.Monitors()->isVisible());
    }

    // Ctrl+C in the view, and Copy in its context menu, put the whole state on
    // the clipboard as the snapshot's text, one line per run, object and thread.
    void copyPutsTheWholeStateOnTheClipboard() {
        TfrmRavelin& w = *FWindow;
        QTest::mouseClick(w.btnWorkerThread, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 120, kRunTimeoutMs);
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.tvMonitors->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(view.tvMonitors->actions().contains(view.actCopy));
        QCOMPARE(view.actCopy->text(), QStringLiteral("Copy"));

        // Copies until the run's pool is parked: from then on the state holds still.
        const auto pressCopy = [&view] {
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(view.tvMonitors, Qt::Key_C, Qt::ControlModifier);
            return QGuiApplication::clipboard()->text();
        };
        QStringList lines;
        int run = -1;
        const auto parked = [&](const QString& text) {
            lines = text.split(QChar(u'\n'), Qt::SkipEmptyParts);
            run = lines.lastIndexOf(QRegularExpression(QStringLiteral("^Worker Thread \\d+$")));
            if (run < 0 || lines.size() < run + 10) return false;
            for (int k = 0; k < 5; ++k)
                if (!lines[run + 2 + k].startsWith(QStringLiteral("  Worker-%1, waiting, executed ").arg(k))) return false;
            return lines[run + 1].startsWith(QStringLiteral("  channel ring 0/5; monitor free; waiting: "));
        };
        QString text;
        QTRY_VERIFY_WITH_TIMEOUT(parked(text = pressCopy()), kRunTimeoutMs);
        QCOMPARE(text, QStringLiteral("Time: running, speed 1x\n") + Text(uSnapshotText::AsText(uObservation::Snapshot())));
        QCOMPARE(lines.mid(run + 7, 3), (QStringList{"  A, ended, put 20", "  B, ended, put 20", "  C, ended, put 20"}));

        QGuiApplication::clipboard()->clear();
        view.actCopy->trigger();  // the context menu's entry
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Time in the learner's hands from either window: F8 and F10 with the
    // focus in the main window's log (which they never type into), the tool
    // bar's keys in the monitors window, and the clock's line in the copy.
    void timeIsHeldFromEitherWindowsKeys() {
        TfrmRavelin& w = *FWindow;
        w.show();
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        uRunClock::TRunClock& clock = uRunClock::TRunClock::Process();
        struct TRestore {
            ~TRestore() {
                uRunClock::TRunClock::Process().Resume();
                uRunClock::TRunClock::Process().SetSpeed(0);
            }
        } restore;
        const auto copied = [&view] {
            view.actCopy->trigger();
            return QGuiApplication::clipboard()->text().section(QChar(u'\n'), 0, 0);
        };

        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QPlainTextEdit* log = w.findChild<QPlainTextEdit*>();
        log->setFocus();
        const QString before = log->toPlainText();
        QTest::keyClick(log, Qt::Key_F8);
        QVERIFY(clock.Paused());
        QCOMPARE(view.actPause->text(), QStringLiteral("Resume"));
        QVERIFY(view.Timeline->Frozen());  // the picture holds still with the runs
        QCOMPARE(copied(), QStringLiteral("Time: paused, speed 1x"));
        QVERIFY(view.tbTime->accessibleDescription().startsWith(QStringLiteral("Time is paused at 1x.")));
        QTest::keyClick(log, Qt::Key_F10);  // a step leaves time paused
        QVERIFY(clock.Paused());
        QTest::keyClick(log, Qt::Key_F8);
        QVERIFY(!clock.Paused());
        QVERIFY(!view.Timeline->Frozen());
        QCOMPARE(log->toPlainText(), before);

        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.tvMonitors->setFocus();
        const struct {
            Qt::Key key;
            bool paused;
            const char* speed;
        } keys[] = {{Qt::Key_Space, true, "1x"},       {Qt::Key_BracketLeft, true, "1/2x"},
                    {Qt::Key_Period, true, "1/2x"},    {Qt::Key_BracketRight, true, "1x"},
                    {Qt::Key_BracketRight, true, "2x"}, {Qt::Key_F8, false, "2x"},
                    {Qt::Key_F10, true, "2x"},         {Qt::Key_Space, false, "2x"}};
        for (const auto& k : keys) {
            QTest::keyClick(view.tvMonitors, k.key);
            QCOMPARE(clock.Paused(), k.paused);
            QCOMPARE(view.lblSpeed->text(), QLatin1String(k.speed));
            QCOMPARE(copied(), QStringLiteral("Time: %1, speed %2")
                                   .arg(k.paused ? QStringLiteral("paused") : QStringLiteral("running"), QLatin1String(k.speed)));
        }
        for (int i = 0; i < 6; ++i) QTest::keyClick(view.tvMonitors, Qt::Key_BracketRight);
        QCOMPARE(view.lblSpeed->text(), QStringLiteral("16x"));
        for (int i = 0; i < 10; ++i) view.actSlower->trigger();
        QCOMPARE(view.lblSpeed->text(), QStringLiteral("1/16x"));
    }

    // Every action of the window has the keys of the key table, window-wide,
    // and a tooltip that says what it does and names them as the table
    // writes them; the tool bar's buttons read the same to a screen reader.
    void actionsHaveTheKeyTablesKeysAndSayThem() {
        FWindow->ShowMonitors();
        TfrmMonitors& view = *FWindow->Monitors();
        const struct {
            QAction* action;
            const char* keys;
            const char* toolTip;
        } actions[] = {
            {view.actPause, "Space, F8", "Pauses every run at its next pause, or resumes them all (Space, F8)"},
            {view.actStep, "., F10", "Pauses, then lets the pause due soonest end, and only that one (., F10)"},
            {view.actStepCall, "F11", "Pauses, then lets the selected thread make its next call (with a run selected, one of its threads; with none, one that can) (F11)"},
            {view.actStepBack, "Alt+[", "Replays the selected run to just before its last step, and pauses there (Alt+[)"},
            {view.actReplay, "Ctrl+R", "Replays the selected run as it happened, call for call (Ctrl+R)"},
            {view.actSlower, "[", "Halves the speed of every run (down to 1/16x) ([)"},
            {view.actFaster, "]", "Doubles the speed of every run (up to 16x) (])"},
            {view.actSaveTrace, "Ctrl+S", "Save the history as a trace for a trace viewer (Ctrl+S)"},
            {view.actOpenTrace, "Ctrl+O", "Open a saved trace: its runs come back as ended runs, to replay (Ctrl+O)"},
            {view.actCopy, "Ctrl+C", "Copies the whole view as text (Ctrl+C)"},
            {view.actGuide, "F1", "Opens the guide (F1)"},
            {view.CodeView->actCopyCode, "Ctrl+Shift+C",
             "Copies the lines where threads stand, for every run, as text (Ctrl+Shift+C)"},
        };
        for (const auto& a : actions) {
            QStringList keys;
            for (const QKeySequence& key : a.action->shortcuts()) keys << key.toString(QKeySequence::PortableText);
            QCOMPARE(keys.join(QStringLiteral(", ")), QLatin1String(a.keys));
            QCOMPARE(a.action->shortcutContext(), Qt::WindowShortcut);
            QCOMPARE(a.action->toolTip(), QString::fromUtf8(a.toolTip));
        }
        for (QAction* action : {view.actPause, view.actStep, view.actStepCall, view.actStepBack, view.actSlower,
                                view.actFaster, view.actReplay})
            QCOMPARE(view.tbTime->widgetForAction(action)->accessibleDescription(), action->toolTip());
    }

    // How often the tree and the code view follow the runs, as their
    // descriptions tell a screen reader's user, is how often the window's
    // timer has them do it.
    void descriptionsSayHowOftenTheViewsFollow() {
        FWindow->ShowMonitors();
        TfrmMonitors& view = *FWindow->Monitors();
        const auto times = [](int perSecond) {  // in words, as the descriptions say it
            const QMap<int, QString> words{{5, QStringLiteral("five")}, {10, QStringLiteral("ten")}};
            return words.value(perSecond, QString::number(perSecond)) + QStringLiteral(" times a second.");
        };
        const int tree = 1000 / TfrmMonitors::kRefreshMs;
        const int code = tree / TfrmMonitors::kTimelineEvery;
        QVERIFY2(view.tvMonitors->accessibleDescription().endsWith(QStringLiteral("Refreshed ") + times(tree)),
                 qPrintable(view.tvMonitors->accessibleDescription()));
        QVERIFY2(view.CodeView->lvCode->accessibleDescription().endsWith(QStringLiteral("Followed ") + times(code)),
                 qPrintable(view.CodeView->lvCode->accessibleDescription()));
    }

    // What assistive technology reads: the window, the tree (and its header,
    // hidden on screen but read out), its entry and every item.
    void everythingHasAnAccessibleName() {
        FWindow->ShowMonitors();
        TfrmMonitors& view = *FWindow->Monitors();
        view.Refresh();
        QCOMPARE(view.accessibleName(), QStringLiteral("Ravelin \u2014 Monitors"));
        QVERIFY(!view.tvMonitors->accessibleName().isEmpty());
        QVERIFY(!view.tvMonitors->accessibleDescription().isEmpty());
        QVERIFY(!view.tvMonitors->horizontalScrollBar()->accessibleName().isEmpty());
        QVERIFY(!view.tvMonitors->verticalScrollBar()->accessibleName().isEmpty());
        QVERIFY(!view.actCopy->text().isEmpty());
        QCOMPARE(view.tbTime->accessibleName(), QStringLiteral("Time"));
        QVERIFY(view.tbTime->accessibleDescription().startsWith(QStringLiteral("Time is running at 1x.")));
        for (QAction* action : {view.actPause, view.actStep, view.actStepCall, view.actStepBack, view.actSlower,
                                view.actFaster, view.actReplay}) {
            QWidget* button = view.tbTime->widgetForAction(action);
            QVERIFY(button != nullptr);
            QVERIFY2(!button->accessibleDescription().isEmpty(), qPrintable(action->text()));
            QVERIFY2(action->toolTip().contains(action->shortcuts().first().toString(QKeySequence::NativeText)),
                     qPrintable(action->toolTip()));
        }
        QCOMPARE(view.lblSpeed->accessibleName(), QStringLiteral("Speed"));
        const QAbstractItemModel& model = *view.tvMonitors->model();
        QVERIFY(!model.headerData(0, Qt::Horizontal).toString().isEmpty());
        QVERIFY(model.rowCount() > 0);
        for (int run = 0; run < model.rowCount(); ++run) {
            const QModelIndex index = model.index(run, 0);
            QVERIFY(!index.data(Qt::AccessibleTextRole).toString().isEmpty());
            for (int row = 0; row < model.rowCount(index); ++row)
                QVERIFY(!model.index(row, 0, index).data(Qt::AccessibleTextRole).toString().isEmpty());
        }
    }

    // A saved trace opened again: its runs join the tree as ended runs titled
    // by their number here and their file. A file cut short gets a box naming
    // it and what is wrong, and adds nothing; a file that is no trace gets the
    // same words whatever its name ends with. Ctrl+O asks for the file, with
    // every file on offer. (Last: the runs it adds are
    // ended runs at the end of the tree, which a later test would read as its own.)
    void openTraceAddsTheSavedRunsAndABadFileNothing() {
        TfrmRavelin& w = *FWindow;
        w.ShowMonitors();
        TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const std::size_t lines = static_cast<std::size_t>(w.memoLog->toPlainText().count(QChar(u'\n')));
        w.btnGuardedSuspension->click();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<std::size_t>(w.memoLog->toPlainText().count(QChar(u'\n'))), lines + 20,
                                  kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(uObservation::Snapshot().Runs.back().Ended, kRunTimeoutMs);
        const Platform::String title = uObservation::Snapshot().Runs.back().Title;

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ravelin-trace.json"));
        QVERIFY(view.SaveTraceTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray json = saved.readAll();
        const QString cut = folder.filePath(QStringLiteral("cut.json"));
        QFile half(cut);
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write(json.left(json.size() / 2));
        half.close();

        const std::size_t runs = uObservation::Snapshot().Runs.size();
        QString boxText;
        WhenModal<QMessageBox>([&](QMessageBox& box) { boxText = box.text(); });
        QVERIFY(!view.OpenTrace(cut));
        QVERIFY2(boxText.startsWith(QStringLiteral("Cannot open ") + cut + QStringLiteral(": it is cut short: it ends ")),
                 qPrintable(boxText));
        QCOMPARE(uObservation::Snapshot().Runs.size(), runs);

        // Not a trace: the same words whatever the file's name ends with.
        const QString notes = folder.filePath(QStringLiteral("notes.txt")), notesJson = folder.filePath(QStringLiteral("notes.json"));
        for (const QString& name : {notes, notesJson}) {
            QFile text(name);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Remember the milk.\n");
        }
        QString notesBox, notesJsonBox;
        WhenModal<QMessageBox>([&](QMessageBox& box) { notesBox = box.text(); });
        QVERIFY(!view.OpenTrace(notes));
        WhenModal<QMessageBox>([&](QMessageBox& box) { notesJsonBox = box.text(); });
        QVERIFY(!view.OpenTrace(notesJson));
        const QString cannotOpen = QStringLiteral("Cannot open ");
        QVERIFY2(notesBox.startsWith(cannotOpen + notes + QStringLiteral(": it is not JSON: ")), qPrintable(notesBox));
        QVERIFY2(notesJsonBox.startsWith(cannotOpen + notesJson + QStringLiteral(": ")), qPrintable(notesJsonBox));
        QCOMPARE(notesBox.mid(cannotOpen.size() + notes.size()), notesJsonBox.mid(cannotOpen.size() + notesJson.size()));
        QCOMPARE(uObservation::Snapshot().Runs.size(), runs);

        // Opened, its runs are titled apart from the runs made here: their
        // number in this window and the file they came from.
        QVERIFY(view.OpenTrace(path));
        const uObservation::TSnapshot opened = uObservation::Snapshot();
        QVERIFY(opened.Runs.size() > runs);
        const Platform::String loadedTitle =
            u"Guarded Suspension " + Platform::IntToStr(opened.Runs.back().Number) + u" (from ravelin-trace.json)";
        QCOMPARE(opened.Runs.back().Title, loadedTitle);
        QVERIFY(loadedTitle != title);
        QVERIFY(opened.Runs.back().Ended);
        const QAbstractItemModel& model = *view.tvMonitors->model();
        QCOMPARE(model.rowCount(), static_cast<int>(opened.Runs.size()));
        QVERIFY(model.index(model.rowCount() - 1, 0).data().toString().startsWith(Text(loadedTitle)));

        // Ctrl+O asks for the file, offering traces and every file.
        bool asked = false;
        QStringList filters;
        WhenModal<QFileDialog>([&](QFileDialog& dialog) {
            asked = true;
            filters = dialog.nameFilters();
        });
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(view.tvMonitors, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(asked);
        QVERIFY2(filters.contains(QStringLiteral("All files (*)")), qPrintable(filters.join(QStringLiteral(";;"))));
        QCOMPARE(uObservation::Snapshot().Runs.size(), opened.Runs.size());
    }
};

RAVELIN_WIDGET_TEST_MAIN(TfrmMonitorsTest)

#include "ufrmMonitors_test.moc"
