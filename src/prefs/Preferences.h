#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

// The one preferences window controller. The window itself is made on its first
// showing; until then updateTable() and updateDeleteAutButton() do nothing.
class Preferences : public QObject {
    Q_OBJECT
public:
    // Made on the first call, never destroyed.
    static Preferences *sharedPrefsWindowController();

    // Reloads the bookmark table from the list, once the window exists.
    void updateTable();
    // Sets the remove-after-launch checkbox from its setting, once the window exists.
    void updateDeleteAutButton();
    // Shows the window (loading it the first time) and brings it to the front, on
    // the view it showed last.
    void showWindow(QObject *sender);
    // Shows the view with this tag: 0 settings, 1 bookmarks, 2 shortcuts, 3 about.
    void switchViewProgrammatically(int tag);

    bool isWindowLoaded() const;

    // A word shown beside a shortcut recorder, e.g. that the keys are taken;
    // empty clears it. key is the recorder's settings key.
    void setShortcutMessage(const QString &key, const QString &message);

signals:
    // A recorder stored a new sequence under its settings key (empty: cleared).
    void shortcutRecorded(const QString &key, const QKeySequence &sequence);

private:
    Preferences();
};
