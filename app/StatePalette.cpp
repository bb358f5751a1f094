/*
 * Maps a thread state, or one of three other drawn things, to a fixed colour, with no stored state
 * behind it.
 */
#include "app/StatePalette.h"

namespace StatePalette {

QColor StateColor(uObservation::TState state) {
    using uObservation::TState;
    switch (state) {
        case TState::Running: return QColor(0x43, 0xa0, 0x47);     // green
        case TState::Holding: return QColor(0x1e, 0x6f, 0xd9);     // blue
        case TState::Entering: return QColor(0xf5, 0x8c, 0x00);    // orange
        case TState::Waiting: return QColor(0xd3, 0x2f, 0x2f);     // red
        case TState::Delivering: return QColor(0x8e, 0x44, 0xad);  // purple
        case TState::Sleeping: return QColor(0xc5, 0xcc, 0xd3);    // light grey
        case TState::Ended: break;
    }
    // Ended comes here by its break, as would a value outside the enumeration; without a default
    // label, a compiler can warn of a state left out.
    return QColor(0x60, 0x60, 0x60);
}

QColor LogTickColor() { return QColor(0x21, 0x21, 0x21); }
QColor WakeColor() { return QColor(0x11, 0x11, 0x11); }
QColor FillColor() { return QColor(0x00, 0x83, 0x8f); }

}  // namespace StatePalette
