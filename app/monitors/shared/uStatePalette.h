// StatePalette: the legend's colours (present/Legend.h) as Qt colours, for
// the views that draw them: the timeline's lanes, marks and legend, and the
// code view's markers and legend. Pure functions; main thread or not.
#pragma once

#include <QColor>

#include "present/Legend.h"

namespace uStatePalette {

QColor ToColor(uLegend::TRgb rgb);
QColor StateColor(uObservation::TState state);

// What the timeline draws besides states.
QColor LogTickColor();   // a log line's tick
QColor WakeColor();      // a wake-up's arrow
QColor FillColor();      // an object's fill
QColor MomentColor();    // the cursor on a past moment

}  // namespace uStatePalette
