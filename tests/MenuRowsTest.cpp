// The menu's rows without a widget: alternates folding and chosen by the keys held,
// the fixed rows around the section, the filter, keyboard moves over disabled rows
// and the window of rows in view as it scrolls.
#include "platform/MenuRows.h"
#include "platform/MenuItem.h"
#include "platform/MenuSection.h"
#include "platform/Modifiers.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using Slot = MenuRows::Slot;

constexpr uint32_t shift = Modifiers::shift;
constexpr uint32_t control = Modifiers::control;
constexpr uint32_t option = Modifiers::option;

struct Entry {
    QString title; // "---" for a separator
    uint32_t mask = 0;
    bool alternate = false;
    bool enabled = true;
};

// Items for a MenuRows, owned here as a menu would own them.
class Items {
public:
    MenuItem *make(const Entry &entry) {
        MenuItem *item =
            entry.title == "---" ? MenuItem::separatorItem() : new MenuItem(entry.title, "open");
        item->setParent(&m_owner);
        item->setTarget(&m_owner);
        item->setEnabled(entry.enabled);
        item->setKeyEquivalentModifierMask(entry.mask);
        item->setAlternate(entry.alternate);
        return item;
    }
    void fill(MenuRows &rows, const QList<Entry> &entries) {
        for (const Entry &entry : entries)
            rows.append(make(entry));
    }

private:
    QObject m_owner;
};

QString titleOf(const MenuItem *item) {
    return item->isSeparator() ? QStringLiteral("---") : item->title();
}

// What each row shows now, top to bottom.
QStringList shownRows(const MenuRows &rows) {
    QStringList shown;
    for (int r = 0; r < rows.rowCount(); ++r)
        shown << titleOf(rows.shownItem(r));
    return shown;
}

// The items starting each row, to compare a menu's rows with another's.
QList<const MenuItem *> rowBases(const MenuRows &rows) {
    MenuRows bare = rows;
    bare.setModifiers(0xffffffff); // a mask no alternate has: every row shows its base
    QList<const MenuItem *> bases;
    for (int r = 0; r < bare.rowCount(); ++r)
        bases << bare.shownItem(r);
    return bases;
}

QStringList sectionTitles(const MenuRows &rows) {
    QStringList titles;
    for (int p = 0; p < rows.sectionSize(); ++p)
        titles << titleOf(rows.shownItem(rows.sectionRow(p)));
    return titles;
}

QString selectedTitle(const MenuRows &rows) {
    const int index = rows.selectedItem();
    return index < 0 ? QString() : titleOf(rows.items().at(index));
}

TEST(MenuRowsTest, AlternatesFoldIntoTheRowAboveAndTheHeldMaskPicksOne) {
    Items items;
    MenuRows rows;
    items.fill(rows, {
                         {"open", shift},
                         {"delete", shift | control, true},
                         {"reveal", shift | option, true},
                         {"also shift+ctrl", shift | control, true},
                         {"---"},
                         {"alt under a separator", control, true},
                         {"alt under an alternate", option, true},
                         {"plain"},
                     });
    ASSERT_EQ(rows.rowCount(), 5);

    const struct {
        uint32_t held;
        QStringList shown;
    } cases[] = {
        {0, {"open", "---", "alt under a separator", "alt under an alternate", "plain"}},
        {shift, {"open", "---", "alt under a separator", "alt under an alternate", "plain"}},
        // The first alternate with the mask wins over a later one with the same mask.
        {shift | control,
         {"delete", "---", "alt under a separator", "alt under an alternate", "plain"}},
        {shift | option,
         {"reveal", "---", "alt under a separator", "alt under an alternate", "plain"}},
        // Exactly the mask: a subset or superset of it shows the base.
        {control, {"open", "---", "alt under a separator", "alt under an alternate", "plain"}},
        {shift | control | option,
         {"open", "---", "alt under a separator", "alt under an alternate", "plain"}},
    };
    for (const auto &c : cases) {
        rows.setModifiers(c.held);
        EXPECT_EQ(shownRows(rows), c.shown) << "held " << std::hex << c.held;
    }

    rows.setModifiers(shift | control);
    EXPECT_TRUE(rows.isShown(rows.items().at(1)));
    EXPECT_FALSE(rows.isShown(rows.items().at(0)));
    EXPECT_FALSE(rows.isShown(rows.items().at(3)));
    EXPECT_EQ(rows.rowOf(rows.items().at(3)), 0);
    EXPECT_TRUE(rows.setModifiers(0));
    EXPECT_FALSE(rows.setModifiers(0));
}

TEST(MenuRowsTest, RowsAfterRemovalsAndFlagChangesAreThoseOfTheSameItemsAppendedAnew) {
    const QList<Entry> menu = {
        {"a", shift},
        {"a del", shift | control, true},
        {"---"},
        {"b", shift},
        {"b del", shift | control, true},
        {"c"},
        {"c del", control, true},
        {"---"},
        {"lone", option, true},
        {"d"},
    };
    const struct {
        const char *what;
        QList<int> removed; // indices, in turn
    } cases[] = {
        {"an item from the end", {9}},
        {"from the end: a base, the lone alternate, its separator", {9, 8, 7}},
        {"an alternate in the middle", {6}},
        {"a base in the middle: its alternate folds into the row above", {5}},
        {"a base under a separator: its alternate starts a row", {3}},
        {"the first item: its alternate starts the first row", {0}},
        {"a separator: the alternate under it folds into the row above", {7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        MenuRows rows;
        items.fill(rows, menu);
        ASSERT_EQ(rows.rowCount(), 7);
        QList<MenuItem *> kept = rows.items();
        for (int index : c.removed) {
            EXPECT_EQ(rows.takeAt(index), kept.at(index));
            kept.removeAt(index);
        }
        EXPECT_EQ(rows.items(), kept);
        // Read before the fresh rows are built: items remember their place in one menu.
        const QList<const MenuItem *> bases = rowBases(rows);
        QList<int> rowOfItem;
        for (const MenuItem *item : kept)
            rowOfItem << rows.rowOf(item);
        MenuRows fresh;
        for (MenuItem *item : kept)
            fresh.append(item);
        EXPECT_EQ(bases, rowBases(fresh));
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(rowOfItem.at(i), fresh.rowOf(kept.at(i)))
                << titleOf(kept.at(i)).toStdString();
    }

    Items items;
    MenuRows rows;
    items.fill(rows, menu);
    EXPECT_EQ(rows.takeAt(-1), nullptr);
    EXPECT_EQ(rows.takeAt(10), nullptr);
    // An alternate no longer: "a del" is a row of its own once the rows are told.
    rows.items().at(1)->setAlternate(false);
    rows.invalidate();
    EXPECT_EQ(shownRows(rows), QStringList({"a", "a del", "---", "b", "c", "---", "lone", "d"}));
}

// Fixed rows are counted in items, so an alternate of a fixed row stays fixed with it.
TEST(MenuRowsTest, FixedItemsSplitTheRowsAroundTheSection) {
    Items items;
    MenuRows rows;
    items.fill(rows, {
                         {"Add"},
                         {"---"},
                         {"one", shift},
                         {"one del", shift | control, true},
                         {"two"},
                         {"---"},
                         {"remove", shift},
                         {"remove alt", shift | option, true},
                         {"Quit"},
                     });
    ASSERT_EQ(rows.rowCount(), 7);
    const struct {
        int head, tail;
        int headRows, tailBegin;
        QStringList section;
    } cases[] = {
        {0, 0, 0, 7, {"Add", "---", "one", "two", "---", "remove", "Quit"}},
        {2, 3, 2, 4, {"one", "two"}}, // the closing separator goes with the tail
        {2, 4, 2, 4, {"one", "two"}},
        {3, 3, 3, 4, {"two"}}, // a head cut inside a row's items ends after that row
        {2, 0, 2, 7, {"one", "two", "---", "remove", "Quit"}},
        {0, 9, 0, 0, {}},
        {20, 20, 7, 7, {}},
        {-1, -1, 0, 7, {"Add", "---", "one", "two", "---", "remove", "Quit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " tail " << c.tail);
        rows.setFixedItems(c.head, c.tail);
        EXPECT_EQ(rows.headRows(), c.headRows);
        EXPECT_EQ(rows.tailBegin(), c.tailBegin);
        EXPECT_EQ(sectionTitles(rows), c.section);
    }
}

class MenuRowsFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        items.fill(rows, {
                             {"Add page"},
                             {"---"},
                             {"Über uns", shift},
                             {"page del", shift | control, true},
                             {"über alles"},
                             {"UEBER"},
                             {"---"},
                             {"日本語のページ"},
                             {"Tokyo 日本", 0, false, false},
                             {"Plain page"},
                             {"Row 1"},
                             {"Row 12"},
                             {"---"},
                             {"Quit page"},
                         });
        rows.setFixedItems(2, 2);
    }

    Items items;
    MenuRows rows;
};

TEST_F(MenuRowsFilterTest, MatchesTheSectionsTitlesIgnoringCase) {
    const struct {
        QString typed;
        QStringList matches;
        QString selected; // the first enabled match, which Enter opens
    } cases[] = {
        {"ü", {"Über uns", "über alles"}, "Über uns"},
        {"ÜBER", {"Über uns", "über alles"}, "Über uns"},
        {"ueber", {"UEBER"}, "UEBER"},
        // Fixed rows and alternates' titles are not searched.
        {"page", {"Plain page"}, "Plain page"},
        {"日本", {"日本語のページ", "Tokyo 日本"}, "日本語のページ"},
        {"tokyo", {"Tokyo 日本"}, ""}, // disabled: shown, not selected
        {"row 1", {"Row 1", "Row 12"}, "Row 1"},
        {"-", {}, ""}, // separators are not rows to find
        {"nothing like it", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        rows.setFilter(c.typed);
        EXPECT_EQ(sectionTitles(rows), c.matches);
        EXPECT_EQ(rows.matchCount(), c.matches.size());
        EXPECT_EQ(selectedTitle(rows), c.selected);
        rows.setFilter(QString());
        EXPECT_EQ(rows.sectionSize(), 9);
        EXPECT_EQ(rows.selected(), Slot{});
    }
}

TEST_F(MenuRowsFilterTest, TypingOnNarrowsAndEditingMatchesAnew) {
    rows.setRowHeights(20, 6);
    rows.setViewportHeight(40);
    rows.scrollTo(3);
    ASSERT_EQ(rows.top(), 3);

    // Each step gives what the filter typed at once gives.
    for (const QString typed : {"r", "ro", "row", "row 12", "row 1", "rox", "p", ""}) {
        SCOPED_TRACE(typed.toStdString());
        rows.setFilter(typed);
        MenuRows fresh = rows;
        fresh.setFilter(QString());
        fresh.setFilter(typed);
        EXPECT_EQ(sectionTitles(rows), sectionTitles(fresh));
        EXPECT_EQ(rows.top(), 0);
    }

    // After the rows change, the filter is matched against the new rows.
    rows.setFilter("row");
    rows.append(items.make({"Row 3"}));
    rows.setFixedItems(2, 3);
    rows.refilter();
    EXPECT_EQ(sectionTitles(rows), QStringList({"Row 1", "Row 12"}));
    rows.setFixedItems(2, 0);
    rows.refilter();
    EXPECT_EQ(sectionTitles(rows), QStringList({"Row 1", "Row 12", "Row 3"}));
}

// Head: "Add" (disabled); section: a, b (disabled), ---, c, d (disabled);
// tail: ---, "Quit". With Shift+Ctrl held, c shows its disabled alternate.
class MenuRowsKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        items.fill(rows, {
                             {"Add", 0, false, false},
                             {"a"},
                             {"b", 0, false, false},
                             {"---"},
                             {"c", shift},
                             {"c del", shift | control, true, false},
                             {"d", 0, false, false},
                             {"---"},
                             {"Quit"},
                         });
        rows.setFixedItems(1, 2);
        rows.setRowHeights(20, 6);
        rows.setViewportHeight(200);
    }
    QStringList walk(int step, int times) {
        QStringList visited;
        for (int i = 0; i < times; ++i) {
            rows.moveSelection(step);
            visited << selectedTitle(rows);
        }
        return visited;
    }

    Items items;
    MenuRows rows;
};

TEST_F(MenuRowsKeyboardTest, MovesSkipDisabledRowsAndSeparatorsAndWrapAround) {
    EXPECT_EQ(walk(1, 4), QStringList({"a", "c", "Quit", "a"}));
    rows.clearSelection();
    EXPECT_EQ(walk(-1, 4), QStringList({"Quit", "c", "a", "Quit"}));

    rows.setModifiers(shift | control);
    rows.clearSelection();
    EXPECT_EQ(walk(1, 3), QStringList({"a", "Quit", "a"}));

    rows.setModifiers(0);
    rows.selectLast();
    EXPECT_EQ(selectedTitle(rows), "c");
    rows.selectFirst();
    EXPECT_EQ(selectedTitle(rows), "a");
    // The pointer over a disabled row or a separator selects nothing.
    EXPECT_TRUE(rows.hover({Slot::Section, 1}));
    EXPECT_EQ(rows.selected(), Slot{});
    EXPECT_FALSE(rows.hover({Slot::Section, 2}));
    EXPECT_TRUE(rows.hover({Slot::Tail, 7}));
    EXPECT_EQ(selectedTitle(rows), "Quit");

    // Nothing selectable in the section: Home and End go to the menu's rows.
    rows.setFilter("b");
    rows.selectFirst();
    EXPECT_EQ(selectedTitle(rows), "Quit");
    rows.selectLast();
    EXPECT_EQ(selectedTitle(rows), "Quit");
    // Nothing selectable at all: moves select nothing and stop.
    rows.items().last()->setEnabled(false);
    rows.clearSelection();
    rows.moveSelection(1);
    EXPECT_EQ(rows.selected(), Slot{});
}

// 30 section rows of 20 px, a separator of 6 px after each tenth, a viewport of 100 px.
class MenuRowsScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        items.fill(rows, {{"Add"}, {"---"}});
        for (int i = 0; i < 30; ++i) {
            if (i > 0 && i % 10 == 0)
                items.fill(rows, {{"---"}});
            items.fill(rows, {{QStringLiteral("Row %1").arg(i), 0, false, i % 10 != 9}});
        }
        items.fill(rows, {{"---"}, {"Quit"}});
        rows.setFixedItems(2, 2);
        rows.setRowHeights(20, 6);
        rows.setViewportHeight(100);
    }
    // The section's rows in view, with where each starts in the viewport.
    QStringList inView() const {
        QStringList shown;
        rows.forEachRowInView([&](const MenuRows::RowInView &row) {
            if (row.slot.zone == Slot::Section)
                shown << titleOf(rows.shownItem(row.row)) + "@" + QString::number(row.y);
        });
        return shown;
    }

    Items items;
    MenuRows rows;
};

TEST_F(MenuRowsScrollTest, TheWindowOfRowsInViewFollowsTheScrollPosition) {
    EXPECT_EQ(rows.sectionSize(), 32);
    EXPECT_EQ(rows.sectionHeight(), 30 * 20 + 2 * 6);
    EXPECT_EQ(rows.headHeight(), 26);
    EXPECT_EQ(rows.tailHeight(), 26);
    // Rows 25 to 29 (positions 27 to 31) are the last viewport full.
    EXPECT_EQ(rows.maxTop(), 27);

    const struct {
        int scrollTo;
        int top;
        QStringList view;
    } cases[] = {
        {0, 0, {"Row 0@0", "Row 1@20", "Row 2@40", "Row 3@60", "Row 4@80"}},
        // A separator in view lets a sixth row start, cut at the bottom.
        {7, 7, {"Row 7@0", "Row 8@20", "Row 9@40", "---@60", "Row 10@66", "Row 11@86"}},
        {9, 9, {"Row 9@0", "---@20", "Row 10@26", "Row 11@46", "Row 12@66", "Row 13@86"}},
        {-5, 0, {"Row 0@0", "Row 1@20", "Row 2@40", "Row 3@60", "Row 4@80"}},
        {100, 27, {"Row 25@0", "Row 26@20", "Row 27@40", "Row 28@60", "Row 29@80"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scrollTo);
        rows.scrollTo(c.scrollTo);
        EXPECT_EQ(rows.top(), c.top);
        EXPECT_EQ(inView(), c.view);
    }
    EXPECT_FALSE(rows.scrollTo(200));

    // Fixed rows are in view whatever the position, each zone counting from its own top.
    QList<int> fixed;
    rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        if (row.slot.zone != Slot::Section)
            fixed << row.row << row.y;
    });
    EXPECT_EQ(fixed, QList<int>({0, 0, 1, 20, rows.tailBegin(), 0, rows.tailBegin() + 1, 6}));

    // A taller viewport takes the position back as far as the rows still fill it.
    rows.setViewportHeight(200);
    EXPECT_EQ(rows.top(), 22);
}

TEST_F(MenuRowsScrollTest, SelectingAndPagingBringTheSelectionIntoView) {
    const struct {
        const char *what;
        int startTop;
        Slot select;
        int top;
    } cases[] = {
        {"in view: stays", 0, {Slot::Section, 3}, 0},
        {"cut at the bottom: up until it is the last that fits", 7, {Slot::Section, 12}, 8},
        {"far below, past a separator: the last that fits", 0, {Slot::Section, 22}, 18},
        {"above: to the top", 20, {Slot::Section, 5}, 5},
        {"a fixed row: no scroll", 12, {Slot::Tail, rows.tailBegin() + 1}, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rows.clearSelection();
        rows.scrollTo(c.startTop);
        rows.select(c.select);
        EXPECT_EQ(rows.selected(), c.select);
        EXPECT_EQ(rows.top(), c.top);
    }

    // A page is one row less than the viewport holds; the view moves with the selection,
    // and a disabled row at the aim gives the next enabled one.
    ASSERT_EQ(rows.pageRows(), 4);
    rows.clearSelection();
    rows.scrollTo(0);
    rows.page(1);
    EXPECT_EQ(selectedTitle(rows), "Row 0"); // from nothing: the first row in view
    EXPECT_EQ(rows.top(), 0);
    rows.page(1);
    EXPECT_EQ(selectedTitle(rows), "Row 4");
    EXPECT_EQ(rows.top(), 4);
    rows.select({Slot::Section, 5});
    rows.page(1);
    EXPECT_EQ(selectedTitle(rows), "Row 10"); // the aim, Row 9, is disabled; then "---"
    EXPECT_EQ(rows.top(), 10);
    rows.page(-1);
    EXPECT_EQ(selectedTitle(rows), "Row 7");
    EXPECT_EQ(rows.top(), 6);
    rows.selectLast();
    EXPECT_EQ(selectedTitle(rows), "Row 28");
    EXPECT_EQ(rows.top(), 26);
}

// A section of `count` rows: every tenth a separator, the others "Row i" with a delete
// alternate; every seventh disabled. Counts the rows it makes.
class CountingSection : public MenuSection {
public:
    explicit CountingSection(int count) : m_count(count) {}
    int rowCount() const override { return m_count; }
    int itemsPerRow() const override { return 2; }
    bool rowIsSeparator(int row) const override { return row % 10 == 9; }
    int separatorsIn(int begin, int end) const override {
        auto upTo = [](int n) {
            return n / 10;
        }; // separators among [0, n)
        return end <= begin ? 0 : upTo(end) - upTo(begin);
    }
    QString rowTitle(int row) const override { return QStringLiteral("Row %1").arg(row); }
    QList<MenuItem *> makeRow(int row) const override {
        ++made;
        QList<MenuItem *> items;
        for (const Entry &entry : entries(row)) {
            MenuItem *item = entry.title == "---" ? MenuItem::separatorItem()
                                                  : new MenuItem(entry.title, "open");
            item->setTarget(entry.enabled ? &m_target : nullptr);
            item->setKeyEquivalentModifierMask(entry.mask);
            item->setAlternate(entry.alternate);
            items << item;
        }
        return items;
    }
    // The same row as appended items.
    QList<Entry> entries(int row) const {
        if (rowIsSeparator(row))
            return {{"---"}};
        return {{rowTitle(row), shift, false, row % 7 != 3},
                {"Delete " + rowTitle(row), shift | control, true}};
    }
    mutable int made = 0;

private:
    int m_count;
    mutable QObject m_target;
};

// Rows with "Add" and a separator above and two items below a section of `count` rows,
// either made by the section or appended item by item.
void fillAround(Items &items, MenuRows &rows, const std::shared_ptr<CountingSection> &section,
                bool appendTheSection) {
    items.fill(rows, {{"Add"}, {"---"}});
    if (appendTheSection) {
        for (int r = 0; r < section->rowCount(); ++r)
            items.fill(rows, section->entries(r));
    } else {
        rows.setSection(section, nullptr);
    }
    items.fill(rows, {{"---"}, {"Prefs"}, {"Quit", shift}, {"Quit now", shift | option, true}});
    rows.setFixedItems(2, 4);
    rows.setRowHeights(20, 6);
    rows.setViewportHeight(200);
}

TEST(MenuRowsSectionTest, ASectionGivesTheRowsOfTheSameItemsAppended) {
    auto section = std::make_shared<CountingSection>(95);
    Items items;
    MenuRows made, appended;
    fillAround(items, made, section, false);
    fillAround(items, appended, section, true);

    EXPECT_EQ(made.itemCount(), appended.itemCount());
    EXPECT_EQ(made.rowCount(), appended.rowCount());
    EXPECT_EQ(made.headRows(), appended.headRows());
    EXPECT_EQ(made.tailBegin(), appended.tailBegin());
    EXPECT_EQ(made.sectionHeight(), appended.sectionHeight());
    EXPECT_EQ(made.tailHeight(), appended.tailHeight());
    EXPECT_EQ(section->made, 0); // nothing made for the counts and heights

    for (uint32_t held : {0u, shift, shift | control, shift | option}) {
        made.setModifiers(held);
        appended.setModifiers(held);
        EXPECT_EQ(shownRows(made), shownRows(appended)) << held;
    }
    // Every item has the index the appended one has, and is found at it again.
    for (int i = 0; i < appended.itemCount(); ++i) {
        MenuItem *item = made.itemAt(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(titleOf(item), titleOf(appended.items().at(i))) << i;
        EXPECT_EQ(made.indexOf(item), i);
        EXPECT_EQ(made.rowOf(item), appended.rowOf(appended.items().at(i))) << i;
    }
    EXPECT_EQ(made.itemAt(appended.itemCount()), nullptr);

    // The filter and the keyboard see the same rows.
    made.setFilter("row 3");
    appended.setFilter("row 3");
    EXPECT_EQ(sectionTitles(made), sectionTitles(appended));
    for (auto *rows : {&made, &appended})
        rows->setFilter(QString());
    QStringList visited[2];
    for (int k = 0; k < 2; ++k) {
        MenuRows &rows = k == 0 ? made : appended;
        rows.selectFirst();
        for (int step = 0; step < 12; ++step) {
            rows.moveSelection(step < 8 ? 1 : -1);
            visited[k] << titleOf(k == 0 ? rows.itemAt(rows.selectedItem())
                                         : rows.items().at(rows.selectedItem()));
        }
        rows.selectLast();
        visited[k] << QString::number(rows.top());
    }
    EXPECT_EQ(visited[0], visited[1]);
}

TEST(MenuRowsSectionTest, RowsAreMadeWhenAskedForAndForgottenWhenManyWere) {
    const int count = 3 * MenuRows::madeRowsKept;
    auto section = std::make_shared<CountingSection>(count);
    Items items;
    MenuRows rows;
    fillAround(items, rows, section, false);

    // The rows in view, and no others.
    int inView = 0;
    rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        rows.shownItem(row.row);
        inView += row.slot.zone == Slot::Section ? 1 : 0;
    });
    EXPECT_EQ(section->made, inView);
    EXPECT_LT(inView, 20);

    // Asked again, the same items; past the rows kept, the older ones go, deleted later.
    QPointer<MenuItem> first = rows.shownItem(rows.headRows());
    EXPECT_EQ(rows.shownItem(rows.headRows()), first.data());
    for (int r = 0; r < count; ++r)
        rows.shownItem(rows.headRows() + r);
    EXPECT_LE(rows.madeItems().size(), 2 * MenuRows::madeRowsKept);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->menu(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    // Taken out, it hands back what was made; the rows after it follow those before.
    const QList<MenuItem *> made = rows.takeSection();
    EXPECT_EQ(made.size(), rows.madeItems().size() + made.size());
    qDeleteAll(made);
    EXPECT_EQ(shownRows(rows), QStringList({"Add", "---", "---", "Prefs", "Quit"}));
}

} // namespace
