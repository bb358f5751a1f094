// TApplication: the program's QApplication. It names the application
// ("Ravelin", also the title of its error boxes), gives it its icon (from the
// resource app/CMakeLists.txt builds in, so also when run from the build tree)
// and its desktop entry's name, kApplicationId, by which docks and Wayland
// compositors match its window to the entry; connects the platform
// layer's main-thread calls to Qt's event loop (MainThreadDelivery.h), and
// stands in for the message loop's default exception handler.
//
// Errors: Qt lets no exception pass through its own code, so whatever handles
// an event or a click catches what it raises and hands it to HandleException,
// which shows the standard error box (the message, a stop icon, an OK button)
// and returns once the user has closed it; the loop then goes on, and log lines
// keep arriving while the box is open. Slots catch for themselves (see
// Guarded()): an exception must not unwind through Qt's signal machinery.
// notify() catches what an event handler of ours raises directly.
//
// EndProcess() is the program's way out (see its comment).
#pragma once

#include <QApplication>

#include <exception>

namespace RavelinApp {

// The program's reverse-DNS id: the name of its desktop entry, metainfo and
// icon (desktop/), and its Wayland app id.
inline constexpr char kApplicationId[] = "io.github.ravelin.ravelin";

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error box for `error` (modal; main thread only).
    static void HandleException(const std::exception_ptr& error);

    // Wraps a slot so that what it raises goes to HandleException and never into Qt.
    template <class F>
    static auto Guarded(F f) {
        return [f = std::move(f)] {
            try {
                f();
            } catch (...) {
                HandleException(std::current_exception());
            }
        };
    }
};

// The text the error box shows for `error`: the system's message for our own
// exceptions, what() for other standard ones.
QString ExceptionMessage(const std::exception_ptr& error);

// Ends the process with `exitCode` (the event loop's: 0 after a close or a
// quit signal) once the window is gone: flushes the standard streams and
// leaves without running static destructors or joining anything. Scenario
// threads may still be parked in a monitor's untimed waits, blocked entering
// one, held in a pause, or waiting for their line to be appended; no thread
// is asked to stop, and none may hold the exit open or meet a destroyed object.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace RavelinApp
