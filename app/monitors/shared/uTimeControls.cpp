#include "app/monitors/shared/uTimeControls.h"

#include <QShortcut>
#include <QWidget>

#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "present/StepWords.h"
#include "present/Words.h"
#include "threads/uRunClock.h"
#include "threads/uSteps.h"

namespace uTimeControls {

TTimeControls& TTimeControls::Instance() {
    static auto* controls = new TTimeControls(uRunClock::TRunClock::Process());
    return *controls;
}

TTimeControls::TTimeControls(uRunClock::TRunClock& clock) : FClock(clock) {}

void TTimeControls::TogglePause() {
    FClock.TogglePause();
    emit Changed();
}

void TTimeControls::Pause() {
    FClock.Pause();
    emit Changed();
}

void TTimeControls::Step() {
    emit AboutToStep();
    // The process's clock steps over (its threads held at their calls go on
    // to their next pauses too); a clock of its own just ends its soonest hold.
    if (&FClock == &uRunClock::TRunClock::Process())
        uSteps::StepOver();
    else
        FClock.Step();
    emit Changed();
}

QString TTimeControls::StepInto(std::uint32_t selected) {
    emit AboutToStep();
    QString told;
    if (&FClock == &uRunClock::TRunClock::Process())
        told = QString::fromStdU16String(uStepWords::StepIntoWords(uSteps::StepInto(selected)));
    else
        FClock.Step();  // a clock of its own has no gate: its soonest hold ends
    emit Changed();
    return told;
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
    // The monitors window's keys, as its tool bar (which this describes) has them.
    const auto said = [](auto... actions) {
        return QString::fromStdString(uKeys::SpokenKeys(actions..., uKeys::TWhere::MonitorsWindow));
    };
    using uKeys::TAction;
    return QStringLiteral("Time is %1 at %2. %3 pauses and resumes, %4 steps to the next pause, %5 steps one "
                          "call, %6 halve and double the speed.")
        .arg(Paused() ? QStringLiteral("paused") : QStringLiteral("running"), SpeedText(), said(TAction::Pause),
             said(TAction::Step), said(TAction::StepCall), said(TAction::Slower, TAction::Faster));
}

void TTimeControls::AddMainWindowKeys(QWidget& window) {
    using uKeys::TAction, uKeys::TWhere;
    connect(&RavelinApp::AddShortcut(window, TAction::Pause, TWhere::MainWindow), &QShortcut::activated, &window,
            RavelinApp::TApplication::Guarded([this] { TogglePause(); }));
    connect(&RavelinApp::AddShortcut(window, TAction::Step, TWhere::MainWindow), &QShortcut::activated, &window,
            RavelinApp::TApplication::Guarded([this] { Step(); }));
}

}  // namespace uTimeControls
