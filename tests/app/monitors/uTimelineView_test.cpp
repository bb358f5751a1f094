// The timeline pane on Qt's offscreen platform, over a history written here:
// each of the key table's timeline keys does what the table says it does,
// whether typed alone, with Shift (as "+" is on a US layout) or on the
// keypad, and the table's other keys are left for the window; the rows'
// scroll bar and the picture move together, both ways and within the rows
// there are; and a lane's run is known by its key, whatever its title says.
#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "app/monitors/uTimelineView.h"
#include "observe/History.h"
#include "present/Keys.h"
#include "support/WidgetTestMain.h"

using uKeys::TAction;
using uObservation::TState;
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

QString Panned(const TSeen& before, const TSeen& after, bool later) {
    if (after.Following || after.FollowChecked) return QStringLiteral("still following");
    return (later ? after.Right > before.Right : after.Right < before.Right) ? QString()
                                                                              : QStringLiteral("right edge did not move");
}

const std::map<TAction, TExpectation>& Expectations() {
    static const std::map<TAction, TExpectation> expectations{
        {TAction::Follow,
         [](const TSeen& before, const TSeen& after) {
             return after.Following && after.FollowChecked && after.Right > before.Right ? QString()
                                                                                         : QStringLiteral("not back at the present");
         }},
        {TAction::Start, [](const TSeen& before, const TSeen& after) { return Panned(before, after, false); }},
        // With no thread selected: everything recorded, and no longer following.
        {TAction::Fit,
         [](const TSeen&, const TSeen& after) {
             if (after.Following || after.FollowChecked) return QStringLiteral("still following");
             return after.Left <= after.Start && after.Right >= after.Now ? QString()
                                                                          : QStringLiteral("not all recorded in sight");
         }},
        {TAction::Earlier, [](const TSeen& before, const TSeen& after) { return Panned(before, after, false); }},
        {TAction::Later, [](const TSeen& before, const TSeen& after) { return Panned(before, after, true); }},
        {TAction::ZoomIn, [](const TSeen& before, const TSeen& after) { return Zoomed(before, after, 1 / 1.5); }},
        {TAction::ZoomOut, [](const TSeen& before, const TSeen& after) { return Zoomed(before, after, 1.5); }},
        {TAction::RowUp, [](const TSeen& before, const TSeen& after) { return Moved(before, after, -1); }},
        {TAction::RowDown, [](const TSeen& before, const TSeen& after) { return Moved(before, after, 1); }},
        {TAction::PageUp, [](const TSeen& before, const TSeen& after) { return Moved(before, after, -before.PageRows); }},
        {TAction::PageDown, [](const TSeen& before, const TSeen& after) { return Moved(before, after, before.PageRows); }},
    };
    return expectations;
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
                Bar().value(),       Bar().pageStep(),    Bar().maximum()};
    }

    // Leaves the present by the wheel: back in time, or on past the present.
    void PanAway(bool later) {
        QWheelEvent wheel(QPointF(400, 60), Canvas()->mapToGlobal(QPointF(400, 60)), QPoint(), QPoint(0, later ? 120 : -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Canvas(), &wheel);
    }

private slots:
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
};

RAVELIN_WIDGET_TEST_MAIN(TTimelineViewTest)

#include "uTimelineView_test.moc"
