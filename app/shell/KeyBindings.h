// KeyBindings: the key table (present/Keys.h) as Qt shortcuts. A window binds
// an action's keys and builds its tooltip here, so no widget names a key of
// its own. Main thread only (it touches QAction).
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include "present/Keys.h"

class QAction;
class QShortcut;
class QWidget;

namespace RavelinApp {

// The keys of `action` that work in `place`, as shortcuts, in the table's order.
QList<QKeySequence> Shortcuts(uKeys::TAction action, uKeys::TWhere place);

// `description` and the action's keys in `place`: "Saves the history (Ctrl+S)".
QString ToolTip(const char* description, uKeys::TAction action, uKeys::TWhere place);

// Gives `qaction` the keys of `action` in `place` (window-wide) and the
// tooltip of `description` with those keys.
void BindKeys(QAction& qaction, uKeys::TAction action, uKeys::TWhere place, const char* description);

// A shortcut on `window`, wherever its focus is, for the keys of `action` in
// `place`, for a window that has no QAction for it; `window` owns it.
QShortcut& AddShortcut(QWidget& window, uKeys::TAction action, uKeys::TWhere place);

}  // namespace RavelinApp
