#include "app/shell/QueuedCalls.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

#include "app/shell/EventHandOver.h"

namespace RavelinApp {

namespace {

QEvent::Type CallType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class TCallEvent final : public QEvent {
public:
    explicit TCallEvent(std::function<void()> call) : QEvent(CallType()), FCall(std::move(call)) {}
    // Freed on the receiving thread, run or not (Qt drops queued events with
    // their receiver): taken over first, as the call's state is the poster's.
    ~TCallEvent() override { TakeOverEvent(this); }

    void Run() { FCall(); }

private:
    std::function<void()> FCall;
};

}  // namespace

TQueuedCalls::TQueuedCalls(QObject* parent) : QObject(parent) { CallType(); }

void TQueuedCalls::Post(std::function<void()> call) {
    auto* e = new TCallEvent(std::move(call));
    HandOverEvent(e);
    QCoreApplication::postEvent(this, e);
}

bool TQueuedCalls::event(QEvent* e) {
    TakeOverEvent(e);  // before the event is read at all
    if (e->type() != CallType()) return QObject::event(e);
    static_cast<TCallEvent*>(e)->Run();
    return true;
}

}  // namespace RavelinApp
