#include "menu/MenuHandler.h"

#include "app/SettingsKeys.h"
#include "menu/ActionHandler.h"
#include "menu/BookmarkSection.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"
#include "store/ArrayHandler.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <utility>

namespace {

const QString addTitle = QStringLiteral("Add Bookmark");
const QString deleteAutomTitle = QStringLiteral("remove bookmark after launch");
const QString prefTitle = QStringLiteral("Preferences");
const QString quitTitle = QStringLiteral("Quit");

const QString normalImage = QStringLiteral("Vesk-menuItem");
const QString pressedImage = QStringLiteral("Vesk-menuItem-pressed");

} // namespace

MenuHandler::MenuHandler(QObject *parent)
    : QObject(parent), appearance(SettingsKeys::store()), delegate(new ActionHandler(this)) {}

MenuHandler::~MenuHandler() {
    delete statusItem; // owns the menu
}

QStringList MenuHandler::animationFrames() {
    QStringList frames;
    frames.reserve(50);
    for (int i = 1; i <= 19; ++i)
        frames << QStringLiteral("Vesk-MenuItem-%1").arg(i);
    for (int i = 0; i < 16; ++i)
        frames << QStringLiteral("Vesk-MenuItem-20");
    for (int i = 21; i <= 34; ++i)
        frames << QStringLiteral("Vesk-MenuItem-%1").arg(i);
    frames << normalImage;
    return frames;
}

void MenuHandler::buildAtLaunch() {
    initIcon();
    initAddItem();
    bookmarkItems();
    initDeleteAutomItem();
    initPrefItem();
    initQuitItem();
}

void MenuHandler::rebuild() {
    // Rebuilt under the user's keys, an open menu loses the row it is on; it follows
    // once closed, after the command chosen in it has run.
    if (menu->isVisible()) {
        if (!std::exchange(rebuildWhenClosed, true))
            connect(
                menu, &Menu::aboutToHide, this,
                [this] {
                    rebuildWhenClosed = false;
                    rebuild();
                },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    deleteItems();
    bookmarkItems();
    initDeleteAutomItem();
    initPrefItem();
    initQuitItem();
}

void MenuHandler::initIcon() {
    menu = new Menu;
    // "Add Bookmark" and its separator above, the remove-after-launch pair,
    // "Preferences" and "Quit" below stay in view; the bookmarks scroll between.
    menu->setFixedItems(2, 4);
    statusItem = new StatusItem;
    statusItem->setMenu(menu);
    statusItem->setToolTip(QStringLiteral("Vesk Bookmark Tool"));
    statusItem->setImage(normalImage);
    statusItem->setHighlightMode(true);
    statusItem->setAlternateImage(pressedImage);
    statusItem->show();
}

void MenuHandler::initAddItem() {
    newItem = new MenuItem(addTitle, "add");
    newItem->setEnabled(true);
    newItem->setTarget(delegate);
    newItem->setImage(QStringLiteral("file-add"));
    menu->addItem(newItem);
    menu->addItem(MenuItem::separatorItem());
}

void MenuHandler::initDeleteAutomItem() {
    const int v = SettingsKeys::boolValue(SettingsKeys::entrydeleting) ? 1 : 0;
    const QString checked = QStringLiteral("checked");

    newItem = new MenuItem(deleteAutomTitle, "setDeletingAutom");
    newItem->setTag(v);
    newItem->setEnabled(true);
    newItem->setTarget(delegate);
    newItem->setKeyEquivalentModifierMask(Modifiers::shift);
    if (v == 1)
        newItem->setImage(checked);
    menu->addItem(newItem);

    newItem = new MenuItem(deleteAutomTitle, "setDeletingAutom");
    newItem->setTag(v);
    newItem->setEnabled(true);
    newItem->setTarget(delegate);
    newItem->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::option);
    newItem->setAlternate(true);
    newItem->setImage(checked);
    menu->addItem(newItem);
}

void MenuHandler::initPrefItem() {
    newItem = new MenuItem(prefTitle, "showPrefWindow");
    newItem->setEnabled(true);
    newItem->setTarget(delegate);
    menu->addItem(newItem);
}

void MenuHandler::initQuitItem() {
    newItem = new MenuItem(quitTitle, "quit");
    newItem->setEnabled(true);
    newItem->setTarget(delegate);
    menu->addItem(newItem);
}

void MenuHandler::deleteItems() {
    if (menu->numberOfItems() < 3)
        return;
    // From the end: the bookmark section goes as one.
    while (menu->numberOfItems() > 2)
        menu->removeItemAtIndex(menu->numberOfItems() - 1);
}

void MenuHandler::bookmarkItems() {
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    if (SettingsKeys::boolValue(SettingsKeys::autodeleting)) {
        // At launch the check waits for the first menu: the paths to check come with the
        // list's indexes, which take a while to make over a long list.
        if (Application::isLaunching())
            Application::afterLaunch(this, [this] { startPruning(); });
        else
            startPruning();
    }

    BookmarkSection::Options options;
    options.grouped = SettingsKeys::boolValue(SettingsKeys::grouped);
    options.badge = SettingsKeys::boolValue(SettingsKeys::badge);
    QString sortKey = BookmarkKey::title;
    switch (SettingsKeys::sortOrder()) {
    case SettingsKeys::SortOrder::Date:
        sortKey = BookmarkKey::date;
        break;
    case SettingsKeys::SortOrder::UseCount:
        sortKey = BookmarkKey::counter;
        break;
    case SettingsKeys::SortOrder::Title:
        break;
    }
    // Only what was appended or changed since the last build moves.
    const BookmarkList &sorted = list.sortBy(sortKey, options.grouped, true);
    section = std::make_shared<BookmarkSection>(sorted, options, delegate);
    menu->addSection(section);
    if (!sorted.isEmpty())
        menu->addItem(MenuItem::separatorItem());
}

void MenuHandler::startPruning() {
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    // The next build after this check asks again.
    if (pruningRuns)
        return;
    ArrayHandler::Links links = list.linksToCheck();
    // Set now, as the check does when nothing is gone: the next save writes the file.
    list.removeGoneLinks({});
    if (links.isEmpty())
        return;
    pruningRuns = true;
    QPointer<MenuHandler> self(this);
    QThreadPool::globalInstance()->start([self, links = std::move(links)] {
        ArrayHandler::Links gone = ArrayHandler::goneLinks(links);
        // Back on the main thread, where the list lives; the handler may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, gone = std::move(gone)] {
                if (!self)
                    return;
                self->pruningRuns = false;
                if (ArrayHandler::sharedArrayHandler().removeGoneLinks(gone) > 0) {
                    self->rebuild();
                    // The table shows the list too: its rows of the gone files go as well.
                    if (ApplicationDelegate *delegate = Application::delegate())
                        delegate->updateTable();
                }
            },
            Qt::QueuedConnection);
    });
}

void MenuHandler::showMenu() {
    statusItem->popUpMenu();
}

void MenuHandler::initChange() {
    animatedPNGs = animationFrames();
    if (timer && timer->isActive())
        return; // the running animation goes on from its frame
    nr = 0;
    delete timer;
    timer = new QTimer(this);
    timer->setInterval(animationIntervalMs);
    connect(timer, &QTimer::timeout, this, &MenuHandler::alternateItem);
    timer->start();
}

void MenuHandler::alternateItem() {
    if (nr >= 0 && nr < animatedPNGs.size())
        statusItem->setImage(animatedPNGs.at(nr));
    ++nr;
    if (nr >= animatedPNGs.size() && timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
}
