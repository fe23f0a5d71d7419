// The platform menu: alternates folding by modifier mask, swallowed modifier
// keys, disabled items without a target, sending the action; the status item's
// pressed image.
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void open(MenuItem *sender) { senders.append(sender); }
    QList<MenuItem *> senders;
};

MenuItem *addItem(Menu &menu, const QString &title, uint32_t mask, bool alternate,
                  QObject *target) {
    MenuItem *item = menu.addItemWithTitle(title, "open");
    item->setEnabled(true);
    item->setTarget(target);
    item->setKeyEquivalentModifierMask(mask);
    item->setAlternate(alternate);
    return item;
}

// The titles of the items the menu shows now, alternates folded.
QStringList shownTitles(const Menu &menu) {
    QStringList titles;
    for (int i = 0; i < menu.numberOfItems(); ++i) {
        const MenuItem *item = menu.itemAt(i);
        if (item->isShown())
            titles << (item->isSeparator() ? QStringLiteral("---") : item->title());
    }
    return titles;
}

void sendKey(QWidget *to, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        row = addItem(menu, "row", Modifiers::shift, false, &receiver);
        deleteRow =
            addItem(menu, "row (delete)", Modifiers::shift | Modifiers::control, true, &receiver);
        menu.addItem(MenuItem::separatorItem());
        toggle = addItem(menu, "toggle", Modifiers::shift, false, &receiver);
        toggleAlt =
            addItem(menu, "toggle (alt)", Modifiers::shift | Modifiers::option, true, &receiver);
    }
    void TearDown() override {
        menu.hide();
        Modifiers::setCurrentForTesting(std::nullopt);
    }

    Receiver receiver;
    Menu menu;
    MenuItem *row, *deleteRow, *toggle, *toggleAlt;
};

TEST_F(MenuTest, ShowsTheAlternateWhoseMaskIsHeldExactly) {
    const struct {
        uint32_t held;
        QStringList shown;
    } cases[] = {
        {0, {"row", "---", "toggle"}},
        {Modifiers::shift, {"row", "---", "toggle"}},
        {Modifiers::shift | Modifiers::control, {"row (delete)", "---", "toggle"}},
        {Modifiers::shift | Modifiers::option, {"row", "---", "toggle (alt)"}},
        {Modifiers::control, {"row", "---", "toggle"}},
        {Modifiers::shift | Modifiers::control | Modifiers::option, {"row", "---", "toggle"}},
    };
    for (const auto &c : cases) {
        menu.showItemsForModifiers(c.held);
        EXPECT_EQ(shownTitles(menu), c.shown) << "held " << std::hex << c.held;
    }
}

TEST_F(MenuTest, KeysHeldBeforeOpeningCountAndModifierPressesKeepItOpen) {
    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(shownTitles(menu), QStringList({"row (delete)", "---", "toggle"}));

    // Control let go, Option pressed: each modifier key event re-reads what is held.
    Modifiers::setCurrentForTesting(Modifiers::shift);
    sendKey(&menu, QEvent::KeyRelease, Qt::Key_Meta);
    EXPECT_EQ(shownTitles(menu), QStringList({"row", "---", "toggle"}));
    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::option);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Alt);
    EXPECT_EQ(shownTitles(menu), QStringList({"row", "---", "toggle (alt)"}));
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Meta);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Super_L);
    EXPECT_TRUE(menu.isVisible()) << "a bare Alt or Meta press closed the menu";

    // Closed, it forgets the keys: the next opening decides again.
    menu.hide();
    EXPECT_EQ(shownTitles(menu), QStringList({"row", "---", "toggle"}));
}

TEST_F(MenuTest, ItemsWithoutTargetAreDisabledAndChoosingSendsTheItem) {
    row->setTarget(nullptr);
    menu.syncRows();
    EXPECT_FALSE(row->isItemEnabled());
    EXPECT_FALSE(menu.rowAt(0)->isEnabled());
    row->send();
    EXPECT_TRUE(receiver.senders.isEmpty());

    // The hidden alternate still counts as enabled and sends itself.
    EXPECT_TRUE(deleteRow->isItemEnabled());
    deleteRow->send();
    toggle->send();
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({deleteRow, toggle}));

    // An action the target does not answer does nothing.
    MenuItem other("other", "noSuchCommand");
    other.setEnabled(true);
    other.setTarget(&receiver);
    EXPECT_TRUE(other.isItemEnabled());
    other.send();
    EXPECT_EQ(receiver.senders.size(), 2);
}

// A click as QMenu sees it: press and release on the row of the item shown.
void click(Menu &menu, int index) {
    const QPoint at = menu.actionGeometry(menu.rowAt(index)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, menu.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, menu.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&menu, &release);
}

TEST_F(MenuTest, ClickingARowChoosesTheItemItShows) {
    menu.popup(QPoint(10, 10));
    click(menu, 3);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({toggle}));
    EXPECT_FALSE(menu.isVisible());

    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
    menu.popup(QPoint(10, 10));
    EXPECT_FALSE(menu.rowAt(0)->isVisible());
    EXPECT_TRUE(menu.rowAt(1)->isVisible());
    click(menu, 1);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({toggle, deleteRow}));

    // Rows follow the items when the menu is rebuilt while open.
    Modifiers::setCurrentForTesting(std::nullopt);
    menu.popup(QPoint(10, 10));
    menu.removeItemAtIndex(0);
    menu.removeItemAtIndex(0);
    QCoreApplication::sendPostedEvents(); // the queued refill, then the deferred deletes
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.rowAt(1)->text(), "toggle");
    click(menu, 1);
    EXPECT_EQ(receiver.senders.last(), toggle);
}

TEST_F(MenuTest, RowsShowTitlesLiterally) {
    // "&" would otherwise mark a mnemonic and vanish; a tab would start a shortcut text.
    toggle->setTitle("plist & XML <tags>");
    row->setTitle("a\tb");
    menu.syncRows();
    EXPECT_EQ(menu.rowAt(3)->iconText(), "plist & XML <tags>");
    EXPECT_EQ(menu.rowAt(0)->text(), "a b");
    EXPECT_EQ(toggle->title(), "plist & XML <tags>"); // the item keeps the display title
}

TEST_F(MenuTest, RemovedItemIsGoneAtOnceAndDeletedLater) {
    QPointer<MenuItem> removed = menu.itemAt(0);
    menu.removeItemAtIndex(0);
    EXPECT_EQ(menu.numberOfItems(), 4);
    EXPECT_EQ(menu.itemAt(0), deleteRow);
    EXPECT_EQ(removed->menu(), nullptr);
    EXPECT_FALSE(removed.isNull()); // still alive for the action that may be running
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(removed.isNull());
    menu.removeItemAtIndex(10); // out of range: nothing
    EXPECT_EQ(menu.numberOfItems(), 4);
}

TEST(MenuItemTest, ImagesByNameAndMissingImages) {
    MenuItem item("x", "open");
    item.setImage("file-add");
    EXPECT_EQ(item.imageName(), "file-add");
    EXPECT_TRUE(item.hasImage());
    EXPECT_FALSE(item.icon().isNull());

    item.setImage("no-such-image");
    EXPECT_FALSE(item.hasImage());
    EXPECT_TRUE(item.icon().isNull()); // a missing image is simply none

    // The on-state image shows only while the state is on.
    item.setOnStateImage("unread");
    EXPECT_TRUE(item.icon().isNull());
    item.setState(true);
    EXPECT_FALSE(item.icon().isNull());
    EXPECT_EQ(item.onStateImageName(), "unread");

    MenuItem copy("y", "open");
    item.setIconForPath("/");
    copy.setImageFrom(item);
    EXPECT_EQ(copy.iconPath(), "/");
    EXPECT_TRUE(copy.imageName().isEmpty());
    EXPECT_FALSE(copy.icon().pixmap(16).isNull());
}

TEST(ModifiersTest, QtModifiersMapToVeskMasks) {
    EXPECT_EQ(Modifiers::fromQt(Qt::ControlModifier), 0x100000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::AltModifier), 0x80000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::ShiftModifier), 0x20000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::MetaModifier), 0x40000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::ShiftModifier | Qt::MetaModifier), 0x60000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::ShiftModifier | Qt::AltModifier), 0xa0000u);
    EXPECT_EQ(Modifiers::fromQt(Qt::KeypadModifier), 0u);
}

TEST(StatusItemTest, PressedImageWhileTheMenuIsOpen) {
    StatusItem status;
    auto *menu = new Menu;
    status.setMenu(menu);
    status.setHighlightMode(true);
    status.setImage("Vesk-menuItem");
    status.setAlternateImage("Vesk-menuItem-pressed");
    EXPECT_EQ(status.shownImageName(), "Vesk-menuItem");

    status.popUpMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(status.shownImageName(), "Vesk-menuItem-pressed");
    // An image change while open waits for the menu to close.
    status.setImage("Vesk-MenuItem-3");
    EXPECT_EQ(status.shownImageName(), "Vesk-menuItem-pressed");
    menu->hide();
    EXPECT_EQ(status.shownImageName(), "Vesk-MenuItem-3");
}

} // namespace

#include "MenuTest.moc"
