// TQueuedCalls: calls posted from any thread, run on the thread this object
// lives on (the one that made it), one at a time, in the order posted.
//
// Each call travels as an event of its own, made by the poster and handed
// whole to this object's thread: the poster never touches it again. (A
// queued QMetaObject::invokeMethod shares its call with the poster, which may
// drop the last reference after the call has run, through atomics the thread
// sanitizer cannot see in Qt.) Calls still queued when this object is
// destroyed are dropped unrun, with it.
//
// Post may be called from any thread while the object exists; keeping it
// alive until no thread can post any more is the caller's part. Post raises
// std::bad_alloc; a call that raises is the caller's to guard.
#pragma once

#include <QObject>

#include <functional>

namespace RavelinApp {

class TQueuedCalls final : public QObject {
public:
    explicit TQueuedCalls(QObject* parent = nullptr);

    void Post(std::function<void()> call);

protected:
    bool event(QEvent* e) override;
};

}  // namespace RavelinApp
