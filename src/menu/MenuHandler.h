#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ActionHandler;
class BookmarkSection;
class Menu;
class MenuItem;
class QSettings;
class QTimer;
class StatusItem;

// The tray icon and its menu: the fixed items, the bookmark section, the
// rebuild from position 2 on, and the icon animation after a capture.
// buildAtLaunch() and rebuild() hold the two calling orders the menu's layout
// rests on.
class MenuHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int animationIntervalMs = 60;

    // init: the shared settings store and a new ActionHandler for the menu's commands.
    explicit MenuHandler(QObject *parent = nullptr);
    ~MenuHandler() override;

    // At launch: initIcon, initAddItem, bookmarkItems, initDeleteAutomItem,
    // initPrefItem, initQuitItem.
    void buildAtLaunch();
    // On every rebuild: deleteItems, bookmarkItems, initDeleteAutomItem,
    // initPrefItem, initQuitItem; the status item and the first two items stay.
    void rebuild();

    void initIcon();
    void initAddItem();
    // The bookmark section: one row and its delete alternate per Bookmark, over the
    // list in its sorted order, and the separator after it. With "remove missing
    // files" on, the files are checked on another thread (at launch, once the launch is
    // done) and a rebuild follows when any are gone.
    void bookmarkItems();
    // Whether such a check runs.
    bool pruning() const { return pruningRuns; }
    void initDeleteAutomItem();
    void initPrefItem();
    void initQuitItem();
    // Removes every item from position 2 to the end.
    void deleteItems();
    void showMenu();
    // Starts the icon animation unless one runs.
    void initChange();
    // One animation step.
    void alternateItem();

    // The 50 image names of the animation, in order.
    static QStringList animationFrames();

    Menu *menu = nullptr;
    MenuItem *newItem = nullptr;
    StatusItem *statusItem = nullptr;
    QSettings *appearance = nullptr;
    // The running animation timer; null when none runs.
    QPointer<QTimer> timer;
    QStringList animatedPNGs;
    qint32 nr = 0;
    // The section the menu shows now; null before the first build.
    std::shared_ptr<BookmarkSection> section;
    ActionHandler *delegate = nullptr;
    // A rebuild waits for the open menu to close.
    bool rebuildWhenClosed = false;

private:
    void startPruning();

    bool pruningRuns = false;
};
