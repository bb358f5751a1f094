// What a screen reader is told a top-level window of ours is.
//
// Qt's accessibility gives a widget of a class it does not know the role of a
// client area, even when the widget is a top-level window; over AT-SPI such a
// window reads as a "filler", a container with no meaning of its own, like any
// inner panel. A screen reader then has no window to announce when the focus
// comes into it, nor a frame to say "where am I" from. UseWindowRole(C) makes
// every top-level widget of class C (or derived from it) report the window
// role, a "frame" over AT-SPI, as a QMainWindow does. Nothing on the screen
// changes, and a widget of C that is not a window keeps Qt's own description.
//
// Call it on the main thread once the QApplication exists, and before the
// first widget of C is asked for its accessible interface (Qt caches it, e.g.
// once the window is shown); a window's constructor is the place. Qt asks the
// factory installed last first, and the application installs Qt's own when
// it is constructed. Calling it again for the same class does nothing. It
// raises nothing.
#pragma once

#include <QMetaObject>

namespace RavelinApp {

void UseWindowRole(const QMetaObject& windowClass);

}  // namespace RavelinApp
