#include "app/VeskAppDelegate.h"
#include "platform/Application.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesk"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));

    VeskAppDelegate delegate;
    Application::setDelegate(&delegate);
    return Application::run();
}
