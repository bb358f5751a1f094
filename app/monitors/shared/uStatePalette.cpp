/*
 * Turns the legend's colours into QColor, all through ToColor, so the views draw with the one
 * legend; no alpha is passed, so each colour is opaque.
 */
#include "app/monitors/shared/uStatePalette.h"

namespace uStatePalette {

QColor ToColor(uLegend::TRgb rgb) { return QColor(rgb.R, rgb.G, rgb.B); }
QColor StateColor(uObservation::TState state) { return ToColor(uLegend::StateColour(state)); }
QColor LogTickColor() { return ToColor(uLegend::MarkColour(uLegend::TMark::Tick)); }
QColor WakeColor() { return ToColor(uLegend::MarkColour(uLegend::TMark::Arrow)); }
QColor FillColor() { return ToColor(uLegend::MarkColour(uLegend::TMark::Line)); }
QColor MomentColor() { return ToColor(uLegend::MomentColour()); }

}  // namespace uStatePalette
