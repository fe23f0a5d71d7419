#pragma once

#include "platform/ScriptHost.h"
#include "store/Bookmark.h"
#include "text/StringHandler.h"

#include <QList>
#include <QObject>
#include <QString>

class ArrayHandler;
class MenuItem;
class Preferences;
class QSettings;

// The worker behind the menu's commands, the captures and opening. The menu
// keeps one for the whole run; each shortcut capture makes its own. Commands
// are invokable so menu items can send them with themselves as the sender.
//
// Its operations are defined in the folder of the subsystem each belongs to:
// creation and the menu commands in open/.
class ActionHandler : public QObject {
    Q_OBJECT
public:
    // init: takes the shared settings store; every other field starts empty.
    explicit ActionHandler(QObject *parent = nullptr);
    // dealloc: the list, the settings store and the preferences are shared, not owned.
    ~ActionHandler() override;

    // "Quit": ends the program through the termination sequence, which saves the list.
    Q_INVOKABLE void quit(MenuItem *sender);

    ScriptError errorInfo;
    ArrayHandler *entries = nullptr;
    // The shared preferences window controller, once the preferences window exists.
    Preferences *prefShow = nullptr;
    QSettings *deleting = nullptr;
    bool notify = false;
    QString currentProgram;
    // The "as-get-program" source, held only while it runs.
    QString as_getProgram;
    QString as_output2;
    QString titleiTunes;
    QString mailTitle;
    QString program;
    Bookmark openEntry;
    QList<ParsedRecord> emailsSeparated;
    QList<ParsedRecord> vCardSeparated;
    QString entryTitle;
    qint32 k = 0;
    qint32 j = 0;
};
