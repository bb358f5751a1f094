// The window on Qt's offscreen platform: layout and start state, runs started
// by real clicks arriving line by line through the event loop, the append
// rules, what a screen reader is told, the keys (those of the key table), and
// the error box. Pauses are shortened 1000x; every wait is bounded.
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/MainThreadDelivery.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "app/monitors/shared/uTimeControls.h"
#include "present/Keys.h"
#include "platform/Exceptions.h"
#include "platform/Sleep.h"
#include "platform/Synchronize.h"
#include "support/WidgetTestMain.h"

using ufrmRavelin::TfrmRavelin;

namespace {

constexpr int kRunTimeoutMs = 60000;  // only turns a lost line into a failure

// The memo's lines; the line break that ends the text does not open a line.
QStringList MemoLines(const TfrmRavelin& window) {
    QStringList lines = window.memoLog->toPlainText().split(QChar(u'\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

int LineCount(const TfrmRavelin& window) { return MemoLines(window).size(); }

// One log line of either run, reduced to what the checks need: the request's
// client ("stream"), its number, and whether the line is the request itself
// (producer) or its handling or execution (consumer).
struct TParsed {
    QString stream;
    int number = -1;
    bool consumer = false;
};

bool Parse(const QString& line, TParsed& out) {
    static const QRegularExpression gsClient(QStringLiteral(R"(^A requests \[ Request No\.(0|[1-9]\d*) \]$)"));
    static const QRegularExpression gsServer(QStringLiteral(R"(^\t{4}B handles \[ Request No\.(0|[1-9]\d*) \]$)"));
    static const QRegularExpression wtClient(QStringLiteral(R"(^ requests \[(A|\tB|\t\tC) No\.(0|[1-9]\d*) \]$)"));
    static const QRegularExpression wtWorker(
        QStringLiteral(R"(^\t{5}Worker-[0-4] executes \[(A|\tB|\t\tC) No\.(0|[1-9]\d*) \]$)"));
    if (auto m = gsClient.match(line); m.hasMatch()) {
        out = {QStringLiteral("GS"), m.captured(1).toInt(), false};
    } else if (auto m = gsServer.match(line); m.hasMatch()) {
        out = {QStringLiteral("GS"), m.captured(1).toInt(), true};
    } else if (auto m = wtClient.match(line); m.hasMatch()) {
        out = {m.captured(1), m.captured(2).toInt(), false};
    } else if (auto m = wtWorker.match(line); m.hasMatch()) {
        out = {m.captured(1), m.captured(2).toInt(), true};
    } else {
        return false;
    }
    return true;
}

// Checks that `lines` are exactly `runs` interleaved runs: every line well
// formed, each (stream, number, role) `runs` times for the expected streams
// and numbers, the i-th request line of No.k after the i-th of No.k-1, and the
// i-th handling of a request after its i-th request line (in order, too, where
// one server handles a client's requests in turn). Returns "" or the fault.
QString CheckRuns(const QStringList& lines, const QStringList& streams, int requests, int runs,
                  bool consumersInOrder) {
    using TKey = std::tuple<QString, int, bool>;
    std::map<TKey, std::vector<int>> seen;  // the positions of each kind of line
    for (int i = 0; i < lines.size(); ++i) {
        TParsed p;
        if (!Parse(lines[i], p)) return QStringLiteral("malformed line %1: \"%2\"").arg(i).arg(lines[i]);
        if (!streams.contains(p.stream) || p.number >= requests)
            return QStringLiteral("unexpected line %1: \"%2\"").arg(i).arg(lines[i]);
        seen[{p.stream, p.number, p.consumer}].push_back(i);
    }
    for (const QString& stream : streams) {
        for (int k = 0; k < requests; ++k) {
            const auto& made = seen[{stream, k, false}];
            const auto& done = seen[{stream, k, true}];
            if (int(made.size()) != runs || int(done.size()) != runs)
                return QStringLiteral("%1 No.%2: %3 request and %4 handling lines, expected %5 each")
                    .arg(stream).arg(k).arg(made.size()).arg(done.size()).arg(runs);
            for (int i = 0; i < runs; ++i) {
                if (done[i] < made[i]) return QStringLiteral("%1 No.%2 handled before requested").arg(stream).arg(k);
                if (k == 0) continue;
                if (made[i] < seen[{stream, k - 1, false}][i])
                    return QStringLiteral("%1 No.%2 requested out of order").arg(stream).arg(k);
                if (consumersInOrder && done[i] < seen[{stream, k - 1, true}][i])
                    return QStringLiteral("%1 No.%2 handled out of order").arg(stream).arg(k);
            }
        }
    }
    return {};
}

// The memo's whole text as its accessible text interface reads it.
QString AccessibleText(QPlainTextEdit& memo) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    return text == nullptr ? QStringLiteral("(no text interface)") : text->text(0, text->characterCount());
}

// The objects under `node` that a user can reach with the keyboard or act on
// but that have no accessible name, each as its path of classes.
QStringList UnnamedControls(QAccessibleInterface* node, const QString& path = {}) {
    const QObject* object = node->object();
    const QString here = path + QLatin1Char('/') +
                         (object != nullptr ? QString::fromLatin1(object->metaObject()->className())
                                            : QStringLiteral("role %1").arg(int(node->role())));
    QStringList unnamed;
    // The platform bridge offers Increase and Decrease on whatever has a value (scroll bars).
    const bool actionable = node->valueInterface() != nullptr ||
                            (node->actionInterface() != nullptr && !node->actionInterface()->actionNames().isEmpty());
    if ((node->state().focusable || actionable) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << here;
    for (int i = 0; i < node->childCount(); ++i) unnamed << UnnamedControls(node->child(i), here);
    return unnamed;
}

// A QObject whose event handler raises: the path that only notify() can catch.
class TThrowingReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("list index out of bounds (7)");
        return QObject::event(e);
    }
};

// What the test saw of one error box.
struct TBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Waits (bounded) for the next modal message box, records it, runs
// `whileOpen` with the box still open, then presses its OK button.
void CloseNextBox(TBoxSeen& seen, std::function<void()> whileOpen = {}) {
    auto* poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, &seen, whileOpen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr && !deadline->hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (box == nullptr) return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        if (whileOpen) whileOpen();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->reject();
    });
    poll->start(5);
}

}  // namespace

class TfrmRavelinTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmRavelin> FWindow;

private slots:
    void initTestCase() {
        Platform::SetSleepScale(0.001);
        QApplication::setCursorFlashTime(0);  // a steady caret: pictures of the window compare
    }

    void init() {
        FWindow = std::make_unique<TfrmRavelin>();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup() { FWindow.reset(); }

    // A call from another thread is served on the main thread both by the
    // wake-up event it posts and, with no wake-up at all, when the loop is
    // about to go idle.
    void delivery_data() {
        QTest::addColumn<bool>("wake");
        QTest::newRow("wake-up event") << true;
        QTest::newRow("loop going idle") << false;
    }

    void delivery() {
        QFETCH(bool, wake);
        if (!wake) Platform::SetWakeMainThread(nullptr);
        std::atomic<bool> ran{false}, returned{false};
        std::thread sender([&] {
            Platform::Synchronize([&] { ran = Platform::IsMainThread(); });
            returned = true;
        });
        // Until the sender is released, whatever happens: a failed check must not hang.
        auto release = qScopeGuard([&] {
            QDeadlineTimer limit(kRunTimeoutMs);
            while (!returned && !limit.hasExpired()) Platform::CheckSynchronize();
            if (returned) sender.join();
            else sender.detach();
            RavelinApp::InstallMainThreadDelivery();
        });
        QDeadlineTimer limit(kRunTimeoutMs);
        while (Platform::PendingSynchronizeCount() == 0 && !limit.hasExpired()) std::this_thread::yield();
        QCOMPARE(Platform::PendingSynchronizeCount(), std::size_t(1));
        if (wake) {
            // Posted events alone, without the dispatcher: the wake-up comes
            // just after the call is queued.
            while (!ran && !limit.hasExpired()) QCoreApplication::sendPostedEvents();
            QVERIFY(ran);
        } else {
            // A real loop, as the program runs: QTest's waits never let the loop
            // block, so they never pass the point where it would go idle.
            QEventLoop loop;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (ran || limit.hasExpired()) loop.quit();
            });
            poll.start(5);
            loop.exec();
            QVERIFY(ran);
        }
        QTRY_VERIFY_WITH_TIMEOUT(returned, kRunTimeoutMs);
    }

    // One pass of the loop serves part of a backlog: more than one call, so
    // that lines keep up with a flood and a sender is not held a pass per
    // call ahead of it, and fewer than all, so that input, timers and painting
    // get their turn between passes. Each call moves the serves' clock on by
    // 1 ms and nothing else does, so the share depends on the budget alone,
    // not on the machine or the scheduler; 50 calls are far more than one
    // pass's budget of a few milliseconds. One pass is made as the loop makes
    // it on its way to idle (a wake-up event serves the same way): with the
    // backlog queued in full, however far the senders' own wake-ups have got.
    void deliveryServesPartOfABacklogEachPass() {
        using namespace std::chrono_literals;
        constexpr int kCalls = 50;
        static std::chrono::steady_clock::time_point clock;  // main thread only
        Platform::SetServeClockForTesting([] { return clock; });
        int served = 0;  // main thread only
        std::atomic<int> returned{0};
        std::vector<std::thread> senders;
        // Until every sender is released, whatever happens: a failed check must not hang.
        auto release = qScopeGuard([&] {
            QDeadlineTimer limit(kRunTimeoutMs);
            while (returned < kCalls && !limit.hasExpired()) Platform::CheckSynchronize();
            for (std::thread& sender : senders) {
                if (returned == kCalls) sender.join();
                else sender.detach();
            }
            Platform::SetServeClockForTesting(nullptr);
        });
        for (int i = 0; i < kCalls; ++i)
            senders.emplace_back([&] {
                Platform::Synchronize([&] {
                    ++served;
                    clock += 1ms;
                });
                ++returned;
            });
        QDeadlineTimer limit(kRunTimeoutMs);
        while (Platform::PendingSynchronizeCount() < kCalls && !limit.hasExpired()) std::this_thread::yield();
        QCOMPARE(Platform::PendingSynchronizeCount(), std::size_t(kCalls));

        emit QAbstractEventDispatcher::instance()->aboutToBlock();  // one pass
        const int pass = served;
        const QByteArray share = QByteArray::number(pass) + " of " + QByteArray::number(kCalls) + " calls in one pass";
        QVERIFY2(pass > 1, share.constData());
        QVERIFY2(pass < kCalls, share.constData());
        QCOMPARE(Platform::PendingSynchronizeCount(), std::size_t(kCalls - pass));
        // The rest in later passes, each asked for by the wake-up event of the one before.
        QTRY_COMPARE_WITH_TIMEOUT(returned.load(), kCalls, kRunTimeoutMs);
    }

    void startState() {
        TfrmRavelin& w = *FWindow;
        QCOMPARE(w.windowTitle(), QStringLiteral("Ravelin"));
        QCOMPARE(w.btnGuardedSuspension->text(), QStringLiteral("GuardedSuspension"));
        QCOMPARE(w.btnWorkerThread->text(), QStringLiteral("WorkerThread"));
        QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));
        for (QWidget* control : {static_cast<QWidget*>(w.btnGuardedSuspension), static_cast<QWidget*>(w.memoLog),
                                 static_cast<QWidget*>(w.btnWorkerThread)})
            QCOMPARE(control->font().pixelSize(), 11);

        QPlainTextEdit& memo = *w.memoLog;
        QVERIFY(memo.toPlainText().isEmpty());
        QVERIFY(!memo.isReadOnly());
        QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo.maximumBlockCount(), 0);
        // Four tabs must clear a request line, so handling lines stand apart.
        QVERIFY(4 * memo.tabStopDistance() > memo.fontMetrics().horizontalAdvance(QStringLiteral("A requests [ Request No.9 ]")));

        const QRect work = w.screen()->availableGeometry();
        QVERIFY2(qAbs(w.geometry().center().x() - work.center().x()) <= 1 &&
                     qAbs(w.geometry().center().y() - work.center().y()) <= 1,
                 "not centred in the screen's work area");

        // Focus starts on the first button; Tab walks the tab order and types nothing.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.btnGuardedSuspension));
        const QList<QWidget*> order{w.memoLog, w.btnWorkerThread, w.btnGuardedSuspension};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(memo.toPlainText().isEmpty());
    }

    void layout_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("as stored") << QSize(584, 643);
        QTest::newRow("larger") << QSize(1000, 800);
        QTest::newRow("smaller") << QSize(320, 200);
    }

    void layout() {
        QFETCH(QSize, client);
        TfrmRavelin& w = *FWindow;
        QCOMPARE(w.size(), QSize(584, 643));
        w.resize(client);
        QTRY_COMPARE(w.size(), client);
        const int h = client.height();
        QCOMPARE(w.memoLog->geometry(), QRect(0, 0, client.width(), h - 44));
        QCOMPARE(w.btnGuardedSuspension->geometry(), QRect(8, h - 39, 141, 32));
        QCOMPARE(w.btnWorkerThread->geometry(), QRect(156, h - 39, 141, 32));
    }

    // Made as small as the window system lets it, both buttons and their text stay whole.
    void minimumKeepsButtonsWhole() {
        TfrmRavelin& w = *FWindow;
        w.resize(220, 60);
        QTRY_COMPARE(w.size(), w.minimumSize());
        for (QPushButton* button : {w.btnGuardedSuspension, w.btnWorkerThread}) {
            QVERIFY2(w.rect().contains(button->geometry()), qPrintable(button->text()));
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        QCOMPARE(w.width(), 8 + 156 + 141);  // the left margin on the right too
        QVERIFY(w.memoLog->height() >= w.memoLog->minimumSizeHint().height());
    }

    void clicks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("streams");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("consumersInOrder");
        const QStringList clients{QStringLiteral("A"), QStringLiteral("\tB"), QStringLiteral("\t\tC")};
        QTest::newRow("GuardedSuspension") << "btnGuardedSuspension" << 1 << QStringList{"GS"} << 10 << true;
        QTest::newRow("GuardedSuspension twice quickly")
            << "btnGuardedSuspension" << 2 << QStringList{"GS"} << 10 << true;
        QTest::newRow("WorkerThread") << "btnWorkerThread" << 1 << clients << 20 << false;
        // Floods: far more lines pending at once than one serve of the loop
        // takes, so they reach the memo over many passes.
        QTest::newRow("GuardedSuspension, 100 at once") << "btnGuardedSuspension" << 100 << QStringList{"GS"} << 10 << true;
        QTest::newRow("WorkerThread, 100 at once") << "btnWorkerThread" << 100 << clients << 20 << false;
    }

    void clicks() {
        QFETCH(QString, button);
        QFETCH(int, clicks);
        QFETCH(QStringList, streams);
        QFETCH(int, requests);
        QFETCH(bool, consumersInOrder);
        TfrmRavelin& w = *FWindow;
        auto* target = w.findChild<QPushButton*>(button);
        QVERIFY(target != nullptr);
        for (int i = 0; i < clicks; ++i) QTest::mouseClick(target, Qt::LeftButton);

        const int expected = clicks * int(streams.size()) * requests * 2;
        QTRY_COMPARE_WITH_TIMEOUT(LineCount(w), expected, kRunTimeoutMs);
        const QString fault = CheckRuns(MemoLines(w), streams, requests, clicks, consumersInOrder);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Every append leaves the text ending in a line break and the caret after it.
        QVERIFY(w.memoLog->toPlainText().endsWith(QChar(u'\n')));
        QCOMPARE(w.memoLog->textCursor().position(), w.memoLog->document()->characterCount() - 1);
    }

    void appendRules_data() {
        QTest::addColumn<QStringList>("before");  // lines appended first
        QTest::addColumn<QString>("typed");       // then typed by the user at the caret
        QTest::addColumn<QStringList>("lines");   // then appended, each after selecting all
        QTest::addColumn<QString>("text");
        QTest::newRow("empty memo") << QStringList{} << "" << QStringList{"one"} << "one\n";
        QTest::newRow("empty line") << QStringList{} << "" << QStringList{"", "two"} << "\ntwo\n";
        QTest::newRow("tabs and spaces kept")
            << QStringList{} << "" << QStringList{"\t\t\t\tB  x\ty "} << "\t\t\t\tB  x\ty \n";
        QTest::newRow("after appended lines") << QStringList{"one"} << "" << QStringList{"two"} << "one\ntwo\n";
        QTest::newRow("typed on the last line")
            << QStringList{"one"} << "typed" << QStringList{"two", "three"} << "one\ntyped\ntwo\nthree";
        QTest::newRow("typed into the empty memo") << QStringList{} << "typed" << QStringList{"two"} << "typed\ntwo";
        QTest::newRow("typed line ended by the user")
            << QStringList{} << "typed\n" << QStringList{"two"} << "typed\ntwo\n";
    }

    void appendRules() {
        QFETCH(QStringList, before);
        QFETCH(QString, typed);
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        TfrmRavelin& w = *FWindow;
        QPlainTextEdit& memo = *w.memoLog;
        for (const QString& line : before) w.LogLine(line.toStdU16String());
        const QStringList parts = typed.split(QChar(u'\n'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::keyClick(&memo, Qt::Key_Return);
            QTest::keyClicks(&memo, parts[i]);
        }
        for (const QString& line : lines) {
            memo.selectAll();
            w.LogLine(line.toStdU16String());
            QVERIFY(!memo.textCursor().hasSelection());
            QCOMPARE(memo.textCursor().position(), memo.document()->characterCount() - 1);
            // A screen reader reads each line through the text interface as it comes.
            QCOMPARE(AccessibleText(memo), memo.toPlainText());
        }
        QCOMPARE(memo.toPlainText(), text);
    }

    // What a screen reader finds: a window, the memo as the "Log" and the
    // buttons by their captions, each with a description; and no control it
    // can reach or act on (scroll bars included) without a name.
    void accessibleNames() {
        TfrmRavelin& w = *FWindow;
        struct TExpected {
            QWidget* widget;
            QAccessible::Role role;
            QString name;
        };
        const TExpected expected[] = {
            {&w, QAccessible::Window, QStringLiteral("Ravelin")},
            {w.btnGuardedSuspension, QAccessible::Button, QStringLiteral("GuardedSuspension")},
            {w.memoLog, QAccessible::EditableText, QStringLiteral("Log")},
            {w.btnWorkerThread, QAccessible::Button, QStringLiteral("WorkerThread")},
        };
        for (const TExpected& e : expected) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(e.widget);
            QVERIFY(node != nullptr);
            QCOMPARE(node->role(), e.role);
            QCOMPARE(node->text(QAccessible::Name), e.name);
            QVERIFY2(!node->text(QAccessible::Description).isEmpty(), qPrintable(e.name));
        }
        // The controls are the window's children, in tab order.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
        QCOMPARE(window->childCount(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(window->child(i)->object(), expected[i + 1].widget);
        const QStringList unnamed = UnnamedControls(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(QStringLiteral(", "))));
    }

    // The window's shortcuts are the key table's keys for the main window,
    // each once and window-wide, and none else; the time controls' spoken
    // description names the monitors window's keys as it always has.
    void keysFromTheTable() {
        QStringList bound;
        for (const QShortcut* shortcut : FWindow->findChildren<QShortcut*>()) {
            QCOMPARE(shortcut->context(), Qt::WindowShortcut);
            for (const QKeySequence& key : shortcut->keys()) bound << key.toString(QKeySequence::PortableText);
        }
        QStringList table;
        for (const uKeys::TBinding& binding : uKeys::Bindings())
            if (uKeys::WorksIn(binding.Where, uKeys::TWhere::MainWindow)) table << QString::fromLatin1(binding.Key);
        bound.sort();
        table.sort();
        QCOMPARE(bound, (QStringList{"F1", "F10", "F11", "F12", "F8"}));
        QCOMPARE(bound, table);
        QVERIFY2(uTimeControls::TTimeControls::Instance().Description().endsWith(QStringLiteral(
                     ". Space or F8 pauses and resumes, period or F10 steps to the next pause, F11 steps one call, "
                     "left and right bracket halve and double the speed.")),
                 qPrintable(uTimeControls::TTimeControls::Instance().Description()));
    }

    // After an append, once the loop has run (before anything is painted),
    // the caret is after the new line, and the caret and the whole new line
    // are inside the viewport: at several window heights, for both append
    // rules, after a single line and a burst, and whatever the user had done
    // to the view or the caret.
    void viewShowsNewestLine_data() {
        QTest::addColumn<int>("clientHeight");
        QTest::addColumn<QString>("before");  // what the user does before the append
        QTest::addColumn<int>("lines");       // appended in one pass of the loop
        const QStringList befores{"nothing", "typed on the last line", "scrolled to the top", "caret at the start",
                                  "selected all", "scrolled sideways"};
        for (int height : {643, 633, 480, 200}) {
            for (const QString& before : befores) {
                for (int lines : {1, 40}) {
                    QTest::addRow("%d px, %s, %d line(s)", height, qPrintable(before), lines)
                        << height << before << lines;
                }
            }
        }
    }

    void viewShowsNewestLine() {
        QFETCH(int, clientHeight);
        QFETCH(QString, before);
        QFETCH(int, lines);
        TfrmRavelin& w = *FWindow;
        QPlainTextEdit& memo = *w.memoLog;
        w.resize(584, clientHeight);
        QTRY_COMPARE(w.size(), QSize(584, clientHeight));
        // Far more lines than the view holds, one of them, near the end and in
        // view, wider than the view.
        for (int i = 0; i < 200; ++i)
            w.LogLine(i == 196 ? Platform::String(300, u'x') : Platform::String(u"\t\t\t\t\tWorker-3 executes [\t\tC No.17 ]"));
        QCoreApplication::processEvents();

        const QString newest = QStringLiteral(" requests [A No.7 ]");
        bool typed = false;
        if (before == "typed on the last line") {
            memo.setFocus();
            QTest::keyClicks(&memo, QStringLiteral("typed"));
            typed = true;
        } else if (before == "scrolled to the top") {
            memo.verticalScrollBar()->setValue(0);
        } else if (before == "caret at the start") {
            memo.moveCursor(QTextCursor::Start);
        } else if (before == "selected all") {
            memo.selectAll();
        } else if (before == "scrolled sideways") {
            memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum());
            QVERIFY(memo.horizontalScrollBar()->value() > 0);
        }
        QCoreApplication::processEvents();

        for (int i = 0; i < lines; ++i) w.LogLine(newest.toStdU16String());
        QCoreApplication::processEvents();  // one pass of the loop, up to the repaint
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);  // and the repaint

        const QTextDocument& document = *memo.document();
        // The typed text ended the last line, so the new line is now the last;
        // otherwise it is followed by the empty line that holds the caret.
        const QTextBlock line = typed ? document.lastBlock() : document.lastBlock().previous();
        QCOMPARE(line.text(), newest);
        QVERIFY(!memo.textCursor().hasSelection());
        QCOMPARE(memo.textCursor().position(), document.characterCount() - 1);

        // The line from its first character to its last, and the caret, in viewport coordinates.
        const QRect view = memo.viewport()->rect();
        QTextCursor lineEnd(line);
        lineEnd.movePosition(QTextCursor::EndOfBlock);
        const QRect lineRect = memo.cursorRect(QTextCursor(line)).united(memo.cursorRect(lineEnd));
        const QRect caret = memo.cursorRect();
        auto where = [](const QRect& r) {
            return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
        };
        QVERIFY2(view.contains(lineRect),
                 qPrintable(QStringLiteral("new line at %1, viewport %2").arg(where(lineRect), where(view))));
        QVERIFY2(view.contains(caret),
                 qPrintable(QStringLiteral("caret at %1, viewport %2").arg(where(caret), where(view))));

        // The window shows what a repaint of the whole view shows: every line
        // the appends changed was repainted, wherever the scroll moved it.
        const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
        memo.viewport()->repaint();
        QVERIFY(w.screen()->grabWindow(w.winId()).toImage() == shown);
    }

    void longLineStaysOneLine() {
        TfrmRavelin& w = *FWindow;
        QPlainTextEdit& memo = *w.memoLog;
        const QString line = QString(2000, QChar(u'x')) + QStringLiteral("END");
        w.LogLine(line.toStdU16String());
        QTRY_COMPARE(memo.document()->blockCount(), 2);  // the line, then the empty last line
        const QTextBlock first = memo.document()->firstBlock();
        QCOMPARE(first.text(), line);
        QTRY_COMPARE(first.layout()->lineCount(), 1);  // laid out once the loop has run

        // The end of the line is out of sight at first and in sight with the
        // horizontal scroll bar at its end.
        QTextCursor end(first);
        end.movePosition(QTextCursor::EndOfBlock);
        QScrollBar& bar = *memo.horizontalScrollBar();
        bar.setValue(0);
        QVERIFY(bar.maximum() > 0);
        QVERIFY(memo.cursorRect(end).left() > memo.viewport()->width());
        bar.setValue(bar.maximum());
        QCOMPARE(bar.value(), bar.maximum());
        const QRect shown = memo.cursorRect(end);
        QVERIFY2(shown.left() >= 0 && shown.right() <= memo.viewport()->width(),
                 qPrintable(QStringLiteral("line end at %1, viewport width %2")
                                .arg(shown.left())
                                .arg(memo.viewport()->width())));
    }

    // A click handler that raises (as a failed thread creation does) shows the
    // error box; lines of a run already going keep arriving while it is open,
    // and the window works on once it is closed.
    void errorBoxOnFailedClick() {
        TfrmRavelin& w = *FWindow;
        QTest::mouseClick(w.btnGuardedSuspension, Qt::LeftButton);  // a run that goes on behind the box
        w.BeforeStart = [] { throw Platform::EThread(u"Thread creation error: Resource temporarily unavailable"); };
        TBoxSeen seen;
        int linesWhileOpen = -1;
        CloseNextBox(seen, [&] {
            QDeadlineTimer limit(kRunTimeoutMs);
            while (LineCount(w) < 20 && !limit.hasExpired()) QTest::qWait(5);
            linesWhileOpen = LineCount(w);
        });
        QTest::mouseClick(w.btnWorkerThread, Qt::LeftButton);  // returns once the box is closed
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Ravelin"));
        QCOMPARE(seen.text, QStringLiteral("Thread creation error: Resource temporarily unavailable"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(linesWhileOpen, 20);

        w.BeforeStart = nullptr;
        QTest::mouseClick(w.btnGuardedSuspension, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(LineCount(w), 40, kRunTimeoutMs);
    }

    // An event handler of our own that raises reaches the same box through
    // the application's notify(), and the loop goes on.
    void errorBoxOnFailedEvent() {
        TThrowingReceiver receiver;
        TBoxSeen seen;
        CloseNextBox(seen);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Ravelin"));
        QCOMPARE(seen.text, QStringLiteral("list index out of bounds (7)"));
        QCOMPARE(seen.icon, QMessageBox::Critical);

        FWindow->LogLine(u"after");
        QTRY_COMPARE(MemoLines(*FWindow), QStringList{QStringLiteral("after")});
    }
};

RAVELIN_WIDGET_TEST_MAIN(TfrmRavelinTest)

#include "ufrmRavelin_test.moc"
