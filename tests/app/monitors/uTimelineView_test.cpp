// The timeline pane on Qt's offscreen platform, over a history written here:
// a table of runs (live, ended, parked, parked a moment ago) folds, sorts,
// is followed and fitted as a learner needs; two runs' titles never read
// the same, however narrow the pane; each of the key table's timeline keys
// does what the table says it does,
// whether typed alone, with Shift (as "+" is on a US layout) or on the
// keypad, and the table's other keys are left for the window; the rows'
// scroll bar and the picture move together, both ways and within the rows
// there are; and a lane's run is known by its key, whatever its title says.
#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QSignalSpy>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QCursor>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "app/monitors/shared/uStatePalette.h"
#include "app/monitors/timeline/uTimelineCanvas.h"
#include "app/monitors/timeline/uTimelineModel.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "observe/History.h"
#include "present/Keys.h"
#include "support/WidgetTestMain.h"

using uKeys::TAction;
using uObservation::THistoryEvent;
using uObservation::THistoryNames;
using uObservation::TState;
using uTimelineCanvas::TTimelineCanvas;
using uTimelineModel::TTimelineModel;
using uTimelineView::TTimelineView;

namespace {

constexpr int kLanes = 20;  // more rows than a 200-pixel pane shows

// Where the picture stands.
struct TSeen {
    std::int64_t Left = 0, Right = 0;
    std::int64_t Start = 0, Now = 0;  // what the history holds
    double NsPerPixel = 0;
    bool Following = false;
    bool FollowChecked = false;
    int FirstRow = 0;
    int PageRows = 0;
    int LastFirstRow = 0;
    std::int64_t Moment = -1;  // the cursor's
};

// What an action must have done, from `before` to `after`: empty when it did.
using TExpectation = std::function<QString(const TSeen& before, const TSeen& after)>;

QString Moved(const TSeen& before, const TSeen& after, int rows) {
    const int expected = std::clamp(before.FirstRow + rows, 0, before.LastFirstRow);
    return after.FirstRow == expected ? QString()
                                      : QStringLiteral("first row %1, not %2").arg(after.FirstRow).arg(expected);
}

// A zoom is the learner's: the fitted picture is left, and stays left.
QString Zoomed(const TSeen& before, const TSeen& after, double factor) {
    if (std::abs(after.NsPerPixel - before.NsPerPixel * factor) > before.NsPerPixel * 1e-9)
        return QStringLiteral("%1 ns a pixel, not %2").arg(after.NsPerPixel).arg(before.NsPerPixel * factor);
    return !after.Following && !after.FollowChecked ? QString() : QStringLiteral("still following");
}

// The cursor on a moment in sight, the picture no longer following.
QString AtMoment(const TSeen& after, const std::function<bool(std::int64_t)>& where) {
    if (after.Following || after.FollowChecked) return QStringLiteral("still following");
    if (after.Moment < after.Left || after.Moment > after.Right) return QStringLiteral("the cursor is out of sight");
    return where(after.Moment) ? QString() : QStringLiteral("the cursor is at %1").arg(after.Moment);
}

const std::map<TAction, TExpectation>& Expectations() {
    static const std::map<TAction, TExpectation> expectations{
        {TAction::Follow,
         [](const TSeen& before, const TSeen& after) {
             return after.Following && after.FollowChecked && after.Right > before.Right && after.Moment < 0
                        ? QString()
                        : QStringLiteral("not back at the present");
         }},
        {TAction::Start,
         [](const TSeen&, const TSeen& after) { return AtMoment(after, [&](std::int64_t m) { return m == after.Start; }); }},
        // With no thread selected: everything recorded, and no longer following.
        {TAction::Fit,
         [](const TSeen&, const TSeen& after) {
             if (after.Following || after.FollowChecked) return QStringLiteral("still following");
             return after.Left <= after.Start && after.Right >= after.Now ? QString()
                                                                          : QStringLiteral("not all recorded in sight");
         }},
        // From the present: the last change; from a moment: the change after it.
        {TAction::Earlier,
         [](const TSeen& before, const TSeen& after) {
             return AtMoment(after, [&](std::int64_t m) { return before.Moment < 0 && m > 0 && m < before.Now; });
         }},
        {TAction::Later,
         [](const TSeen& before, const TSeen& after) {
             return AtMoment(after, [&](std::int64_t m) { return before.Moment >= 0 && m > before.Moment; });
         }},
        {TAction::ZoomIn, [](const TSeen& before, const TSeen& after) { return Zoomed(before, after, 1 / 1.5); }},
        {TAction::ZoomOut, [](const TSeen& before, const TSeen& after) { return Zoomed(before, after, 1.5); }},
        {TAction::RowUp, [](const TSeen& before, const TSeen& after) { return Moved(before, after, -1); }},
        {TAction::RowDown, [](const TSeen& before, const TSeen& after) { return Moved(before, after, 1); }},
        {TAction::PageUp, [](const TSeen& before, const TSeen& after) { return Moved(before, after, -before.PageRows); }},
        {TAction::PageDown, [](const TSeen& before, const TSeen& after) { return Moved(before, after, before.PageRows); }},
    };
    return expectations;
}

constexpr std::int64_t kMs = 1'000'000;

// A history written by hand: runs, their threads and objects, and events.
struct TScript {
    THistoryNames Names;
    std::vector<THistoryEvent> Events;

    void Run(std::uint32_t key, const char16_t* title, std::uint32_t object, const char16_t* kind, std::int32_t capacity) {
        Names.Runs.push_back({key, title});
        Names.Objects.push_back({object, kind, capacity, key});
    }
    void Thread(std::uint32_t id, const char16_t* name, std::uint32_t run) { Names.Threads.push_back({id, name, run}); }
    void State(std::int64_t ms, std::uint32_t thread, TState state, std::uint32_t object = 0) {
        THistoryEvent e;
        e.Kind = THistoryEvent::TKind::State;
        e.TimeNs = ms * kMs;
        e.Thread = thread;
        e.State = state;
        e.Object = object;
        Events.push_back(e);
    }
    void Fill(std::int64_t ms, std::uint32_t object, std::int32_t count, std::int32_t capacity) {
        THistoryEvent e;
        e.Kind = THistoryEvent::TKind::Fill;
        e.TimeNs = ms * kMs;
        e.Object = object;
        e.Count = count;
        e.Capacity = capacity;
        Events.push_back(e);
    }
    // Everything so far, read at `nowMs`; then again with nothing new.
    void Apply(TTimelineModel& model, std::int64_t nowMs) {
        for (std::size_t i = 0; i < Events.size(); ++i) Events[i].Index = i;
        model.Apply({Events, static_cast<std::uint64_t>(Events.size()), 0, 0, nowMs * kMs}, [this] { return Names; });
        Events.clear();
    }
};

// The rows as a learner reads them: a run's title (in brackets when folded), its lanes indented.
QStringList Rows(const TTimelineModel& model) {
    QStringList rows;
    for (const auto& row : model.Rows()) {
        const QString title = model.Groups()[row.Group].Title;
        rows << (row.Lane >= 0 ? QStringLiteral("  ") + model.Lanes()[static_cast<std::size_t>(row.Lane)].Name
                 : row.Folded  ? u'[' + title + u']'
                               : title);
    }
    return rows;
}

}  // namespace

class TTimelineViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTimelineView> FView;
    std::uint32_t FRun = 0;

    QScrollBar& Bar() const { return *FView->findChild<QScrollBar*>(QStringLiteral("timelineRows")); }
    QWidget* Canvas() const { return FView->Canvas(); }

    TSeen Seen() const {
        return {FView->LeftTime(),   FView->RightTime(),  FView->Model().Start(), FView->Model().Now(),
                FView->NsPerPixel(), FView->Following(),  FView->btnFollow->isChecked(),
                Bar().value(),       Bar().pageStep(),    Bar().maximum(),      FView->Moment()};
    }

    void ZoomIn() {
        for (int i = 0; i < 4; ++i) QTest::keyClick(Canvas(), Qt::Key_Plus);
    }

    // Leaves the present by the wheel: back in time, or on past the present.
    void PanAway(bool later) {
        QWheelEvent wheel(QPointF(400, 60), Canvas()->mapToGlobal(QPointF(400, 60)), QPoint(), QPoint(0, later ? 120 : -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Canvas(), &wheel);
    }

private slots:
    // Five runs at 20 s: 1 parked as designed (its client ended, its workers
    // wait on an empty ring), 2 ended, 3 with workers waiting on a ring that
    // is not empty (live), 4 whose workers began waiting on its empty ring
    // half a second ago (still settling: live), 5 going. Live runs come
    // first in start order, the rest fold, newest first; a second later run
    // 4 has settled and folds too. Following fits the newest live run, or the
    // selected thread's, to the width with the present in sight, and scrolls
    // its lanes into a pane too short for all; Fit spans the selected run or
    // everything recorded.
    void runsFoldSortAndAreFollowedAndFitted() {
        TScript s;
        s.Run(1, u"Worker Thread 1", 11, u"channel", 5);
        s.Run(2, u"Guarded Suspension 2", 12, u"queue", 0);
        s.Run(3, u"Worker Thread 3", 13, u"channel", 5);
        s.Run(4, u"Worker Thread 4", 14, u"channel", 5);
        s.Run(5, u"Guarded Suspension 5", 15, u"queue", 0);
        s.Thread(1, u"main thread", 0);
        for (const auto& [id, name, run] : std::vector<std::tuple<std::uint32_t, const char16_t*, std::uint32_t>>{
                 {11, u"A", 1}, {12, u"Worker-0", 1}, {13, u"Worker-1", 1}, {21, u"A", 2}, {22, u"Server", 2},
                 {31, u"Worker-0", 3}, {32, u"Worker-1", 3}, {41, u"Worker-0", 4}, {42, u"Worker-1", 4},
                 {51, u"A", 5}, {52, u"Server", 5}})
            s.Thread(id, name, run);
        s.State(0, 1, TState::Running);
        s.State(0, 11, TState::Running);
        s.State(0, 12, TState::Running);
        s.State(0, 13, TState::Running);
        s.State(1000, 21, TState::Running);
        s.State(1000, 22, TState::Running);
        s.State(3000, 11, TState::Ended);
        s.Fill(3500, 11, 0, 5);
        s.State(4000, 12, TState::Waiting, 11);
        s.State(4000, 13, TState::Waiting, 11);
        s.State(5000, 21, TState::Ended);
        s.State(5000, 22, TState::Ended);
        s.State(6000, 31, TState::Waiting, 13);
        s.State(6000, 32, TState::Waiting, 13);
        s.Fill(6000, 13, 2, 5);
        s.State(8000, 41, TState::Running);
        s.State(8000, 42, TState::Running);
        s.State(10000, 51, TState::Running);
        s.State(10000, 52, TState::Waiting, 15);
        s.Fill(19000, 14, 0, 5);
        s.State(19500, 41, TState::Waiting, 14);
        s.State(19500, 42, TState::Waiting, 14);
        TTimelineModel model;
        s.Apply(model, 20000);
        QCOMPARE(Rows(model), (QStringList{"Worker Thread 3", "  Worker-0", "  Worker-1", "Worker Thread 4", "  Worker-0",
                                           "  Worker-1", "Guarded Suspension 5", "  A", "  Server", "[Guarded Suspension 2]",
                                           "[Worker Thread 1]", "Other threads", "  main thread"}));
        QCOMPARE(model.FoldedCount(), 2);
        QCOMPARE(model.HoverText(10, 2000 * kMs, 0),
                 QStringLiteral("Worker Thread 1: parked since 4.000 s; 3 threads, 0 log lines, 0 wake-ups, from 0.000 s\n"
                                "Click to open its lanes"));

        // Opened, a folded run shows its lanes where it stands.
        model.SetOpen(2, true);
        QCOMPARE(Rows(model).mid(9, 4), (QStringList{"Guarded Suspension 2", "  A", "  Server", "[Worker Thread 1]"}));
        model.SetOpen(2, false);

        // Five rows in sight: the followed run's lanes (rows 6 to 8) are scrolled into them.
        TTimelineCanvas canvas(model);
        canvas.resize(900, 20 + 5 * 18);
        canvas.ModelRead();
        QVERIFY(canvas.Following());
        const auto spans = [&](std::int64_t fromMs, std::int64_t toMs) {
            const double px = canvas.NsPerPixel();
            return std::abs(static_cast<double>(canvas.LeftEdge() - fromMs * kMs)) <= px &&
                   canvas.RightTime() > toMs * kMs && canvas.RightTime() - toMs * kMs < (toMs - fromMs) * kMs / 10;
        };
        // The live runs (3 from 6 s, 4 from 8 s, 5 from 10 s), the newest one's lanes in sight.
        QVERIFY2(spans(6000, 20000), qPrintable(QString::number(canvas.LeftEdge())));
        QVERIFY(!canvas.LaneNameRect(5, QStringLiteral("A")).isEmpty());
        QVERIFY(!canvas.LaneNameRect(5, QStringLiteral("Server")).isEmpty());

        // A thread selected is brought into sight; what is followed stays the live runs.
        canvas.SelectThread(3, QStringLiteral("Worker-0"));
        canvas.ModelRead();
        QVERIFY(spans(6000, 20000));
        QVERIFY(!canvas.LaneNameRect(3, QStringLiteral("Worker-0")).isEmpty());

        // Fit: the selected run, then with none selected everything recorded; following no more.
        canvas.Fit();
        QVERIFY(!canvas.Following());
        QVERIFY(spans(6000, 20000));
        canvas.SelectThread(0, {});
        canvas.Fit();
        QVERIFY(canvas.LeftEdge() <= 0 && canvas.RightTime() >= 20000 * kMs);
        canvas.ModelRead();
        QVERIFY(canvas.LeftEdge() <= 0);  // the learner's view stays

        // A second on, with nothing new: run 4 has settled, parked, and folds,
        // while the pointer is on run 5's lane A: the lane stays under it.
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        canvas.SetFirstRow(4);
        const QRect aimed = canvas.LaneNameRect(5, QStringLiteral("A"));
        QVERIFY(!aimed.isEmpty());
        QCursor::setPos(canvas.mapToGlobal(aimed.center()));
        canvas.ModelRead();
        s.Apply(model, 21000);
        canvas.ModelRead();
        QCOMPARE(canvas.LaneNameRect(5, QStringLiteral("A")), aimed);
        QCOMPARE(Rows(model), (QStringList{"Worker Thread 3", "  Worker-0", "  Worker-1", "Guarded Suspension 5", "  A",
                                           "  Server", "[Worker Thread 4]", "[Guarded Suspension 2]", "[Worker Thread 1]",
                                           "Other threads", "  main thread"}));
        canvas.Follow();
        QVERIFY(canvas.Following());
        QVERIFY(spans(6000, 21000));
        QVERIFY(canvas.Description().contains(QStringLiteral("3 runs folded")));

        // Fit on a parked run: its work (8 s to its last change at 19.5 s), not its idle tail.
        canvas.SelectThread(4, QStringLiteral("Worker-0"));
        canvas.Fit();
        QVERIFY2(spans(8000, 19500), qPrintable(QString::number(canvas.LeftEdge())));
        // An old run selected: Follow frames the live runs still, not from the old run's start.
        canvas.SelectThread(1, QStringLiteral("Worker-0"));
        canvas.Follow();
        QVERIFY2(spans(6000, 21000), qPrintable(QString::number(canvas.LeftEdge())));
    }

    // Held at 2 s, ten steps a few seconds of thinking apart: each step takes
    // a readable width of its own, the picture follows them (the newest in
    // view), the description names them, a minute more of thinking moves
    // nothing, and the running lane is drawn held, not running. Left and
    // Right keep to the selected run's changes.
    void heldTheAxisIsTheSteps() {
        TScript s;
        s.Run(1, u"Worker Thread 1", 11, u"channel", 5);
        s.Run(2, u"Worker Thread 2", 21, u"channel", 5);
        s.Thread(1, u"A", 1);
        s.Thread(2, u"B", 1);
        s.Thread(3, u"C", 2);
        s.State(0, 1, TState::Running);
        s.State(0, 2, TState::Running);
        s.State(0, 3, TState::Running);
        TTimelineModel model;
        s.Apply(model, 2000);
        TTimelineCanvas canvas(model);
        canvas.resize(900, 200);
        canvas.ModelRead();
        canvas.MarkHeld(true, 2000 * kMs);
        canvas.SetFrozen(true);
        for (std::int64_t i = 0; i < 10; ++i) {
            const std::int64_t at = 5000 + i * 4000;
            canvas.MarkStep(at * kMs, static_cast<std::uint64_t>(i + 1));
            s.State(at + 1, 2, i % 2 == 0 ? TState::Waiting : TState::Running, 11);
            s.State(at + 1, 3, i % 2 == 0 ? TState::Sleeping : TState::Running);
            s.Apply(model, at + 10);
            canvas.MarkTold(static_cast<std::uint64_t>(i + 1));
            canvas.ModelRead();
        }
        QVERIFY(canvas.Following());
        QVERIFY2(canvas.Description().contains(QStringLiteral("; steps 1 to 10 in view")), qPrintable(canvas.Description()));
        const double stepPx = uStepAxis::kStepWidth / canvas.NsPerPixel();
        QVERIFY2(stepPx >= 24, qPrintable(QString::number(stepPx)));
        const auto x = [&canvas](std::int64_t ms) {
            return canvas.Gutter() + (canvas.Axis().Position(ms * kMs) - canvas.LeftEdge()) / canvas.NsPerPixel();
        };
        QVERIFY(x(41'000) < canvas.width());  // the newest step in view
        const std::int64_t right = canvas.RightTime();
        s.Apply(model, 101'000);  // a minute of thinking
        canvas.ModelRead();
        QCOMPARE(canvas.RightTime(), right);
        QVERIFY2(canvas.Description().contains(QStringLiteral("; steps 1 to 10 in view")), qPrintable(canvas.Description()));

        // Lane A runs all along: in the held stretch it is drawn held.
        const QImage picture = canvas.grab().toImage();
        const int laneA = canvas.LaneNameRect(1, QStringLiteral("A")).center().y();
        const QColor running = uStatePalette::StateColor(TState::Running);
        int runningPixels = 0;
        for (int px = static_cast<int>(x(5000)); px < static_cast<int>(x(41'000)); ++px)
            runningPixels += picture.pixelColor(px, laneA) == running && picture.pixelColor(px, laneA + 2) == running ? 1 : 0;
        QVERIFY2(runningPixels < (x(41'000) - x(5000)) / 4, qPrintable(QString::number(runningPixels)));
        // And hovering it says so.
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        const QPoint over(static_cast<int>(x(20'000)), laneA);
        QHelpEvent hover(QEvent::ToolTip, over, canvas.mapToGlobal(over));
        QCoreApplication::sendEvent(&canvas, &hover);
        QVERIFY2(QToolTip::text().contains(QStringLiteral("Time is held here")), qPrintable(QToolTip::text()));
        QToolTip::hideText();

        // Left from the present: run 2's last change when C is selected, run 1's when B is.
        canvas.setFocus();
        canvas.SelectThread(2, QStringLiteral("C"));
        QTest::keyClick(&canvas, Qt::Key_Left);
        QCOMPARE(canvas.Moment(), 41'001 * kMs);
        s.State(101'500, 1, TState::Sleeping);  // run 1 changes later
        s.State(101'502, 1, TState::Running);
        s.Apply(model, 102'000);
        canvas.ModelRead();
        canvas.SetMoment(-1);
        QTest::keyClick(&canvas, Qt::Key_Left);
        QCOMPARE(canvas.Moment(), 41'001 * kMs);  // not run 1's later changes
        canvas.SelectThread(1, QStringLiteral("B"));
        canvas.SetMoment(-1);
        QTest::keyClick(&canvas, Qt::Key_Left);
        QCOMPARE(canvas.Moment(), 101'502 * kMs);
    }

    // Runs 80 and 81 share a title but for their number, and then for what
    // follows it: however narrow the pane, the name column shows two
    // different titles, each with its run's number whole.
    void twoRunsTitlesNeverReadTheSame() {
        const std::pair<const char16_t*, const char16_t*> titles[] = {
            {u"Guarded Suspension 80", u"Guarded Suspension 81"},
            {u"Worker Thread 80 (replay of schedule 5 of the search)", u"Worker Thread 81 (replay of schedule 9 of the search)"},
        };
        for (const auto& [first, second] : titles) {
            TScript s;
            s.Run(80, first, 801, u"queue", 0);
            s.Run(81, second, 811, u"queue", 0);
            s.Thread(1, u"A", 80);
            s.Thread(2, u"A", 81);
            s.State(0, 1, TState::Running);
            s.State(0, 2, TState::Running);
            s.Fill(0, 801, 12, 0);
            s.Fill(0, 811, 3, 0);
            TTimelineModel model;
            s.Apply(model, 1000);
            TTimelineCanvas canvas(model);
            for (const int width : {270, 400, 600, 1600}) {
                canvas.resize(width, 200);
                canvas.ModelRead();
                const QString a = canvas.ShownTitle(80), b = canvas.ShownTitle(81);
                QVERIFY2(a != b && a.contains(QStringLiteral(" 80")) && b.contains(QStringLiteral(" 81")),
                         qPrintable(QStringLiteral("%1: %2 / %3").arg(width).arg(a, b)));
                if (width == 1600) QCOMPARE(a, QString::fromStdU16String(first));  // room for all of it
            }
        }
    }

    void initTestCase() {
        // One run whose title ends in no number, and a thread outside any run.
        uObservation::THistory& history = uObservation::THistory::Process();
        FRun = history.NewRun(u"Pipeline");
        for (std::uint32_t i = 1; i <= kLanes; ++i) {
            history.NameThread(100 + i, u"P-" + Platform::IntToStr(i), FRun);
            history.State(100 + i, TState::Running, 0);
        }
        history.NameThread(200, u"main thread", 0);
        history.State(200, TState::Running, 0);

        FView = std::make_unique<TTimelineView>();
        FView->resize(900, 200);
        FView->show();
        QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
        FView->Refresh();
        QCOMPARE(FView->Model().Rows().size(), static_cast<std::size_t>(kLanes + 3));  // two groups' rows and the lanes
        QVERIFY(Bar().isVisible());
        QVERIFY(Bar().maximum() > 3);  // room to scroll both ways from init()'s row
    }

    void init() {
        FView->resize(900, 200);
        FView->Follow();
        Bar().setValue(3);
        Canvas()->setFocus();
    }

    void cleanupTestCase() { FView.reset(); }

    // Every timeline key of the table, typed alone, with Shift or on the
    // keypad, does what its action says; the Follow button names its key.
    void theTablesTimelineKeysDoWhatTheTableSays() {
        QCOMPARE(FView->btnFollow->toolTip(), QStringLiteral("Follow the present (End)"));
        int keys = 0;
        for (const uKeys::TBinding& binding : uKeys::Bindings()) {
            if (binding.Where != uKeys::TWhere::Timeline) continue;
            ++keys;
            const auto expectation = Expectations().find(binding.Action);
            QVERIFY2(expectation != Expectations().end(), binding.Key);
            const Qt::Key key = QKeySequence::fromString(QString::fromLatin1(binding.Key), QKeySequence::PortableText)[0].key();
            for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                          Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
                init();
                // From where the key must move the picture: the present is at
                // the right edge, and so is start-up in a program this young.
                if (binding.Action == TAction::Follow) PanAway(false);
                if (binding.Action == TAction::Start) PanAway(true);
                if (binding.Action == TAction::Later) FView->SetMoment(FView->Model().Start());
                const TSeen before = Seen();
                QKeyEvent press(QEvent::KeyPress, key, modifiers);
                QApplication::sendEvent(Canvas(), &press);
                const QString wrong = expectation->second(before, Seen());
                const QString what = QStringLiteral("%1 (modifiers %2): ").arg(binding.Key).arg(modifiers.toInt());
                QVERIFY2(press.isAccepted(), qPrintable(what + QStringLiteral("not taken")));
                QVERIFY2(wrong.isEmpty(), qPrintable(what + wrong));
            }
        }
        QVERIFY(keys > 0);
    }

    // The window's keys pass the picture by: not taken, nothing moved.
    void theWindowsKeysAreLeftForTheWindow() {
        for (const uKeys::TBinding& binding : uKeys::Bindings()) {
            if (binding.Where == uKeys::TWhere::Timeline) continue;
            const QKeyCombination combination =
                QKeySequence::fromString(QString::fromLatin1(binding.Key), QKeySequence::PortableText)[0];
            init();
            const TSeen before = Seen();
            QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
            QApplication::sendEvent(Canvas(), &press);
            QVERIFY2(!press.isAccepted(), binding.Key);
            const TSeen after = Seen();
            QVERIFY2(after.FirstRow == before.FirstRow && after.NsPerPixel == before.NsPerPixel &&
                         after.Following == before.Following,
                     binding.Key);
        }
    }

    // The scroll bar moves the picture's rows and the keys move the bar,
    // never past the rows there are; a lane selected elsewhere is scrolled
    // into sight; once every row fits, the bar goes and the first row shows.
    void theScrollBarAndThePictureMoveTogether() {
        QScrollBar& bar = Bar();
        bar.setValue(0);
        const QRect top = FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-1"));
        QVERIFY(!top.isEmpty());
        bar.setValue(bar.maximum());
        QVERIFY(FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-1")).isEmpty());
        QVERIFY(!FView->LaneNameRect(0, QStringLiteral("main thread")).isEmpty());  // the last row
        QTest::keyClick(Canvas(), Qt::Key_Up);
        QCOMPARE(bar.value(), bar.maximum() - 1);
        QTest::keyClick(Canvas(), Qt::Key_PageDown);
        QCOMPARE(bar.value(), bar.maximum());

        FView->SelectThread(static_cast<int>(FRun), QStringLiteral("P-1"));
        QCOMPARE(bar.value(), 0);
        QCOMPARE(FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-1")), top);

        bar.setValue(bar.maximum());
        FView->resize(900, 800);
        QTRY_VERIFY(!bar.isVisible());
        QCOMPARE(bar.value(), 0);
        QCOMPARE(FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-1")), top);
        QTest::keyClick(Canvas(), Qt::Key_PageDown);
        QCOMPARE(FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-1")), top);
    }

    // A click on a lane's name selects it by its run's key, though the run's
    // title ends in no number; a thread outside any run selects nothing.
    void aLaneIsKnownByItsRunsKeyWhateverItsTitle() {
        QSignalSpy selected(FView.get(), &TTimelineView::ThreadSelected);
        Bar().setValue(0);
        const QRect lane = FView->LaneNameRect(static_cast<int>(FRun), QStringLiteral("P-2"));
        QVERIFY(!lane.isEmpty());
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, lane.center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first(), (QList<QVariant>{static_cast<int>(FRun), QStringLiteral("P-2")}));
        QCOMPARE(FView->SelectedThread(), std::make_pair(static_cast<int>(FRun), QStringLiteral("P-2")));

        Bar().setValue(Bar().maximum());
        const QRect outside = FView->LaneNameRect(0, QStringLiteral("main thread"));
        QVERIFY(!outside.isEmpty());
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, outside.center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(FView->SelectedThread(), std::make_pair(static_cast<int>(FRun), QStringLiteral("P-2")));
    }

    // The time bar under the lanes moves the picture in time and leaves the
    // present; Follow brings both back, the bar at its end.
    void theTimeBarMovesThePictureInTime() {
        auto& time = *FView->findChild<QScrollBar*>(QStringLiteral("timelineTime"));
        FView->Follow();
        QVERIFY(FView->Following());
        QCOMPARE(time.value(), time.maximum());
        FView->Fit();  // everything recorded: room to move back from the present
        ZoomIn();
        const std::int64_t left = FView->LeftTime();
        time.setValue(time.value() - time.pageStep() / 2);
        QVERIFY(FView->LeftTime() < left);
        QVERIFY(!FView->Following());
        QVERIFY(!FView->btnFollow->isChecked());
        FView->Follow();
        QVERIFY(FView->Following());
        QCOMPARE(time.value(), time.maximum());
    }

    // Frozen (time paused), the picture stays where the learner left it, yet
    // a step's change and a run started meanwhile are drawn at once; the
    // description a screen reader gets says the span, the runs in view and
    // how many are folded.
    void pausedTheViewHoldsWhileWhatHappensIsDrawn() {
        PanAway(false);
        FView->SetFrozen(true);
        const TSeen before = Seen();
        uObservation::THistory& history = uObservation::THistory::Process();
        const std::uint32_t run = history.NewRun(u"Started in the pause");
        history.NameThread(300, u"Q-1", run);
        history.State(300, TState::Running, 0);
        history.State(101, TState::Sleeping, 0);
        FView->Refresh();
        const TSeen after = Seen();
        QCOMPARE(after.Right, before.Right);
        QCOMPARE(after.NsPerPixel, before.NsPerPixel);
        QCOMPARE(after.FirstRow, before.FirstRow);
        QVERIFY(FView->Model().RowOfLane(run, QStringLiteral("Q-1")) >= 0);
        const auto& slices = FView->Model().Lanes()[0].Slices;  // P-1's lane, made first
        QCOMPARE(slices.back().State, TState::Sleeping);
        const QString described = Canvas()->accessibleDescription();
        QVERIFY2(described.contains(QStringLiteral("Showing ")) && described.contains(QStringLiteral("runs in view: ")) &&
                     described.contains(QStringLiteral("0 runs folded")),
                 qPrintable(described));
        FView->SetFrozen(false);
        FView->Follow();
        QVERIFY(FView->Following());
    }
};

RAVELIN_WIDGET_TEST_MAIN(TTimelineViewTest)

#include "uTimelineView_test.moc"
