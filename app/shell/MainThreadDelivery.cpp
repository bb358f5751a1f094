#include "app/shell/MainThreadDelivery.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>

#include "app/shell/EventHandOver.h"
#include "platform/Assert.h"
#include "platform/Synchronize.h"

namespace RavelinApp {

namespace {

// How long one serve may run calls before it lets the loop go on. A pass of
// the loop also scrolls the log and lays out and repaints the lines that came
// into view, a few milliseconds under a flood, so input, timers and painting
// wait about this long plus one repaint at most. Measured with 500 runs at
// once on two busy cores: with 8 ms a 10 ms timer ran 40 to 120 ms late, with
// 4 ms mostly 15 to 55 ms at the same throughput; 2 ms was no better and slower.
constexpr auto kServeBudget = std::chrono::milliseconds(4);

// A wake-up event is posted and its handler has not yet begun. At most one is
// outstanding, however many calls are queued meanwhile.
std::atomic<bool> gWakePosted{false};

void Wake();

// Serves pending calls within the budget; when some are left, wakes the loop
// again for the next pass.
void Serve() {
    Platform::CheckSynchronize(kServeBudget);
    if (Platform::PendingSynchronizeCount() != 0) Wake();
}

// Lives on the main thread; serves pending calls when a wake-up event reaches it.
class TDeliveryTarget final : public QObject {
public:
    static QEvent::Type WakeType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    bool event(QEvent* e) override {
        TakeOverEvent(e);
        if (e->type() != WakeType()) return QObject::event(e);
        // Cleared before the queue is read: a call queued from here on either
        // is seen by this serve or posts a wake-up of its own.
        gWakePosted.store(false);
        Serve();
        return true;
    }
};

// Set once on the main thread before the hook is registered, read by any
// thread afterwards; the object is never freed (see the header).
std::atomic<TDeliveryTarget*> gTarget{nullptr};

// Called by the platform layer after every enqueue, from any thread, and by
// Serve on the main thread.
void Wake() {
    TDeliveryTarget* target = gTarget.load(std::memory_order_acquire);
    if (target == nullptr || gWakePosted.exchange(true)) return;
    auto* wake = new QEvent(TDeliveryTarget::WakeType());
    HandOverEvent(wake);
    QCoreApplication::postEvent(target, wake);
}

}  // namespace

void InstallMainThreadDelivery() {
    Platform::Assert(Platform::IsMainThread() && QCoreApplication::instance() != nullptr, u"Assertion failure");
    if (gTarget.load(std::memory_order_relaxed) == nullptr) {
        TDeliveryTarget::WakeType();  // registered here rather than by the first sender
        auto* target = new TDeliveryTarget;  // intentionally never freed: late senders may still post to it
        // Serve on the way to idle as well: a line queued while the loop was busy
        // is appended before the loop sleeps, whatever happened to its wake-up.
        QObject::connect(QAbstractEventDispatcher::instance(QThread::currentThread()),
                         &QAbstractEventDispatcher::aboutToBlock, target, &Serve);
        gTarget.store(target, std::memory_order_release);
    }
    Platform::SetWakeMainThread(&Wake);
    // Calls queued before the hook existed have announced themselves to nobody.
    if (Platform::PendingSynchronizeCount() != 0) Wake();
}

}  // namespace RavelinApp
