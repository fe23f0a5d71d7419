#pragma once

#include "platform/ScriptHost.h"
#include "platform/ScriptRunner.h"
#include "store/Bookmark.h"
#include "text/StringHandler.h"

#include <QDateTime>
#include <QList>
#include <QString>

class ArrayHandler;
class MenuItem;

// The captures: asks which application is in front, makes what its scripts give
// into Bookmarks appended to the shared list, and ends with the menu and the
// preferences table rebuilt and the completion notice, or with the failure alert.
// The fields are the capture state the notice reads; the menu's handler keeps
// them from one capture to the next, a shortcut's starts empty.
class CaptureHandler {
public:
    // A null sender, or one without a title, is a capture by the global shortcut:
    // only those give the completion notice.
    void add(MenuItem *sender);
    // Whether a capture is under way: its scripts hold up the event loop, so anything
    // that arrives meanwhile comes while its alert is open.
    static bool isRunning();
    // The front application's role as "as-get-program" names it; empty when it failed.
    // Its own name goes to programName.
    QString getProgram();
    void addFile();
    void addSafari();
    void addChrome();
    void addFirefox();
    void addiTunes();
    void addEmail();
    void addvCard();
    // Has the menu rebuilt and the table reloaded, then gives the notice when due:
    // the notification script when "growl" is on, else the icon animation.
    void reloadAndNotify();
    // "No Bookmark Added" with a capture's own text: beep, activate, modal.
    void showFailureAlert(int style, const QString &informativeText);

    // The last failed run's error; no capture reads it.
    ScriptError errorInfo;
    ArrayHandler *entries = nullptr;
    bool notify = false;
    QString currentProgram;
    // The front application's own name, for the texts a user reads.
    QString programName;
    // Of the Bookmarks this capture made, how many were new to the list; offered 0
    // means not counted.
    qint32 offered = 0;
    qint32 added = 0;
    // The title of the last Bookmark made, added or not.
    QString lastTitle;
    // The "as-get-program" source, held only while it runs.
    QString as_getProgram;
    // The second script's output: the page title, or the track's artist.
    QString as_output2;
    QString titleiTunes;
    // The title of the last mail Bookmark built.
    QString mailTitle;
    QString program;
    QList<ParsedRecord> emailsSeparated;
    QList<ParsedRecord> vCardSeparated;
    // The mail and card loops' indexes: once done, the number of records.
    qint32 k = 0;
    qint32 j = 0;

private:
    // Every script of a capture runs here: the values are escaped for the double-quoted
    // strings their placeholders sit in. A failed or missing script gives an empty
    // output and leaves its error in errorInfo.
    QString runScript(const QString &name, const ScriptRunner::Replacements &values = {});
    // The page captures differ only in their scripts and the stored "program".
    void addPage(const QString &urlScript, const QString &titleScript, const QString &program);
    // Every kind's new Bookmark: the next free ID, a counter of 0 and the capture's
    // date; the kind's own keys are added after these.
    Bookmark record(const QString &kind, const QString &path, const QString &title,
                    const QDateTime &date);
    ArrayHandler &list();
    // Appends unless the list holds the same title and path, and counts it.
    void append(const Bookmark &bookmark);
    QString noticeText() const;
};
