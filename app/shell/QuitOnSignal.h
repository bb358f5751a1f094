// TQuitOnSignal: SIGTERM and SIGINT ask the program to quit, as closing its
// window does. A session that ends, a service manager that stops the program,
// `kill` or Ctrl+C in the terminal that started it then end the event loop, and
// the program leaves by its usual way out with exit code 0 (EndProcess), where
// the signals' default action would have killed it without one. This is also
// how a test asks the program to quit where nothing can click its window (a
// headless Wayland compositor has no input to send).
//
// The handler, on whatever thread the signal lands, only writes to an eventfd
// (async-signal-safe); a socket notifier on the main thread reads it and calls
// QCoreApplication::quit(), which closes the windows and ends the loop. A
// signal that comes before the loop runs is served once it runs.
//
// Construct one, on the main thread, after the application object and before
// its loop runs; destroying it puts back the default actions. Raises
// std::system_error when the eventfd cannot be made (out of descriptors).
#pragma once

#include <memory>

class QSocketNotifier;

namespace RavelinApp {

class TQuitOnSignal {
public:
    TQuitOnSignal();
    ~TQuitOnSignal();
    TQuitOnSignal(const TQuitOnSignal&) = delete;
    TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace RavelinApp
