// The code view on Qt's offscreen platform: markers for hand-made snapshots
// (a parked pool on its wait, clients at their pause and their log line, an
// ended thread nowhere), the least repaint when a thread moves, the copied
// text's exact form over several runs; a line with more threads than the
// view's width holds, read from the pixels drawn, and the view scrolling to
// a selected thread's line and marker; then a real Worker Thread run through
// the window: Ctrl+Shift+C once its pool is parked, the tree and the code
// view selecting the same thread both ways; and F1's guide from either
// window, with the very text of docs/guide.md. Source lines are found in the
// embedded source text, never typed in as numbers.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QAccessible>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "present/Legend.h"
#include "present/uCodeMarks.h"
#include "app/monitors/shared/uStatePalette.h"
#include "app/monitors/code/uCodeModel.h"
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/code/uTitleLabel.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/monitors/tree/uMonitorTree.h"
#include "app/mainwindow/ufrmGuide.h"
#include "app/monitors/ufrmMonitors.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "observe/Registry.h"
#include "platform/Sleep.h"
#include "support/WidgetTestMain.h"

using uObservation::TCountKind;
using uObservation::TState;
using uObservation::TThreadView;

namespace {

constexpr int kRunTimeoutMs = 60000;  // only turns a lost line into a failure
constexpr const char* kWorkerCpp = "scenarios/uWorkerThread.cpp";
constexpr const char* kSuspensionCpp = "scenarios/uGuardedSuspension.cpp";

// The number of the first line of embedded file `path` that contains `text`.
std::uint32_t LineOf(std::string_view path, std::string_view text) {
    for (const auto& file : uScenarioSources::Files()) {
        if (file.Path != path) continue;
        const auto at = file.Text.find(text);
        if (at == std::string_view::npos) return 0;
        return static_cast<std::uint32_t>(std::count(file.Text.begin(), file.Text.begin() + static_cast<long>(at), '\n') + 1);
    }
    return 0;
}

TThreadView Thread(const char16_t* name, TState state, TCountKind kind, std::string_view file, std::uint32_t line) {
    TThreadView thread{name, state, kind, 0};
    thread.Place = {file, line};
    return thread;
}

// A Worker Thread run after its clients: the pool parked on the wait in
// takeRequest (listed out of name order), except where `moved` says.
uObservation::TRunView ParkedPool(int number, const char16_t* moved = nullptr) {
    uObservation::TRunView run;
    run.Number = number;
    run.Title = u"Worker Thread " + Platform::IntToStr(number);
    run.SourceFile = kWorkerCpp;
    run.HasObject = true;
    const std::uint32_t wait = LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();");
    for (const char16_t* name : {u"Worker-3", u"Worker-0", u"Worker-4", u"Worker-1", u"Worker-2"}) {
        if (moved != nullptr && std::u16string_view(name) == moved)
            run.Threads.push_back(Thread(name, TState::Sleeping, TCountKind::Executed, kWorkerCpp,
                                         LineOf(kWorkerCpp, "thread.Pause(kExecutePauseMs);")));
        else
            run.Threads.push_back(Thread(name, TState::Waiting, TCountKind::Executed, kWorkerCpp, wait));
    }
    run.Threads.push_back(Thread(u"A", TState::Sleeping, TCountKind::Put, kWorkerCpp, LineOf(kWorkerCpp, "Pause(kClientPauseMs);")));
    run.Threads.push_back(Thread(u"B", TState::Delivering, TCountKind::Put, kWorkerCpp, LineOf(kWorkerCpp, "OutputLog(u\" requests \"")));
    // Ended: shown nowhere, wherever it was last.
    run.Threads.push_back(Thread(u"C", TState::Ended, TCountKind::Put, kWorkerCpp, LineOf(kWorkerCpp, "Pause(kClientPauseMs);")));
    return run;
}

QString Text(const Platform::String& text) { return QString::fromStdU16String(text); }

// The texts of a line's chips as drawn now: names, then any "+N".
QStringList ChipTexts(const std::vector<uCodeView::TCodeView::TMarker>& chips) {
    QStringList texts;
    for (const auto& chip : chips) texts << chip.Text;
    return texts;
}

// Makes the code view's viewport `width` pixels wide.
void SetViewportWidth(uCodeView::TCodeView& view, int width) {
    view.resize(view.width() + width - view.lvCode->viewport()->width(), view.height());
    QTRY_COMPARE(view.lvCode->viewport()->width(), width);
}

// Whether row `row` of the view is wholly in sight, top to bottom.
bool LineInSight(const uCodeView::TCodeView& view, int row) {
    const QRect line = view.lvCode->visualRect(view.Model().index(row));
    const QRect sight = view.lvCode->viewport()->rect();
    return line.top() >= sight.top() && line.bottom() <= sight.bottom();
}

}  // namespace

class TCodeViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ufrmRavelin::TfrmRavelin> FWindow;

private slots:
    void initTestCase() { Platform::SetSleepScale(0.001); }
    void cleanup() { FWindow.reset(); }

    // A parked pool: one marked line with the five workers in name order,
    // the clients on their own lines, the ended client nowhere; each line
    // reads as text with the threads on it. A worker that moves repaints
    // the line it left and the line it reached, and no other.
    void marksAParkedPoolAndRepaintsOnlyTheLinesThatChange() {
        uCodeView::TCodeView view;
        QAbstractItemModelTester tester(&view.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        uObservation::TSnapshot snapshot;
        snapshot.Runs.push_back(ParkedPool(7));
        view.Show(snapshot);

        const uCodeModel::TCodeModel& model = view.Model();
        QCOMPARE(view.ShownRun(), 7);
        QCOMPARE(view.lblRun->text(), QStringLiteral("Worker Thread 7: uWorkerThread.cpp, uWorkerThread.h"));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("uWorkerThread.cpp"));
        const std::uint32_t wait = LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();");
        const std::uint32_t pause = LineOf(kWorkerCpp, "Pause(kClientPauseMs);");
        const std::uint32_t deliver = LineOf(kWorkerCpp, "OutputLog(u\" requests \"");
        const std::uint32_t execute = LineOf(kWorkerCpp, "thread.Pause(kExecutePauseMs);");
        const auto row = [&](std::uint32_t line) {
            return model.RowOf(uScenarioSources::FileOf(kWorkerCpp), line);
        };
        std::vector<int> expected{row(wait), row(deliver), row(pause)};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(model.MarkedRows(), expected);
        QCOMPARE(model.index(row(wait)).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("line %1: while (FiCount <= 0) Wait(); \u2014 Worker-0 waiting, Worker-1 waiting, "
                                "Worker-2 waiting, Worker-3 waiting, Worker-4 waiting")
                     .arg(wait));
        QCOMPARE(model.index(row(pause)).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("line %1: Pause(kClientPauseMs); \u2014 A sleeping").arg(pause));
        QCOMPARE(model.index(row(deliver)).data(Qt::DisplayRole).toString(),
                 QStringLiteral("%1:         OutputLog(u\" requests \" + request->asString());  <- B delivering").arg(deliver));
        QCOMPARE(model.index(row(execute)).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("line %1: thread.Pause(kExecutePauseMs);").arg(execute));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        snapshot.Runs[0] = ParkedPool(7, u"Worker-2");
        view.Show(snapshot);
        QCOMPARE(reset.count(), 0);
        QList<int> rows;
        for (const auto& signal : changed) {
            QCOMPARE(signal[0].value<QModelIndex>(), signal[1].value<QModelIndex>());
            rows << signal[0].value<QModelIndex>().row();
        }
        std::sort(rows.begin(), rows.end());
        QList<int> moved{row(wait), row(execute)};
        std::sort(moved.begin(), moved.end());
        QCOMPARE(rows, moved);
        QVERIFY(model.index(row(execute)).data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(" \u2014 Worker-2 sleeping")));

        changed.clear();
        view.Show(snapshot);  // nothing moved: nothing repaints
        QCOMPARE(changed.count(), 0);
    }

    // The pool's five workers on one line of a narrow view: the chips that
    // fit, whole and in name order, then "+N" counting the rest; nothing of
    // a chip past the view's edge, in the pixels drawn. The line's tooltip
    // (at the "+N") and its accessible text name all five. A selected worker
    // whose chip was hidden shows in its place in order, another dropping
    // into the "+N"; widened, the view shows all five and no "+N".
    void aLineTooNarrowForItsThreadsCountsTheRestAndShowsTheSelected() {
        uCodeView::TCodeView view;
        view.resize(1000, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        uObservation::TSnapshot snapshot;
        snapshot.Runs.push_back(ParkedPool(7));
        view.Show(snapshot);
        const int waitRow = view.Model().RowOf(uScenarioSources::FileOf(kWorkerCpp), LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();"));
        const QStringList all{"Worker-0", "Worker-1", "Worker-2", "Worker-3", "Worker-4"};
        QCOMPARE(ChipTexts(view.Markers(waitRow)), all);

        // Wide enough for three chips, ending at the viewport's right edge,
        // and no more: three and a "+N" do not fit; two and "+3" do.
        const auto wide = view.Markers(waitRow);
        SetViewportWidth(view, wide[2].Rect.right() + 1);
        QCOMPARE(ChipTexts(view.Markers(waitRow)), (QStringList{"Worker-0", "Worker-1", "+3"}));

        // What is drawn: each chip's colour at its left inside edge (a
        // worker's state; for the "+N", no state's), none of the workers'
        // colour right of the last chip (a chip cut at the edge).
        const auto drawn = [&view, waitRow](const QString& when) {
            const auto chips = view.Markers(waitRow);
            const QImage image = view.lvCode->viewport()->grab().toImage();
            const int y = chips.front().Rect.center().y();
            for (const auto& chip : chips) {
                QVERIFY2(chip.Rect.left() >= 0 && chip.Rect.right() < image.width(), qPrintable(when + chip.Text));
                const QColor fill = image.pixelColor(chip.Rect.left() + 3, y);
                if (chip.Mark >= 0)
                    QCOMPARE(fill, uStatePalette::StateColor(TState::Waiting));
                else
                    for (const TState state : uLegend::kStates) QVERIFY2(fill != uStatePalette::StateColor(state), qPrintable(when + chip.Text));
            }
            for (int x = chips.back().Rect.right() + 1; x < image.width(); ++x)
                QVERIFY2(image.pixelColor(x, y) != uStatePalette::StateColor(TState::Waiting), qPrintable(when + QString::number(x)));
        };
        drawn(QStringLiteral("narrow: "));

        const QRect more = view.Markers(waitRow).back().Rect;
        QHelpEvent hover(QEvent::ToolTip, more.center(), view.lvCode->viewport()->mapToGlobal(more.center()));
        QApplication::sendEvent(view.lvCode->viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        for (const QString& name : all) QVERIFY2(QToolTip::text().contains(name + QStringLiteral(" waiting")), qPrintable(QToolTip::text()));
        QToolTip::hideText();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.lvCode);
        QVERIFY(list != nullptr && list->tableInterface() != nullptr);
        QAccessibleInterface* cell = list->tableInterface()->cellAt(waitRow, 0);
        QVERIFY(cell != nullptr);
        QVERIFY2(cell->text(QAccessible::Name).endsWith(QStringLiteral(
                     "Worker-0 waiting, Worker-1 waiting, Worker-2 waiting, Worker-3 waiting, Worker-4 waiting")),
                 qPrintable(cell->text(QAccessible::Name)));

        // The selected worker's chip shows, in name order; last and first.
        view.SelectThread(7, QStringLiteral("Worker-4"));
        QCOMPARE(ChipTexts(view.Markers(waitRow)), (QStringList{"Worker-0", "Worker-4", "+3"}));
        drawn(QStringLiteral("Worker-4 selected: "));
        view.SelectThread(7, QStringLiteral("Worker-2"));
        QCOMPARE(ChipTexts(view.Markers(waitRow)), (QStringList{"Worker-0", "Worker-2", "+3"}));

        SetViewportWidth(view, wide[4].Rect.right() + 1 + 4);  // and the gap kept at the edge
        QCOMPARE(ChipTexts(view.Markers(waitRow)), all);
        drawn(QStringLiteral("wide: "));
    }

    // The view scrolls to a selected thread's line: centred when it was out
    // of sight, even when it is the current line already (another thread on
    // it); sideways to the marker when scrolled past a short line. While the
    // thread stays, the learner's own scrolling stays; when it moves to
    // another line, the view follows.
    void selectingAThreadScrollsToItsLineAndMarker() {
        uCodeView::TCodeView view;
        view.resize(480, 220);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        uObservation::TSnapshot snapshot;
        snapshot.Runs.push_back(ParkedPool(7));
        view.Show(snapshot);
        const auto row = [&view](const char* text) {
            return view.Model().RowOf(uScenarioSources::FileOf(kWorkerCpp), LineOf(kWorkerCpp, text));
        };
        const int waitRow = row("while (FiCount <= 0) Wait();");
        const int pauseRow = row("Pause(kClientPauseMs);");
        const int executeRow = row("thread.Pause(kExecutePauseMs);");
        const auto centred = [&view](int r) {
            const QRect line = view.lvCode->visualRect(view.Model().index(r));
            return std::abs(line.center().y() - view.lvCode->viewport()->rect().center().y()) <= line.height();
        };

        view.lvCode->scrollToTop();
        QVERIFY(!LineInSight(view, pauseRow));
        view.SelectThread(7, QStringLiteral("A"));
        QVERIFY(LineInSight(view, pauseRow));
        QVERIFY(centred(pauseRow));

        view.SelectThread(7, QStringLiteral("Worker-1"));
        QVERIFY(centred(waitRow));
        QCOMPARE(view.lvCode->currentIndex().row(), waitRow);
        view.lvCode->scrollToBottom();
        view.Show(snapshot);  // nothing moved: the learner's scrolling stays
        QVERIFY(!LineInSight(view, waitRow));
        view.SelectThread(7, QStringLiteral("Worker-3"));  // the same line, the current one
        QVERIFY(centred(waitRow));

        // A click on a marker selects its thread; its line is in sight already and stays put.
        const int top = view.lvCode->verticalScrollBar()->value();
        QSignalSpy chosen(&view, &uCodeView::TCodeView::ThreadSelected);
        const auto chips = view.Markers(waitRow);
        QTest::mouseClick(view.lvCode->viewport(), Qt::LeftButton, {}, chips.front().Rect.center());
        QCOMPARE(view.SelectedThread(), chips.front().Text);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(view.lvCode->verticalScrollBar()->value(), top);

        // Scrolled sideways to the far right, past the start of the short
        // waiting line's chips: selecting a worker out of sight brings its marker
        // back into sight, whole.
        QScrollBar& sideways = *view.lvCode->horizontalScrollBar();
        QVERIFY(sideways.maximum() > 0);
        sideways.setValue(sideways.maximum());
        QCOMPARE(ChipTexts(view.Markers(waitRow)), (QStringList{"Worker-0", "Worker-1", "Worker-2", "Worker-3", "Worker-4"}));
        QVERIFY(view.Markers(waitRow)[1].Rect.left() < 0);
        view.SelectThread(7, QStringLiteral("Worker-1"));
        bool seen = false;
        for (const auto& chip : view.Markers(waitRow))
            if (chip.Text == QStringLiteral("Worker-1")) {
                seen = true;
                QVERIFY(chip.Rect.left() >= 0 && chip.Rect.right() < view.lvCode->viewport()->width());
            }
        QVERIFY(seen);

        // Two workers on the longest line, whose end is past the view's right
        // edge: selecting one scrolls sideways until its chip and the "+N" show.
        const int longRow = row("String TRequest::asString() const");
        uObservation::TSnapshot far = snapshot;
        for (auto& thread : far.Runs[0].Threads)
            if (thread.Name == u"Worker-3" || thread.Name == u"Worker-4") thread.Place.Line = LineOf(kWorkerCpp, "String TRequest::asString() const");
        view.Show(far);
        sideways.setValue(0);
        QVERIFY(view.Markers(longRow).front().Rect.left() >= view.lvCode->viewport()->width());
        view.SelectThread(7, QStringLiteral("Worker-3"));
        QVERIFY(LineInSight(view, longRow));
        QCOMPARE(ChipTexts(view.Markers(longRow)), (QStringList{"Worker-3", "+1"}));
        for (const auto& chip : view.Markers(longRow))
            QVERIFY2(chip.Rect.left() >= 0 && chip.Rect.right() < view.lvCode->viewport()->width(), qPrintable(chip.Text));

        // The selected thread moves: the view follows it to its new line.
        view.lvCode->scrollToBottom();
        snapshot.Runs[0] = ParkedPool(7, u"Worker-3");
        view.Show(snapshot);
        QCOMPARE(view.lvCode->currentIndex().row(), executeRow);
        QVERIFY(LineInSight(view, executeRow));
    }

    // The copied text: per run that goes on, its title, then each marked
    // line as "<file>:<line>:<the line as written>  <- <names>", files in
    // the run's order and lines ascending; a folded run has no section.
    void copiedTextHasItsExactForm() {
        uObservation::TSnapshot snapshot;
        uObservation::TRunView suspension;
        suspension.Number = 1;
        suspension.Title = u"Guarded Suspension 1";
        suspension.SourceFile = kSuspensionCpp;
        suspension.Threads.push_back(Thread(u"A", TState::Sleeping, TCountKind::Put, kSuspensionCpp,
                                            LineOf(kSuspensionCpp, "Pause(kClientPauseMs);")));
        suspension.Threads.push_back(Thread(u"B", TState::Waiting, TCountKind::Handled, kSuspensionCpp,
                                            LineOf(kSuspensionCpp, "while (FQueue->Count() == 0) Wait();")));
        uObservation::TRunView folded;
        folded.Number = 2;
        folded.Title = u"Guarded Suspension 2";
        folded.SourceFile = kSuspensionCpp;
        folded.Ended = true;
        snapshot.Runs = {suspension, folded, ParkedPool(3, u"Worker-2")};

        const QString expected =
            QStringLiteral("Guarded Suspension 1\n"
                           "uGuardedSuspension.cpp:%1:    while (FQueue->Count() == 0) Wait();  <- B\n"
                           "uGuardedSuspension.cpp:%2:        Pause(kClientPauseMs);  <- A\n"
                           "Worker Thread 3\n"
                           "uWorkerThread.cpp:%3:    thread.Pause(kExecutePauseMs);  <- Worker-2\n"
                           "uWorkerThread.cpp:%4:    while (FiCount <= 0) Wait();  <- Worker-0, Worker-1, Worker-3, Worker-4\n"
                           "uWorkerThread.cpp:%5:        OutputLog(u\" requests \" + request->asString());  <- B\n"
                           "uWorkerThread.cpp:%6:        Pause(kClientPauseMs);  <- A\n")
                .arg(LineOf(kSuspensionCpp, "while (FQueue->Count() == 0) Wait();"))
                .arg(LineOf(kSuspensionCpp, "Pause(kClientPauseMs);"))
                .arg(LineOf(kWorkerCpp, "thread.Pause(kExecutePauseMs);"))
                .arg(LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();"))
                .arg(LineOf(kWorkerCpp, "OutputLog(u\" requests \""))
                .arg(LineOf(kWorkerCpp, "Pause(kClientPauseMs);"));
        QCOMPARE(Text(uCodeMarks::MarksText(snapshot)), expected);
    }

    // A real run through the window: once its pool is parked, Ctrl+Shift+C
    // gives the five workers on the wait of takeRequest; a thread selected in
    // the tree is selected in the code view, and one selected in the code
    // view (moving to its line) is selected in the tree.
    void copyAndSelectionOnARealRun() {
        FWindow = std::make_unique<ufrmRavelin::TfrmRavelin>();
        ufrmRavelin::TfrmRavelin& w = *FWindow;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int number = static_cast<int>(uObservation::Snapshot().Runs.size()) + 1;
        QTest::mouseClick(w.btnWorkerThread, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.memoLog->toPlainText().count(QChar(u'\n')), 120, kRunTimeoutMs);
        w.ShowMonitors();
        ufrmMonitors::TfrmMonitors& view = *w.Monitors();
        QVERIFY(QTest::qWaitForWindowActive(&view));

        const QString section = QStringLiteral("Worker Thread %1\nuWorkerThread.cpp:%2:    while (FiCount <= 0) Wait();  <- "
                                               "Worker-0, Worker-1, Worker-2, Worker-3, Worker-4\n")
                                    .arg(number)
                                    .arg(LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();"));
        const auto pressCopy = [&view] {
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(view.tvMonitors, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            return QGuiApplication::clipboard()->text();
        };
        QString text;
        QTRY_VERIFY_WITH_TIMEOUT((text = pressCopy()).contains(section), kRunTimeoutMs);
        QVERIFY2(text.endsWith(section), qPrintable(text));  // the newest run comes last
        QVERIFY(text.startsWith(QStringLiteral("Guarded Suspension ")) || text.startsWith(QStringLiteral("Worker Thread ")));

        // From the tree to the code.
        view.Refresh();
        uCodeView::TCodeView& code = *view.CodeView;
        const auto& tree = static_cast<const uMonitorModel::TMonitorModel&>(*view.tvMonitors->model());
        QSignalSpy chosen(&code, &uCodeView::TCodeView::ThreadSelected);
        view.tvMonitors->setCurrentIndex(tree.IndexOfThread(number, QStringLiteral("Worker-2")));
        QCOMPARE(code.ShownRun(), number);
        QCOMPARE(code.SelectedThread(), QStringLiteral("Worker-2"));
        const int waitRow = code.Model().RowOf(uScenarioSources::FileOf(kWorkerCpp), LineOf(kWorkerCpp, "while (FiCount <= 0) Wait();"));
        QCOMPARE(code.lvCode->currentIndex().row(), waitRow);
        QCOMPARE(chosen.count(), 0);  // selected from outside: no echo
        QCOMPARE(view.Timeline->SelectedThread(), std::make_pair(number, QStringLiteral("Worker-2")));

        // From the code to the tree: the run's own row first (no thread), then
        // the code view's current line moved onto the waiting line.
        view.tvMonitors->setCurrentIndex(tree.IndexOfThread(number, QString()));
        QCOMPARE(code.SelectedThread(), QString());
        code.lvCode->setCurrentIndex(code.Model().index(waitRow - 1));
        code.lvCode->setCurrentIndex(code.Model().index(waitRow));
        QCOMPARE(code.SelectedThread(), QStringLiteral("Worker-0"));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first(), (QList<QVariant>{number, QStringLiteral("Worker-0")}));
        QCOMPARE(view.tvMonitors->currentIndex(), tree.IndexOfThread(number, QStringLiteral("Worker-0")));
        QCOMPARE(view.Timeline->SelectedThread(), std::make_pair(number, QStringLiteral("Worker-0")));

        // From the timeline: a click on a lane's name selects its thread in
        // the tree and the code view.
        view.Refresh();
        view.Timeline->SelectThread(number, QStringLiteral("C"));  // brings the lane into sight
        const QRect lane = view.Timeline->LaneNameRect(number, QStringLiteral("Worker-4"));
        QVERIFY(!lane.isEmpty());
        QTest::mouseClick(view.Timeline->Canvas(), Qt::LeftButton, {}, lane.center());
        QCOMPARE(view.Timeline->SelectedThread(), std::make_pair(number, QStringLiteral("Worker-4")));
        QCOMPARE(view.tvMonitors->currentIndex(), tree.IndexOfThread(number, QStringLiteral("Worker-4")));
        QCOMPARE(code.SelectedThread(), QStringLiteral("Worker-4"));
    }

    // F1 opens the guide from either window, and Esc closes it; it shows docs/guide.md as built
    // in, byte for byte the file in the repository, and reads as text.
    // Run 1 folds (its threads' rows go) while the pointer is on a row of
    // run 3 below it (with rows enough below to scroll): that row stays under the pointer, so a click lands on
    // it; with the pointer elsewhere the rows simply move up.
    void treeRowsStayPutUnderThePointer() {
        for (const bool pointed : {true, false}) {
            uMonitorModel::TMonitorModel model;
            uMonitorTree::TMonitorTree tree;
            tree.UseModel(model);
            tree.resize(420, 130);
            tree.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tree));
            uObservation::TSnapshot snapshot;
            snapshot.Runs = {ParkedPool(1), ParkedPool(2), ParkedPool(3), ParkedPool(4), ParkedPool(5)};
            model.Show(snapshot);
            const QModelIndex aimed = model.index(2, 0, model.index(2, 0));  // a row of run 3
            tree.scrollTo(aimed, QAbstractItemView::PositionAtCenter);
            const QRect before = tree.visualRect(aimed);
            QVERIFY(tree.viewport()->rect().contains(before.center()));
            const QString line = aimed.data().toString();
            QCursor::setPos(pointed ? tree.viewport()->mapToGlobal(before.center()) : tree.mapToGlobal(QPoint(-50, -50)));
            snapshot.Runs[0].Ended = true;
            model.Show(snapshot);
            const QModelIndex now = model.index(2, 0, model.index(2, 0));
            QCOMPARE(now.data().toString(), line);
            if (pointed) QCOMPARE(tree.visualRect(now).top(), before.top());
            else QVERIFY(tree.visualRect(now).top() < before.top());
        }
    }

    // A long title asks for no width: the view's least width is what it was
    // with a short one, and the title, cut, keeps its run's number and its end.
    void aLongTitleWidensNoPane() {
        uCodeView::TCodeView view;
        uObservation::TSnapshot snapshot;
        snapshot.Runs.push_back(ParkedPool(7));
        view.Show(snapshot);
        const int least = view.minimumSizeHint().width(), wanted = view.sizeHint().width();
        snapshot.Runs[0].Title = u"Worker Thread 7: Notify in place of NotifyAll, ring 1, workers 2, clients 1 "
                                 u"(replay of schedule 5 of the search)";
        view.Show(snapshot);
        QCOMPARE(view.minimumSizeHint().width(), least);
        QCOMPARE(view.sizeHint().width(), wanted);
        view.resize(360, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString shown = static_cast<const uTitleLabel::TTitleLabel*>(view.lblRun)->Shown();
        QVERIFY2(shown.startsWith(QStringLiteral("Worker Thread 7")) && shown.contains(QChar(u'\u2026')) &&
                     shown.endsWith(QStringLiteral("uWorkerThread.h")),
                 qPrintable(shown));
        QVERIFY(view.lblRun->text().startsWith(QStringLiteral("Worker Thread 7: Notify")));  // read whole
    }

    void f1OpensTheGuideFromEitherWindow() {
        QFile onDisk(QStringLiteral(RAVELIN_SOURCE_DIR "/docs/guide.md"));
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        QCOMPARE(ufrmGuide::GuideText().toUtf8(), onDisk.readAll());

        FWindow = std::make_unique<ufrmRavelin::TfrmRavelin>();
        ufrmRavelin::TfrmRavelin& w = *FWindow;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.Guide() == nullptr);
        QTest::keyClick(w.memoLog, Qt::Key_F1);
        QVERIFY(w.Guide() != nullptr);
        ufrmGuide::TfrmGuide& guide = *w.Guide();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        QCOMPARE(guide.windowTitle(), QStringLiteral("Ravelin \u2014 Guide"));
        QCOMPARE(guide.accessibleName(), guide.windowTitle());
        QVERIFY(!guide.tbGuide->accessibleName().isEmpty());
        const QString shown = guide.tbGuide->toPlainText();
        for (const char* words : {"Guarded Suspension", "Worker Thread", "NotifyAll", "while (FiCount <= 0) Wait();", "Ctrl+Shift+C"})
            QVERIFY2(shown.contains(QLatin1String(words)), words);
        QVERIFY(!shown.contains(QStringLiteral("| key |")));  // rendered, not shown as Markdown
        QVERIFY(w.memoLog->toPlainText().isEmpty());  // F1 typed nothing

        // Esc, with the focus in the text, closes it (and leaves the window it came from).
        guide.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&guide));
        QTest::keyClick(guide.tbGuide, Qt::Key_Escape);
        QVERIFY(!guide.isVisible());
        QVERIFY(w.isVisible());
        w.ShowMonitors();
        QVERIFY(QTest::qWaitForWindowActive(w.Monitors()));
        QTest::keyClick(w.Monitors()->tvMonitors, Qt::Key_F1);
        QVERIFY(guide.isVisible());
        QCOMPARE(w.Guide(), &guide);  // one guide
    }
};

RAVELIN_WIDGET_TEST_MAIN(TCodeViewTest)

#include "uCodeView_test.moc"
