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
    theMenuHandler->initIcon();
    theMenuHandler->initAddItem();
    // The first use of the shared list, here, loads the data file.
    theMenuHandler->bookmarkItems();
    theMenuHandler->initDeleteAutomItem();
    theMenuHandler->initPrefItem();
    theMenuHandler->initQuitItem();

    reloadAuto = new QTimer(this);
    reloadAuto->setInterval(reloadIntervalMs);
    connect(reloadAuto, &QTimer::timeout, this, &VeskAppDelegate::reloadBookmarks);
    reloadAuto->start();
}

void VeskAppDelegate::reloadBookmarks() {
    if (!theMenuHandler)
        return;
    theMenuHandler->deleteItems();
    theMenuHandler->bookmarkItems();
    theMenuHandler->initDeleteAutomItem();
    theMenuHandler->initPrefItem();
    theMenuHandler->initQuitItem();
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
