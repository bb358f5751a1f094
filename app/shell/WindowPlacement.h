// FitInWorkArea: where a top-level window goes when it is first shown.
//
// The window keeps the size it asks for when that fits the screen's work area
// (the screen less its panels and docks) and is centred in it. Where it does
// not fit, each side that is too long is cut to the work area's, so the window
// lies wholly inside the work area and none of it is off-screen. Both sizes are
// in logical pixels, which Qt maps to the screen's device pixels: at a scale
// factor of 2 a 584x643 window is 1168x1286 device pixels, and a 1280x1024
// screen is a 640x512 work area. The frame the window system draws around the
// client area is not counted (it is unknown until the window is shown).
//
// Pure: no window system call; any thread.
#pragma once

#include <QRect>
#include <QSize>

namespace RavelinApp {

QRect FitInWorkArea(const QSize& wanted, const QRect& workArea);

}  // namespace RavelinApp
