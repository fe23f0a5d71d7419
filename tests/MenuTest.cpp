// The platform menu: alternates folding by modifier mask, swallowed modifier
// keys, disabled items without a target, sending the action; one scrolling
// column with fixed items, the keyboard, typing to filter; the status item's
// pressed image.
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void open(MenuItem *sender) {
        senders.append(sender);
        held.append(sender->chosenWith());
    }
    QList<MenuItem *> senders;
    // The keys each sender was chosen with, as the action saw them.
    QList<std::optional<uint32_t>> held;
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

void sendKey(QWidget *to, QEvent::Type type, int key, const QString &text = {},
             Qt::KeyboardModifiers held = Qt::NoModifier) {
    QKeyEvent event(type, key, held, text);
    QApplication::sendEvent(to, &event);
}

void type(QWidget *to, const QString &text) {
    for (const QChar c : text)
        sendKey(to, QEvent::KeyPress, 0, QString(c));
}

// A click as the menu sees it: press and release on the row of the item shown.
void click(Menu &menu, int index, Qt::KeyboardModifiers held = Qt::NoModifier) {
    const QPoint at = menu.itemGeometry(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, menu.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, held);
    QApplication::sendEvent(&menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, menu.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, held);
    QApplication::sendEvent(&menu, &release);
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

// A quick Alt+Return or Ctrl+click is let go before the action has run: the row
// carries the keys of the event that chose it, whatever the keyboard holds later.
TEST_F(MenuTest, TheChoosingEventsKeysGoWithTheRow) {
    const struct {
        Qt::KeyboardModifiers held;
        uint32_t mask;
    } cases[] = {
        {Qt::NoModifier, 0},
        {Qt::AltModifier, Modifiers::option},
        {Qt::ControlModifier, Modifiers::command},
        {Qt::ControlModifier | Qt::AltModifier, Modifiers::command | Modifiers::option},
        {Qt::ShiftModifier | Qt::MetaModifier, Modifiers::shift | Modifiers::control},
    };
    for (const bool byKey : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (byKey ? "Return" : "click") << " with " << std::hex << c.mask);
            receiver.senders.clear();
            receiver.held.clear();
            Modifiers::setCurrentForTesting(0); // already let go
            menu.popup(QPoint(10, 10));
            ASSERT_TRUE(menu.isVisible());
            if (byKey) {
                sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
                sendKey(&menu, QEvent::KeyPress, Qt::Key_Return, {}, c.held);
            } else {
                click(menu, 0, c.held);
            }
            ASSERT_EQ(receiver.senders, QList<MenuItem *>{row});
            EXPECT_EQ(receiver.held, QList<std::optional<uint32_t>>{c.mask});
            EXPECT_FALSE(row->chosenWith()) << "kept after the action";
        }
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
    EXPECT_FALSE(row->isItemEnabled());
    row->send();
    EXPECT_TRUE(receiver.senders.isEmpty());

    // The keyboard passes over the disabled row; a click on it chooses nothing.
    menu.popup(QPoint(10, 10));
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(menu.selectedItem(), 3);
    click(menu, 0);
    EXPECT_TRUE(receiver.senders.isEmpty());
    EXPECT_TRUE(menu.isVisible());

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

TEST_F(MenuTest, ClickingARowChoosesTheItemItShows) {
    menu.popup(QPoint(10, 10));
    click(menu, 3);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({toggle}));
    EXPECT_FALSE(menu.isVisible());

    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(menu.itemGeometry(0).isEmpty());
    EXPECT_FALSE(menu.itemGeometry(1).isEmpty());
    click(menu, 1);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({toggle, deleteRow}));

    // Rows follow the items when the menu is rebuilt while open.
    Modifiers::setCurrentForTesting(std::nullopt);
    menu.popup(QPoint(10, 10));
    menu.removeItemAtIndex(0);
    menu.removeItemAtIndex(0);
    QCoreApplication::sendPostedEvents(); // the queued relayout, then the deferred deletes
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(menu.itemsInView(), QList<int>({0, 1}));
    EXPECT_EQ(menu.itemAt(1)->title(), "toggle");
    click(menu, 1);
    EXPECT_EQ(receiver.senders.last(), toggle);
}

TEST(MenuRowTextTest, RowsShowTitlesLiterally) {
    // "&" would otherwise mark a mnemonic and vanish; a tab would start a shortcut text.
    EXPECT_EQ(Menu::rowText("plist & XML <tags>"), "plist && XML <tags>");
    EXPECT_EQ(Menu::rowText("a\tb\nc"), "a b c");
}

// A menu laid out as the tray's: two fixed items above, a long section of rows with
// delete alternates and group separators, a closing separator and three fixed items
// below (one with an alternate).
class LongMenuTest : public ::testing::Test {
protected:
    static constexpr int head = 2;
    void SetUp() override {
        addItem(menu, "Add", 0, false, &receiver);
        menu.addItem(MenuItem::separatorItem());
        for (int i = 0; i < count; ++i) {
            if (i > 0 && i % 100 == 0)
                menu.addItem(MenuItem::separatorItem());
            rows << addItem(menu, titles.value(i, QStringLiteral("Row %1").arg(i)),
                            Modifiers::shift, false, &receiver);
            rows.last()->setTag(i);
            deletes << addItem(menu, rows.last()->title(), Modifiers::shift | Modifiers::control,
                               true, &receiver);
            deletes.last()->setTag(i);
        }
        menu.addItem(MenuItem::separatorItem());
        addItem(menu, "remove", Modifiers::shift, false, &receiver);
        addItem(menu, "remove (alt)", Modifiers::shift | Modifiers::option, true, &receiver);
        addItem(menu, "Preferences", 0, false, &receiver);
        addItem(menu, "Quit", 0, false, &receiver);
        menu.setFixedItems(head, 4);
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(menu.isVisible());
    }
    void TearDown() override {
        menu.hide();
        Modifiers::setCurrentForTesting(std::nullopt);
    }

    QStringList titlesInView() const {
        QStringList shown;
        for (int index : menu.itemsInView())
            shown << (menu.itemAt(index)->isSeparator() ? "---" : menu.itemAt(index)->title());
        return shown;
    }
    // The section's rows in view: what lies between the fixed rows.
    QList<MenuItem *> sectionInView() const {
        QList<MenuItem *> shown;
        for (int index : menu.itemsInView()) {
            MenuItem *item = menu.itemAt(index);
            if (rows.contains(item) || deletes.contains(item) ||
                (item->isSeparator() && index > 1 && index < menu.numberOfItems() - 5))
                shown << item;
        }
        return shown;
    }
    void expectFixedRowsInView() const {
        const QStringList shown = titlesInView();
        ASSERT_GE(shown.size(), 6);
        EXPECT_EQ(shown.mid(0, 2), QStringList({"Add", "---"}));
        EXPECT_EQ(shown.mid(shown.size() - 4),
                  QStringList({"---", "remove", "Preferences", "Quit"}));
    }

    int count = 1000;
    QStringList titles;
    Receiver receiver;
    Menu menu;
    QList<MenuItem *> rows, deletes;
};

TEST_F(LongMenuTest, OneScrollingColumnOnTheScreenWithTheFixedRowsInView) {
    const QRect available = menu.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(menu.geometry()))
        << "menu does not fit the screen: " << menu.geometry().x() << "," << menu.geometry().y()
        << " " << menu.geometry().height() << " " << menu.geometry().width() << " "
        << available.height() << " " << available.y();
    EXPECT_GT(menu.height(), available.height() / 2);
    expectFixedRowsInView();
    QList<MenuItem *> first = sectionInView();
    ASSERT_GT(first.size(), 5);
    EXPECT_LT(first.size(), 100);
    EXPECT_EQ(first.first(), rows.first());

    // Down from nothing selected goes to "Add", then into the section.
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(menu.itemAt(menu.selectedItem()), rows.at(0));

    // PageDown moves the selection a page on and the view with it.
    const int page = int(sectionInView().size());
    sendKey(&menu, QEvent::KeyPress, Qt::Key_PageDown);
    const int paged = int(rows.indexOf(menu.itemAt(menu.selectedItem())));
    EXPECT_GT(paged, page / 2);
    EXPECT_LE(paged, page);
    EXPECT_TRUE(sectionInView().contains(rows.at(paged)));
    EXPECT_GT(menu.scrollPosition(), 0);

    // End: the last row, in view, with the fixed rows still there; Up moves back within.
    sendKey(&menu, QEvent::KeyPress, Qt::Key_End);
    EXPECT_EQ(menu.itemAt(menu.selectedItem()), rows.last());
    EXPECT_EQ(sectionInView().last(), rows.last());
    expectFixedRowsInView();
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Up);
    EXPECT_EQ(menu.itemAt(menu.selectedItem()), rows.at(count - 2));
    // Down past the last row leaves the section for the fixed rows below.
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(menu.itemAt(menu.selectedItem())->title(), "remove");
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Home);
    EXPECT_EQ(menu.itemAt(menu.selectedItem()), rows.first());
    EXPECT_EQ(menu.scrollPosition(), 0);

    // Return chooses the selected row; chosen from the end, the last row is sent.
    sendKey(&menu, QEvent::KeyPress, Qt::Key_End);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({rows.last()}));
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(LongMenuTest, OpensBesideATrayIconAtEitherEdgeWithoutCoveringIt) {
    const QRect available = menu.screen()->availableGeometry();
    const QRect top(available.right() - 24, available.top(), 24, 24);
    const QRect bottom(available.right() - 24, available.bottom() - 23, 24, 24);
    for (const QRect &icon : {top, bottom}) {
        menu.popupBeside(icon);
        const QRect frame = menu.geometry();
        EXPECT_TRUE(available.contains(frame)) << frame.y() << "+" << frame.height();
        EXPECT_FALSE(frame.intersects(icon)) << "covers the icon at " << icon.y();
        EXPECT_GT(frame.height(), available.height() / 2);
        expectFixedRowsInView();
    }
}

TEST_F(LongMenuTest, WheelAndScrollArrowsScrollTheSection) {
    const QPoint inside = menu.itemGeometry(menu.itemsInView().at(4)).center();
    QWheelEvent wheel(inside, menu.mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&menu, &wheel);
    EXPECT_EQ(menu.scrollPosition(), 6); // two notches, three rows each
    EXPECT_EQ(sectionInView().first(), rows.at(6));
    expectFixedRowsInView();

    // Hovering the lower arrow keeps scrolling.
    const QRect last = menu.itemGeometry(menu.itemsInView().at(menu.itemsInView().size() - 5));
    const QPoint arrow(last.center().x(), last.bottom() + 6);
    QMouseEvent move(QEvent::MouseMove, arrow, menu.mapToGlobal(arrow), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&menu, &move);
    QElapsedTimer waited;
    waited.start();
    while (menu.scrollPosition() < 9 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_GE(menu.scrollPosition(), 9);
}

TEST_F(LongMenuTest, ModifiersSwapTheRowsInViewOnAScrolledMenu) {
    sendKey(&menu, QEvent::KeyPress, Qt::Key_End);
    const QList<MenuItem *> before = sectionInView();
    ASSERT_EQ(before.last(), rows.last());
    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Meta);
    QList<MenuItem *> expected;
    for (MenuItem *item : before)
        expected << (item->isSeparator() ? item : deletes.at(rows.indexOf(item)));
    EXPECT_EQ(sectionInView(), expected);
    EXPECT_EQ(menu.itemAt(menu.selectedItem()), deletes.last()); // the same row stays lit
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({deletes.last()}));
}

class FilterMenuTest : public LongMenuTest {
protected:
    void SetUp() override {
        count = 300;
        titles = {"Über uns",   "über alles", "UEBER",     "日本語のページ",
                  "Tokyo 日本", "a & b",      "Plain page"};
        LongMenuTest::SetUp();
    }
};

TEST_F(FilterMenuTest, TypingFiltersTheSectionAndTheFixedRowsStay) {
    const struct {
        QString typed;
        QStringList rows;
    } cases[] = {
        {"ü", {"Über uns", "über alles"}},
        {"ÜBER", {"Über uns", "über alles"}},
        {"日本", {"日本語のページ", "Tokyo 日本"}},
        {"& b", {"a & b"}},
        {"row 29",
         {"Row 29", "Row 290", "Row 291", "Row 292", "Row 293", "Row 294", "Row 295", "Row 296",
          "Row 297", "Row 298", "Row 299"}},
        {"nothing like it", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(&menu, c.typed);
        EXPECT_EQ(menu.filterText(), c.typed);
        QStringList shown;
        for (MenuItem *item : sectionInView())
            shown << item->title();
        EXPECT_EQ(shown, c.rows);
        expectFixedRowsInView();
        EXPECT_TRUE(menu.screen()->availableGeometry().contains(menu.geometry()));
        // Escape clears the filter and leaves the menu open.
        sendKey(&menu, QEvent::KeyPress, Qt::Key_Escape);
        EXPECT_TRUE(menu.filterText().isEmpty());
        EXPECT_TRUE(menu.isVisible());
        EXPECT_EQ(sectionInView().first(), rows.first());
    }

    // Backspace edits; Enter opens the first match.
    type(&menu, "tokx");
    EXPECT_TRUE(sectionInView().isEmpty());
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_EQ(menu.filterText(), "tok");
    type(&menu, "y");
    EXPECT_EQ(sectionInView(), QList<MenuItem *>({rows.at(4)}));
    for (int i = 0; i < 4; ++i)
        sendKey(&menu, QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_TRUE(menu.filterText().isEmpty());
    type(&menu, "P");
    ASSERT_GE(menu.selectedItem(), 0);
    EXPECT_EQ(menu.itemAt(menu.selectedItem())->title(), "Plain page");
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(receiver.senders, QList<MenuItem *>({rows.at(6)}));
    EXPECT_FALSE(menu.isVisible());

    // Reopened, the filter is gone; with one typed, a second Escape closes the menu.
    // Every key is taken by the menu, none left for another window.
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(menu.filterText().isEmpty());
    for (int key : {int(Qt::Key_X), int(Qt::Key_F5), int(Qt::Key_Tab)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_X ? "x" : "");
        press.ignore();
        QApplication::sendEvent(&menu, &press);
        EXPECT_TRUE(press.isAccepted()) << key;
    }
    EXPECT_EQ(menu.filterText(), "x");
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(menu.isVisible());
    sendKey(&menu, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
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
