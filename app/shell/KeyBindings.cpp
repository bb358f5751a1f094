/*
 * Turns entries of the key table into Qt shortcuts and tooltips. Shortcuts does the key conversion
 * for both BindKeys, which sets up an existing QAction, and AddShortcut, which makes a QShortcut.
 */
#include "app/shell/KeyBindings.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

namespace RavelinApp {

QList<QKeySequence> Shortcuts(uKeys::TAction action, uKeys::TWhere place) {
    QList<QKeySequence> keys;
    // Portable text reads `Ctrl+S` the same in every locale; no keys in `place` gives an empty
    // list.
    for (const std::string& key : uKeys::KeysOf(action, place))
        keys << QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    return keys;
}

QString ToolTip(const char* description, uKeys::TAction action, uKeys::TWhere place) {
    return QString::fromStdString(uKeys::ToolTip(description, action, place));
}

void BindKeys(QAction& qaction, uKeys::TAction action, uKeys::TWhere place, const char* description) {
    qaction.setShortcuts(Shortcuts(action, place));
    qaction.setShortcutContext(Qt::WindowShortcut);
    qaction.setToolTip(RavelinApp::ToolTip(description, action, place));
}

// The new shortcut triggers nothing until the caller connects its signal.
QShortcut& AddShortcut(QWidget& window, uKeys::TAction action, uKeys::TWhere place) {
    auto* shortcut = new QShortcut(&window);  // Qt::WindowShortcut by default
    shortcut->setKeys(Shortcuts(action, place));
    return *shortcut;
}

}  // namespace RavelinApp
