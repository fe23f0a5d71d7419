#pragma once

#include "platform/ScriptHost.h"
#include "store/Bookmark.h"

class ArrayHandler;
class MenuItem;
class QObject;

// Opening a bookmark from its menu row, with its after-launch step, and the
// menu's other commands. Each takes the chosen row as its sender.
class OpenHandler {
public:
    // Runs the opening script of the row's Bookmark; a failure offers to delete it.
    // Then the Bookmark is removed (Alt held, "entrydeleting" on, or chosen in the
    // alert) or its use is counted.
    void open(MenuItem *sender);
    void deleteItem(MenuItem *sender);
    // The row's tag is the setting's value when the menu was built: choosing flips it.
    void setDeletingAutom(MenuItem *sender);
    // Brings the preferences window to the front on the view it showed last.
    void showPrefWindow(QObject *sender);
    // Ends the program through the termination sequence, which saves the list.
    void quit();

    // The opening run's error; cleared before each opening and after its alert.
    ScriptError errorInfo;
    ArrayHandler *entries = nullptr;
    // The Bookmark being opened, as it was found.
    Bookmark openEntry;
};
