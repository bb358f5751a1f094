// The bridge between the platform layer's main-thread calls (Synchronize) and
// Qt's event loop on the main thread.
//
// InstallMainThreadDelivery() registers a wake-up hook with the platform
// layer. The hook may be called from any thread: it posts an empty event to an object that lives on
// the main thread, unless one is posted and not yet handled, and handling that
// event serves pending calls (Platform::CheckSynchronize). The main thread
// also serves whenever its event dispatcher is about to go idle, so nothing
// waits for a wake-up that was merged or raced with the loop going to sleep.
//
// Each serve is bounded: it runs calls, oldest first, for at most a few
// milliseconds (kServeBudget in the source), and when some are left it posts
// the next wake-up itself. So under a flood of calls the loop still gets
// round to input, timers and painting between serves, and the calls keep
// their order.
//
// The pending calls themselves stay in the platform layer's own list: the
// posted event carries nothing. So a thread blocked in Synchronize never
// depends on an object that Qt frees (its event queue, a queued call), and the
// process can end while such threads still wait.
//
// Call InstallMainThreadDelivery() on the main thread once the QApplication
// exists (calling it again does no harm). The object the events go to is never destroyed while the
// process runs: the program ends with std::_Exit, and a thread may be posting
// a wake-up at that very moment.
#pragma once

namespace RavelinApp {

void InstallMainThreadDelivery();

}  // namespace RavelinApp
