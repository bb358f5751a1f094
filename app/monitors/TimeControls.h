// TTimeControls: the learner's hold on the run clock (threads/uRunClock.h),
// shared by both windows. Pause/resume, step, slower and faster act on the
// program's clock and then announce Changed, so every control and the
// monitors view show the clock as it now is.
//
// Keys: the main window has F8 (pause/resume) and F10 (step) wherever its
// focus is; the monitors window has its tool bar's actions (Actions()), with
// Space and F8, "." and F10, "[" and "]". Function keys never type into the
// log, and the main window's layout is untouched.
//
// Main thread only. Instance() is made on first use and never destroyed.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QWidget;

namespace uRunClock {
class TRunClock;
}

namespace RavelinApp {

class TTimeControls : public QObject {
    Q_OBJECT

public:
    static TTimeControls& Instance();

    void TogglePause();
    void Step();
    void Slower();
    void Faster();

    bool Paused() const;
    QString SpeedText() const;  // "1x", "2x", "1/2x", ...
    QString StateLine() const;  // "Time: running, speed 1x"
    // For a screen reader: "Time is running at 1x. Space pauses ..."
    QString Description() const;

    // F8 and F10 on `window`, wherever its focus is.
    void AddMainWindowKeys(QWidget& window);

signals:
    void Changed();

private:
    explicit TTimeControls(uRunClock::TRunClock& clock);

    uRunClock::TRunClock& FClock;
};

}  // namespace RavelinApp
