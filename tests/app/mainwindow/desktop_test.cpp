// The window as a desktop sees it, on Qt's offscreen platform with one screen
// of 1280x1024 device pixels at a scale factor of 2 (tests/app/CMakeLists.txt),
// so a 640x512 work area in logical pixels, smaller than the 584x643 window:
// the icon and desktop entry name the application carries, where the window is
// placed when it does not fit, and the quit signals. Every wait is bounded.
#include <QApplication>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <thread>

#include "app/shell/Application.h"
#include "app/shell/QuitOnSignal.h"
#include "app/shell/WindowPlacement.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "support/WidgetTestMain.h"

using ufrmRavelin::TfrmRavelin;

class TDesktopTest : public QObject {
    Q_OBJECT

private slots:
    // From the resource built into the program, so also when it runs from the
    // build tree: every size the hicolor theme gets.
    void iconAndDesktopEntry() {
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.ravelin.ravelin"));
        const QIcon icon = QApplication::windowIcon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        TfrmRavelin window;
        QCOMPARE(window.windowIcon().cacheKey(), icon.cacheKey());
    }

    void fitInWorkArea_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("placed");  // centred, an odd pixel left over goes above and to the left
        const QSize window(584, 643);
        QTest::newRow("fits: centred") << window << QRect(0, 0, 1280, 1024) << QRect(348, 191, 584, 643);
        QTest::newRow("panel at the top") << window << QRect(0, 32, 1280, 992) << QRect(348, 207, 584, 643);
        QTest::newRow("second screen to the right") << window << QRect(1280, 0, 1024, 768) << QRect(1500, 63, 584, 643);
        QTest::newRow("exactly the work area") << window << QRect(10, 20, 584, 643) << QRect(10, 20, 584, 643);
        QTest::newRow("too tall: 1280x1024 at scale 2") << window << QRect(0, 0, 640, 512) << QRect(28, 0, 584, 512);
        QTest::newRow("too wide") << window << QRect(0, 0, 500, 900) << QRect(0, 129, 500, 643);
        QTest::newRow("too wide and too tall, offset") << window << QRect(100, 50, 400, 300) << QRect(100, 50, 400, 300);
    }

    void fitInWorkArea() {
        QFETCH(QSize, wanted);
        QFETCH(QRect, workArea);
        QFETCH(QRect, placed);
        QCOMPARE(RavelinApp::FitInWorkArea(wanted, workArea), placed);
    }

    // The window at scale 2 on the small screen: cut to the work area's height,
    // wholly inside it, twice as large in device pixels, the memo above the
    // band and the buttons still 7 pixels above the bottom edge.
    void smallScreenAtScaleTwo() {
        TfrmRavelin window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatio(), 2.0);
        const QRect work = window.screen()->availableGeometry();
        QCOMPARE(work, QRect(0, 0, 640, 512));
        QCOMPARE(window.geometry(), QRect(28, 0, 584, 512));
        QCOMPARE(window.memoLog->geometry(), QRect(0, 0, 584, 512 - 44));
        QCOMPARE(window.btnGuardedSuspension->geometry(), QRect(8, 512 - 39, 141, 32));
        QCOMPARE(window.btnWorkerThread->geometry(), QRect(156, 512 - 39, 141, 32));
        const QPixmap picture = window.grab();
        QCOMPARE(picture.size(), QSize(2 * 584, 2 * 512));  // device pixels: drawn at twice the size, not scaled up
        QCOMPARE(picture.devicePixelRatio(), 2.0);
    }

    // A quit signal ends the event loop as a close does, with exit code 0, on
    // whatever thread it lands and even when it comes before the loop runs;
    // once the guard is gone the default action is back.
    void quitSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("when");
        QTest::newRow("SIGTERM before the loop runs") << SIGTERM << "before";
        QTest::newRow("SIGTERM in the loop") << SIGTERM << "loop";
        QTest::newRow("SIGTERM from another thread") << SIGTERM << "thread";
        QTest::newRow("SIGINT in the loop") << SIGINT << "loop";
        QTest::newRow("SIGINT from another thread") << SIGINT << "thread";
    }

    void quitSignal() {
        QFETCH(int, signal);
        QFETCH(QString, when);
        {
            RavelinApp::TQuitOnSignal guard;
            TfrmRavelin window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            std::thread sender;
            if (when == "before") {
                std::raise(signal);
            } else if (when == "loop") {
                QTimer::singleShot(0, [signal] { std::raise(signal); });
            } else {
                QTimer::singleShot(0, [&sender, signal] { sender = std::thread([signal] { std::raise(signal); }); });
            }
            // Only turns a lost signal into a failure.
            QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
            const int code = QCoreApplication::exec();
            if (sender.joinable()) sender.join();
            QCOMPARE(code, 0);
            QVERIFY(!window.isVisible());  // closed on the way out
        }
        struct sigaction now {};
        QCOMPARE(sigaction(signal, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

RAVELIN_WIDGET_TEST_MAIN(TDesktopTest)

#include "desktop_test.moc"
