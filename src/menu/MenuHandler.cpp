#include "menu/MenuHandler.h"

#include "app/SettingsKeys.h"
#include "menu/ActionHandler.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"
#include "store/ArrayHandler.h"
#include "text/StringHandler.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace {

const QString addTitle = QStringLiteral("Add Bookmark");
const QString deleteAutomTitle = QStringLiteral("remove bookmark after launch");
const QString prefTitle = QStringLiteral("Preferences");
const QString quitTitle = QStringLiteral("Quit");

const QString normalImage = QStringLiteral("Vesk-menuItem");
const QString pressedImage = QStringLiteral("Vesk-menuItem-pressed");

const QString safari = QStringLiteral("safari");
const QString chrome = QStringLiteral("chrome");
const QString firefox = QStringLiteral("firefox");

// A missing string equals nothing, not even another missing one.
bool sameString(const std::optional<QString> &a, const std::optional<QString> &b) {
    return a && b && *a == *b;
}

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
    const int n = menu->numberOfItems();
    if (n < 3)
        return;
    for (int i = n - 1; i >= 2; --i)
        menu->removeItemAtIndex(i);
}

void MenuHandler::bookmarkItems() {
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    if (SettingsKeys::boolValue(SettingsKeys::autodeleting))
        list.deleteMissingLinks();

    const bool grouped = SettingsKeys::boolValue(SettingsKeys::grouped);
    const bool badge = SettingsKeys::boolValue(SettingsKeys::badge);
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
    bookmarks = list.sortBy(sortKey, grouped, true);

    const StringHandler strings;
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        const Bookmark &bookmark = *bookmarks.at(i);
        const std::optional<QString> type = bookmark.type();
        if (grouped && i > 0 && !sameString(type, bookmarks.at(i - 1)->type()))
            menu->addItem(MenuItem::separatorItem());

        const QString title = bookmark.title().value_or(QString());
        shortTitle = type == BookmarkKind::file ? strings.changeFileLength(title)
                                                : strings.changeLength(title);
        const int id = bookmark.id();

        newItem = new MenuItem(shortTitle, "open");
        newItem->setTag(id);
        newItem->setEnabled(true);
        newItem->setTarget(delegate);
        newItem->setKeyEquivalentModifierMask(Modifiers::shift);
        if (badge && bookmark.counter() == 0) {
            newItem->setState(true);
            newItem->setOnStateImage(QStringLiteral("unread"));
        }

        newItemDel = new MenuItem(shortTitle, "deleteItem");
        newItemDel->setEnabled(true);
        newItemDel->setTag(id);
        newItemDel->setTarget(delegate);
        newItemDel->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::control);
        newItemDel->setAlternate(true);
        newItemDel->setOnStateImage(QStringLiteral("delete"));
        newItemDel->setState(true);

        setIcon(newItem, newItemDel, bookmark);
        menu->addItem(newItem);
        menu->addItem(newItemDel);
    }
    if (!bookmarks.isEmpty())
        menu->addItem(MenuItem::separatorItem());
}

void MenuHandler::setIcon(MenuItem *item, MenuItem *alternate, const Bookmark &bookmark) {
    const std::optional<QString> type = bookmark.type();
    const bool isFile = type == BookmarkKind::file;
    const bool isApp = type == BookmarkKind::app;
    const bool isFolder = type == BookmarkKind::folder;
    if (isFile || isApp || isFolder) {
        const QString path = bookmark.path().value_or(QString());
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            item->setIconForPath(path);
        } else {
            // Gone: shown disabled with a generic image, still deletable by its alternate.
            item->setImage(isFolder ? BookmarkKind::folder : BookmarkKind::file);
            item->setTarget(nullptr);
        }
    } else {
        const std::optional<QString> program = bookmark.string(BookmarkKey::program);
        if (program == safari || program == chrome || program == firefox)
            item->setImage(*program);
        else
            item->setImage(type.value_or(QString()));
    }
    alternate->setImageFrom(*item);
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
