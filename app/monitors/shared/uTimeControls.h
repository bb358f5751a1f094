// TTimeControls: the learner's hold on the run clock (threads/uRunClock.h),
// shared by both windows. Pause/resume, step, step into, slower and faster
// act on the program's clock and then announce Changed, so every control and
// the monitors view show the clock as it now is. A step (Step, StepInto)
// announces AboutToStep first, while nothing has moved yet, so a view can
// mark what the step changes against what it showed before it.
//
// Keys, all from the key table (present/Keys.h): the main window has those
// of pause/resume and step (F8, F10) wherever its focus is; the monitors
// window binds its tool bar's actions to its own (Space and F8, "." and F10,
// "[" and "]"). The main window's keys are function keys, which never type
// into the log, and its layout is untouched.
//
// Main thread only. Instance() is made on first use and never destroyed.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class QAction;
class QWidget;

namespace uRunClock {
class TRunClock;
}

namespace uTimeControls {

class TTimeControls : public QObject {
    Q_OBJECT

public:
    static TTimeControls& Instance();

    void TogglePause();
    // Pauses if running (a replay that reached its step asks for this).
    void Pause();
    // Step over: the pause due soonest ends (threads/uSteps.h).
    void Step();
    // Step into: thread `selected` (a record id, 0 for none) makes its next
    // call if it can; with none selected, one that can (threads/uSteps.h).
    // Pauses first. What the learner must be told of it (why the selected
    // thread did not move, which thread the gate chose), or empty.
    QString StepInto(std::uint32_t selected);
    void Slower();
    void Faster();

    bool Paused() const;
    QString SpeedText() const;  // "1x", "2x", "1/2x", ...
    QString StateLine() const;  // "Time: running, speed 1x"
    // For a screen reader: "Time is running at 1x. Space or F8 pauses ...",
    // naming the monitors window's keys from the table.
    QString Description() const;

    // The main window's keys of pause and step (F8, F10) on `window`,
    // wherever its focus is.
    void AddMainWindowKeys(QWidget& window);

signals:
    void AboutToStep();
    void Changed();

private:
    explicit TTimeControls(uRunClock::TRunClock& clock);

    uRunClock::TRunClock& FClock;
};

}  // namespace uTimeControls
