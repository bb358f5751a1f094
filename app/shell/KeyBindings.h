// KeyBindings: the key table (present/Keys.h) as Qt shortcuts. A window binds
// an action's keys and builds its tooltip here, so no widget names a key of
// its own. Main thread only (it touches QAction).
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include "present/Keys.h"

class QAction;

namespace RavelinApp {

// The keys of `action` that work in `place`, as shortcuts, in the table's order.
QList<QKeySequence> Shortcuts(uKeys::TAction action, uKeys::TWhere place);

// `description` and the action's keys in `place`: "Saves the history (Ctrl+S)".
QString ToolTip(const char* description, uKeys::TAction action, uKeys::TWhere place);

// Gives `qaction` the keys of `action` in `place` (window-wide) and the
// tooltip of `description` with those keys.
void BindKeys(QAction& qaction, uKeys::TAction action, uKeys::TWhere place, const char* description);

}  // namespace RavelinApp
