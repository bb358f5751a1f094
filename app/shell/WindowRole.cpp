#include "app/shell/WindowRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QList>
#include <QWidget>

namespace RavelinApp {

namespace {

// The class names given to UseWindowRole. Main thread only.
QList<QByteArray>& WindowClasses() {
    static QList<QByteArray> names;
    return names;
}

// Qt asks each factory with the class names of the object's meta-object
// chain, most derived first. Our classes' names are in that chain only while
// the widget is whole: once ~QWidget runs, the object is a bare QWidget again,
// and Qt's own factory, which will not describe a widget it is destroying,
// answers for it. So nothing here hands Qt's cache an interface for a widget
// that is going away.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (!WindowClasses().contains(className.toLatin1())) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);  // Qt's cache owns it
}

}  // namespace

void UseWindowRole(const QMetaObject& windowClass) {
    static const bool installed = [] {
        QAccessible::installFactory(WindowFactory);
        return true;
    }();
    (void)installed;
    const QByteArray name(windowClass.className());
    if (!WindowClasses().contains(name)) WindowClasses().append(name);
}

}  // namespace RavelinApp
