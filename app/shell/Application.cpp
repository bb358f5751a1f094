#include "app/shell/Application.h"

#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include "app/shell/MainThreadDelivery.h"
#include "platform/Exceptions.h"

namespace RavelinApp {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The display name is left unset, so it is the application's name: set,
    // Qt would append it to the title of every window not already ending with
    // it ("Ravelin — Monitors — Ravelin").
    setApplicationName(QStringLiteral("Ravelin"));
    setDesktopFileName(QString::fromLatin1(kApplicationId));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kApplicationId)),
                     QSize(size, size));
    setWindowIcon(icon);  // every window's, unless it sets its own
    InstallMainThreadDelivery();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

QString ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Platform::Exception& e) {
        return QString::fromStdU16String(e.Message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void TApplication::HandleException(const std::exception_ptr& error) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), ExceptionMessage(error),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void EndProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace RavelinApp
