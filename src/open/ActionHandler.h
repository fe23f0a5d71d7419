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
// creation and the menu commands in open/, the captures in capture/, the
// login items in app/.
class ActionHandler : public QObject {
    Q_OBJECT
public:
    // init: takes the shared settings store and the preferences controller; every
    // other field starts empty.
    explicit ActionHandler(QObject *parent = nullptr);
    // dealloc: the list, the settings store and the preferences are shared, not owned.
    ~ActionHandler() override;

    // Capture (capture/). A null sender is a capture by the global shortcut.
    Q_INVOKABLE void add(MenuItem *sender);
    QString getProgram();
    void addFile();
    void addSafari();
    void addChrome();
    void addFirefox();
    void addiTunes();
    void addEmail();
    void addvCard();
    void reloadAndNotify();
    // "No Bookmark Added" with a capture's own text: beep, activate, modal.
    void showFailureAlert(int style, const QString &informativeText);

    // Opening and the menu commands (open/).
    Q_INVOKABLE void open(MenuItem *sender);
    Q_INVOKABLE void deleteItem(MenuItem *sender);
    Q_INVOKABLE void setDeletingAutom(MenuItem *sender);
    Q_INVOKABLE void showPrefWindow(MenuItem *sender);
    // "Quit": ends the program through the termination sequence, which saves the list.
    Q_INVOKABLE void quit(MenuItem *sender);

    // Start at login (app/).
    // False when the entry could not be written.
    bool addAppAsLoginItem();
    void deleteAppFromLoginItem();

    ScriptError errorInfo;
    ArrayHandler *entries = nullptr;
    // The shared preferences window controller.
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
