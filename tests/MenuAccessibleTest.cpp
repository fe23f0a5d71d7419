// The menu as assistive technology reads it: a popup menu with a child per row of the
// model, made on demand over a long section, the rows' names, marks and states, the
// focused row as the current row moves, the filter's matches, the alternates shown.
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/MenuSection.h"
#include "platform/Modifiers.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Stands in as the target of the menu's items. It keeps a title per call, so a test can tell which
// item was chosen and how often.
class Receiver : public QObject {
    Q_OBJECT
public:
    // Items name this method by the string "open", so it must be reachable through the meta-object
    // and a rename has to change those strings as well.
    Q_INVOKABLE void open(MenuItem *sender) { titles << sender->title(); }
    QStringList titles;
};

// Bookmark-like rows: every tenth a separator (rows 5, 15, ...), row 3 without a target (its file
// gone), row 1 unread; each row's alternate deletes it.
class Section : public MenuSection {
public:
    Section(int count, QObject *target) : m_count(count), m_target(target) {}
    int rowCount() const override { return m_count; }
    int itemsPerRow() const override { return 2; }
    bool rowIsSeparator(int row) const override { return row % 10 == 5; }
    // Counts separators in the half-open range [begin, end) without visiting rows: (n + 4) / 10 is
    // the number of separator rows below n. For 5 to 16 that is 20 / 10 - 9 / 10 = 2, rows 5 and
    // 15. It must agree with rowIsSeparator.
    int separatorsIn(int begin, int end) const override {
        return end <= begin ? 0 : (end + 4) / 10 - (begin + 4) / 10;
    }
    QString rowTitle(int row) const override { return QStringLiteral("Page %1").arg(row); }
    // A separator row yields one item, any other row its main item and then the alternate. Each
    // call builds new items and is counted in made.
    QList<MenuItem *> makeRow(int row) const override {
        ++made;
        if (rowIsSeparator(row))
            return {MenuItem::separatorItem()};
        auto *item = new MenuItem(rowTitle(row), "open");
        // Without a target the main item of row 3 is reported as disabled. Its alternate keeps the
        // target and so stays enabled.
        item->setTarget(row == 3 ? nullptr : m_target);
        item->setKeyEquivalentModifierMask(Modifiers::shift);
        if (row == 1) {
            // The on state with an "unread" image is expected as the row's description, not as a
            // checked state.
            item->setState(true);
            item->setOnStateImage(QStringLiteral("unread"));
        }
        auto *alternate = new MenuItem(QStringLiteral("Delete ") + rowTitle(row), "open");
        alternate->setTarget(m_target);
        alternate->setAlternate(true);
        alternate->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::control);
        return {item, alternate};
    }
    // Calls to makeRow so far, mutable because makeRow is const. Tests compare it before and after
    // a step to show that rows are built on demand.
    mutable int made = 0;

private:
    int m_count;
    QObject *m_target;
};

class MenuAccessibleTest : public ::testing::Test {
protected:
    // Lays out two fixed rows, the section, then three fixed rows, so section row r is child r + 2
    // while no filter is set. The tests' child indexes rest on this layout.
    void SetUp() override {
        MenuItem *add = menu.addItemWithTitle("Add Bookmark", "open");
        add->setTarget(&receiver);
        menu.addItem(MenuItem::separatorItem());
        section = std::make_shared<Section>(100000, &receiver);
        menu.addSection(section);
        menu.addItem(MenuItem::separatorItem());
        MenuItem *remove = menu.addItemWithTitle("remove after launch", "open");
        remove->setTarget(&receiver);
        // Unlike the "unread" mark, this image is expected to show up as the checked state.
        remove->setImage(QStringLiteral("checked"));
        menu.addItemWithTitle("Quit", "open")->setTarget(&receiver);
        menu.setFixedItems(2, 3);
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(menu.isVisible());
        iface = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_NE(iface, nullptr);
    }
    // The modifier override is static state, so it is cleared here to keep it from reaching the
    // next test.
    void TearDown() override {
        menu.hide();
        Modifiers::setCurrentForTesting(std::nullopt);
    }
    // Delivers the press straight to the menu and returns once it is handled. Typed characters
    // pass code 0 and carry only their text.
    void key(int code, const QString &text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(&menu, &press);
    }
    QString childName(int index) const { return iface->child(index)->text(QAccessible::Name); }

    // Declared before the menu, so it is destroyed after it and the items' target outlives them.
    Receiver receiver;
    Menu menu;
    std::shared_ptr<Section> section;
    QAccessibleInterface *iface = nullptr;
};

TEST_F(MenuAccessibleTest, EveryRowIsAChildMadeOnlyWhenAskedFor) {
    EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
    // Showing the menu may already have built rows, so later counts are taken relative to this
    // one.
    const int before = section->made;
    // Two fixed rows, the section, three fixed rows.
    ASSERT_EQ(iface->childCount(), 2 + 100000 + 3);
    EXPECT_EQ(section->made, before) << "counting the rows made items";

    const struct {
        int child;
        QAccessible::Role role;
        QString name;
        QString description;
        bool disabled, checked;
    } cases[] = {
        {0, QAccessible::MenuItem, "Add Bookmark", "", false, false},
        {1, QAccessible::Separator, "", "", false, false},
        {2, QAccessible::MenuItem, "Page 0", "", false, false},
        {3, QAccessible::MenuItem, "Page 1", "unread", false, false},
        {5, QAccessible::MenuItem, "Page 3", "", true, false},
        {7, QAccessible::Separator, "", "", false, false},
        {2 + 99998, QAccessible::MenuItem, "Page 99998", "", false, false},
        {100002, QAccessible::Separator, "", "", false, false},
        {100003, QAccessible::MenuItem, "remove after launch", "", false, true},
        {100004, QAccessible::MenuItem, "Quit", "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.child);
        QAccessibleInterface *row = iface->child(c.child);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), c.role);
        EXPECT_EQ(row->text(QAccessible::Name), c.name);
        EXPECT_EQ(row->text(QAccessible::Description), c.description);
        EXPECT_EQ(row->state().disabled, c.disabled);
        EXPECT_EQ(row->state().checked, c.checked);
        EXPECT_EQ(row->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(row), c.child);
        EXPECT_EQ(row, iface->child(c.child)) << "asked again, another interface";
    }
    EXPECT_EQ(iface->child(100005), nullptr);
    EXPECT_EQ(iface->child(-1), nullptr);
    // The cases touch five section rows: 0, 1, 3, 5 and 99998. The limit leaves room for a second
    // build of each, but not for building the rows in between.
    EXPECT_LE(section->made - before, 10) << "reading a few rows made many";
    // Far outside the view, a row is there but not on screen.
    EXPECT_TRUE(iface->child(50000)->state().offscreen);
    EXPECT_FALSE(iface->child(2)->state().offscreen);
}

// The events themselves need a live bridge (the desktop test sees them on the bus); here
// the tree a reader asks after each of them.
TEST_F(MenuAccessibleTest, TheFocusedChildFollowsTheCurrentRow) {
    // Opening the menu makes no row current; the first key press does.
    EXPECT_EQ(iface->focusChild(), nullptr);
    const struct {
        int key;
        QString focused;
    } moves[] = {
        {Qt::Key_Down, "Add Bookmark"},
        {Qt::Key_Down, "Page 0"},
        {Qt::Key_End, "Page 99999"},
        {Qt::Key_Home, "Page 0"},
        {Qt::Key_Down, "Page 1"},
        {Qt::Key_Down, "Page 2"},
        // The disabled row is passed over.
        {Qt::Key_Down, "Page 4"},
        {Qt::Key_Up, "Page 2"},
    };
    for (const auto &m : moves) {
        // End and Home stay within the section: they reach Page 99999 and Page 0, not Quit or Add
        // Bookmark. Down from Add Bookmark skips the separator at child 1.
        key(m.key);
        QAccessibleInterface *focused = iface->focusChild();
        ASSERT_NE(focused, nullptr) << m.focused.toStdString();
        EXPECT_EQ(focused->text(QAccessible::Name), m.focused);
        EXPECT_TRUE(focused->state().focused);
        EXPECT_TRUE(focused->state().selected);
    }
    // Children 2 and 6 are Page 0 and Page 4, both focused earlier. The moves end on Page 2, so
    // neither may still claim focus.
    EXPECT_FALSE(iface->child(2)->state().focused);
    EXPECT_FALSE(iface->child(6)->state().focused);
}

TEST_F(MenuAccessibleTest, TheFilterLeavesTheMatchesAndSaysHowMany) {
    // Page 42421, fetched before filtering, so the same interface can be followed while its index
    // changes.
    QAccessibleInterface *kept = iface->child(2 + 42421);
    for (const QChar c : QStringLiteral("page 4242"))
        key(0, QString(c));
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names << childName(i);
    // "Page 4242" and "Page 42420" to "Page 42429" but the separator row 42425.
    QStringList expected = {"Add Bookmark", ""};
    expected << "Page 4242";
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9})
        expected << QStringLiteral("Page 4242%1").arg(i);
    expected << ""
             << "remove after launch"
             << "Quit";
    EXPECT_EQ(names, expected);
    // Only section rows count: Page 4242 and nine longer numbers. The fixed rows stay listed but
    // are not matches.
    EXPECT_EQ(iface->text(QAccessible::Description), "Filter page 4242: 10 matches");
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), "Page 4242");
    // A row the filter keeps has its new index; one it hides is no child.
    EXPECT_EQ(iface->indexOfChild(kept), 2 + 2);
    // The filter is now "page 42420", which Page 42421 no longer matches.
    key(0, "0");
    EXPECT_EQ(iface->indexOfChild(kept), -1);
    // Escape drops the filter, and the row gets its unfiltered index back.
    key(Qt::Key_Escape);
    EXPECT_EQ(iface->indexOfChild(kept), 2 + 42421);
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty());
}

TEST_F(MenuAccessibleTest, RowsNameTheAlternateTheyShow) {
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
    menu.showItemsForModifiers(Modifiers::shift | Modifiers::control);
    // This row has no alternate, so it keeps its title under the same modifiers.
    EXPECT_EQ(childName(0), "Add Bookmark");
    EXPECT_EQ(childName(2), "Delete Page 0");
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), "Delete Page 0");
    // The missing file's alternate still deletes it: enabled.
    EXPECT_FALSE(iface->child(5)->state().disabled);
    menu.showItemsForModifiers(0);
    EXPECT_EQ(childName(2), "Page 0");
    EXPECT_TRUE(iface->child(5)->state().disabled);
}

TEST_F(MenuAccessibleTest, PressChoosesTheRowAndDisabledRowsHaveNoAction) {
    // Child 5 is the row without a target. It still offers an action interface, but with an empty
    // list of actions.
    QAccessibleActionInterface *disabled = iface->child(5)->actionInterface();
    ASSERT_NE(disabled, nullptr);
    EXPECT_TRUE(disabled->actionNames().isEmpty());
    QAccessibleActionInterface *page = iface->child(4)->actionInterface();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->actionNames(), QStringList({QAccessibleActionInterface::pressAction()}));
    page->doAction(QAccessibleActionInterface::pressAction());
    // Pending events run before the checks, so a choice delivered through the event queue has
    // arrived by then.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.titles, QStringList({"Page 2"}));
    EXPECT_FALSE(menu.isVisible());
}

} // namespace

#include "MenuAccessibleTest.moc"
