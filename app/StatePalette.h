// StatePalette: one colour for each thread state, the same wherever a state
// is drawn (the timeline's lanes and its legend, the tree's marks), with the
// word the legend gives it. Green runs, blue holds a monitor, orange is
// blocked entering one, red waits in one, purple waits for the main thread to
// take its log line, grey sleeps in a pause. Pure functions; main thread or not.
#pragma once

#include <QColor>

#include "observe/ThreadState.h"

namespace StatePalette {

QColor StateColor(uObservation::TState state);

// The states a lane can show, in the legend's order (ended draws nothing).
inline constexpr uObservation::TState kLegend[] = {
    uObservation::TState::Running,  uObservation::TState::Holding,    uObservation::TState::Entering,
    uObservation::TState::Waiting,  uObservation::TState::Delivering, uObservation::TState::Sleeping,
};

// What the timeline draws besides states.
QColor LogTickColor();   // a log line's tick
QColor WakeColor();      // a wake-up's arrow
QColor FillColor();      // an object's fill

}  // namespace StatePalette
