// An event made on one thread and handled (or freed) on another is handed
// over under the lock of Qt's posted-event queue. Qt is not built for the
// thread sanitizer, which therefore cannot see that lock: the poster calls
// HandOverEvent just before posting, and the receiving thread calls
// TakeOverEvent before it reads or frees the event. Both do nothing in other
// builds. The poster must not touch the event after posting it.
#pragma once

#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace RavelinApp {

#if defined(__SANITIZE_THREAD__)
inline void HandOverEvent(QEvent* e) { __tsan_release(e); }
inline void TakeOverEvent(QEvent* e) { __tsan_acquire(e); }
#else
inline void HandOverEvent(QEvent*) {}
inline void TakeOverEvent(QEvent*) {}
#endif

}  // namespace RavelinApp
