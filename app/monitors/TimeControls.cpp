/*
 * Passes each command to the run clock and then emits Changed; the queries read the clock afresh,
 * so no copy of its state can go stale.
 */
#include "app/monitors/TimeControls.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "app/shell/Application.h"
#include "present/Words.h"
#include "threads/uRunClock.h"

namespace RavelinApp {

TTimeControls& TTimeControls::Instance() {
    static auto* controls = new TTimeControls(uRunClock::TRunClock::Process());
    return *controls;
}

TTimeControls::TTimeControls(uRunClock::TRunClock& clock) : FClock(clock) {}

void TTimeControls::TogglePause() {
    // The clock changes first, so a receiver that reads Paused or StateLine during the signal gets
    // the new state.
    FClock.TogglePause();
    emit Changed();
}

void TTimeControls::Step() {
    FClock.Step();
    emit Changed();
}

void TTimeControls::Slower() {
    FClock.Slower();
    emit Changed();
}

void TTimeControls::Faster() {
    FClock.Faster();
    emit Changed();
}

bool TTimeControls::Paused() const { return FClock.Paused(); }

QString TTimeControls::SpeedText() const {
    return QString::fromStdU16String(uWords::SpeedText(FClock.SpeedExponent()));
}

QString TTimeControls::StateLine() const {
    return QString::fromStdU16String(uWords::ClockLine(FClock.Paused(), FClock.SpeedExponent()));
}

QString TTimeControls::Description() const {
    // The two-argument arg fills both places in one pass: paused at 1x gives "Time is paused at
    // 1x."
    return QStringLiteral("Time is %1 at %2. Space or F8 pauses and resumes, period or F10 steps to the next pause, "
                          "left and right bracket halve and double the speed.")
        .arg(Paused() ? QStringLiteral("paused") : QStringLiteral("running"), SpeedText());
}

// The shortcuts belong to the window and are deleted with it. Call this once per window: a second
// F8 shortcut there would make the key ambiguous, and Qt then emits activatedAmbiguously instead
// of activated.
void TTimeControls::AddMainWindowKeys(QWidget& window) {
    auto* pause = new QShortcut(QKeySequence(Qt::Key_F8), &window);
    connect(pause, &QShortcut::activated, &window, TApplication::Guarded([this] { TogglePause(); }));
    auto* step = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    connect(step, &QShortcut::activated, &window, TApplication::Guarded([this] { Step(); }));
}

}  // namespace RavelinApp
