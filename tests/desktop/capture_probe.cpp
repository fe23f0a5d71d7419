// Helper for the desktop tests of the captures.
//
//   vesk_capture_probe app
//       runs Vesk as bin/vesk does (tray menu, global shortcuts), plus one
//       test-only window into it: when the file $XDG_RUNTIME_DIR/vesk-probe-menu
//       appears, it is removed and the titles of the tray menu's items go to
//       standard output as one line, "menu: " and the titles joined by tabs

#include "app/VeskAppDelegate.h"
#include "menu/MenuHandler.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "app") == 0) {
        // Its windows are told apart from others by WM_CLASS, as bin/vesk's are.
        setenv("RESOURCE_NAME", "vesk", 1);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Vesk"));
        QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
        QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));
        VeskAppDelegate delegate;
        Application::setDelegate(&delegate);

        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        const QString menuTrigger = runtime.filePath(QStringLiteral("vesk-probe-menu"));
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFile::remove(menuTrigger)) {
                QStringList titles;
                if (MenuHandler *handler = VeskAppDelegate::menuHandlerForTesting()) {
                    for (int i = 0; i < handler->menu->numberOfItems(); ++i)
                        titles << handler->menu->itemAt(i)->title();
                }
                std::printf("menu: %s\n", titles.join(QLatin1Char('\t')).toUtf8().constData());
                std::fflush(stdout);
            }
        });
        poll.start();
        return Application::run();
    }
    std::fprintf(stderr, "usage: %s app\n", argv[0]);
    return 2;
}
