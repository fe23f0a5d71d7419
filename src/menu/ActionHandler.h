#pragma once

#include "capture/CaptureHandler.h"
#include "open/OpenHandler.h"

#include <QObject>

class MenuItem;

// The target of the menu's commands and the worker of a shortcut's capture. The
// menu keeps one for the whole run; each shortcut capture makes its own. Commands
// are invokable so menu items can send them with themselves as the sender. The
// work is done by the capture and the opening workers it holds.
class ActionHandler : public QObject {
    Q_OBJECT
public:
    explicit ActionHandler(QObject *parent = nullptr);

    // A capture of what is in front. A null sender is a capture by the global shortcut.
    Q_INVOKABLE void add(MenuItem *sender);

    // Opening and the menu's other commands.
    Q_INVOKABLE void open(MenuItem *sender);
    Q_INVOKABLE void deleteItem(MenuItem *sender);
    Q_INVOKABLE void setDeletingAutom(MenuItem *sender);
    Q_INVOKABLE void showPrefWindow(MenuItem *sender);
    // "Quit": ends the program through the termination sequence, which saves the list.
    Q_INVOKABLE void quit(MenuItem *sender);

    // Start at login through the desktop's autostart entries.
    // False when the entry could not be written.
    bool addAppAsLoginItem();
    void deleteAppFromLoginItem();

    CaptureHandler capture;
    OpenHandler opening;
};
