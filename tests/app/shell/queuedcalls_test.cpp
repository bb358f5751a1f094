// TQueuedCalls (app/shell/QueuedCalls.h): calls posted from another thread run
// on the receiver's thread, every one, in the order posted, also when the
// receiver runs each call before the poster goes on (the hand-over the thread
// sanitizer checks); calls still queued when the receiver goes are dropped
// unrun and freed.
#include <QThread>
#include <QtTest>

#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "app/shell/QueuedCalls.h"
#include "support/WidgetTestMain.h"

using RavelinApp::TQueuedCalls;

class TQueuedCallsTest : public QObject {
    Q_OBJECT

private slots:
    void callsFromAnotherThreadRunHereInOrder() {
        TQueuedCalls calls;
        std::vector<int> ran;  // the main thread's alone
        bool allHere = true;
        constexpr int kCalls = 2000;
        std::thread poster([&] {
            for (int i = 0; i < kCalls; ++i)
                calls.Post([&, i] {
                    allHere = allHere && QThread::currentThread() == thread();
                    ran.push_back(i);
                });
        });
        QVERIFY(QTest::qWaitFor([&] { return ran.size() == kCalls; }, 30000));
        poster.join();
        QVERIFY(allHere);
        for (int i = 0; i < kCalls; ++i) QCOMPARE(ran[static_cast<std::size_t>(i)], i);
    }

    // The poster goes on only once its call has run here, so the receiver is
    // done with each call before the poster does anything more.
    void eachCallRunsBeforeThePosterGoesOn() {
        TQueuedCalls calls;
        std::binary_semaphore ranOne{0};
        int ran = 0;
        constexpr int kCalls = 200;
        std::thread poster([&] {
            for (int i = 0; i < kCalls; ++i) {
                auto payload = std::make_shared<std::vector<int>>(64, i);
                calls.Post([&, payload] {
                    ran += payload->front() == ran ? 1 : 1000;
                    ranOne.release();
                });
                ranOne.acquire();
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return ran >= kCalls; }, 30000));
        poster.join();
        QCOMPARE(ran, kCalls);
    }

    void callsQueuedWhenTheReceiverGoesAreDroppedAndFreed() {
        auto payload = std::make_shared<int>(0);
        bool ran = false;
        {
            TQueuedCalls calls;
            std::thread poster([&] {
                for (int i = 0; i < 10; ++i) calls.Post([&ran, payload] { ran = true; });
            });
            poster.join();
            QCOMPARE(payload.use_count(), 11L);
        }
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QCOMPARE(payload.use_count(), 1L);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TQueuedCallsTest test;
    RavelinTest::ExitWidgetTests(test, argc, argv);
}

#include "queuedcalls_test.moc"
