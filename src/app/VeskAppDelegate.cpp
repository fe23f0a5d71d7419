#include "app/VeskAppDelegate.h"

#include "menu/MenuHandler.h"
#include "platform/Application.h"
#include "store/ArrayHandler.h"

#include <QTimer>

#include <cstdio>

namespace {
MenuHandler *theMenuHandler = nullptr;
}

VeskAppDelegate::VeskAppDelegate(QObject *parent) : ApplicationDelegate(parent) {}

VeskAppDelegate *VeskAppDelegate::shared() {
    return qobject_cast<VeskAppDelegate *>(Application::delegate());
}

void VeskAppDelegate::applicationDidFinishLaunching() {
    theMenuHandler = new MenuHandler;
    // Its bookmark section is the first use of the shared list, which loads the data file.
    theMenuHandler->buildAtLaunch();

    reloadAuto = new QTimer(this);
    reloadAuto->setInterval(reloadIntervalMs);
    connect(reloadAuto, &QTimer::timeout, this, &VeskAppDelegate::reloadBookmarks);
    reloadAuto->start();
}

void VeskAppDelegate::reloadBookmarks() {
    if (theMenuHandler)
        theMenuHandler->rebuild();
}

void VeskAppDelegate::startAnimation() {
    if (theMenuHandler)
        theMenuHandler->initChange();
}

void VeskAppDelegate::applicationWillTerminate() {
    ArrayHandler::sharedArrayHandler().save();
    std::fprintf(stderr, "Goodbye!\n");
    std::fflush(stderr);
}

MenuHandler *VeskAppDelegate::menuHandlerForTesting() {
    return theMenuHandler;
}

void VeskAppDelegate::resetForTesting() {
    delete theMenuHandler;
    theMenuHandler = nullptr;
}
