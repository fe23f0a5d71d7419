// The menu as a tray host reads it over com.canonical.dbusmenu: the layout of the fixed
// rows and the first rows of a long section, the properties a host draws, the update
// signal, and clicks carried out on the rows the host showed.
#include "platform/MenuExport.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/MenuSection.h"
#include "platform/Modifiers.h"
#include "support/QStringPrinting.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void open(MenuItem *sender) { chosen << sender->tag(); }
    QList<int> chosen;
};

// Rows tagged with their Bookmark's ID (first + row); every tenth a separator (rows 5, 15,
// ...), row 3 without a target (its file gone).
class Section : public MenuSection {
public:
    Section(int count, int first, QObject *target)
        : m_count(count), m_first(first), m_target(target) {}
    int rowCount() const override { return m_count; }
    int itemsPerRow() const override { return 2; }
    bool rowIsSeparator(int row) const override { return row % 10 == 5; }
    int separatorsIn(int begin, int end) const override {
        return end <= begin ? 0 : (end + 4) / 10 - (begin + 4) / 10;
    }
    QString rowTitle(int row) const override { return QStringLiteral("Page_%1").arg(tag(row)); }
    QList<MenuItem *> makeRow(int row) const override {
        ++made;
        if (rowIsSeparator(row))
            return {MenuItem::separatorItem()};
        auto *item = new MenuItem(rowTitle(row), "open");
        item->setTag(tag(row));
        item->setTarget(row == 3 ? nullptr : m_target);
        auto *alternate = new MenuItem(QStringLiteral("Delete"), "open");
        alternate->setTag(-1);
        alternate->setTarget(m_target);
        alternate->setAlternate(true);
        alternate->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::control);
        return {item, alternate};
    }
    int tag(int row) const { return m_first + row; }
    mutable int made = 0;

private:
    int m_count, m_first;
    QObject *m_target;
};

class MenuExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        MenuItem *add = menu.addItemWithTitle("Add Bookmark", "open");
        add->setTarget(&receiver);
        add->setImage(QStringLiteral("file-add"));
        menu.addItem(MenuItem::separatorItem());
        section = std::make_shared<Section>(100000, 1000, &receiver);
        rebuild(section);
        menu.setFixedItems(2, 3);
    }

    // As the menu's handler rebuilds: everything after the first two items goes, the
    // section and the rows below come again.
    void rebuild(std::shared_ptr<Section> with) {
        while (menu.numberOfItems() > 2)
            menu.removeItemAtIndex(menu.numberOfItems() - 1);
        menu.addSection(with);
        menu.addItem(MenuItem::separatorItem());
        MenuItem *remove = menu.addItemWithTitle("remove after launch", "open");
        remove->setTarget(&receiver);
        remove->setImage(QStringLiteral("checked"));
        MenuItem *quit = menu.addItemWithTitle("Quit", "open");
        quit->setTag(7);
        quit->setTarget(&receiver);
    }

    QList<std::pair<int, QVariantMap>> rows() {
        QList<std::pair<int, QVariantMap>> out;
        for (const DBusMenuTypes::LayoutItem &child : exporter.layout(0, -1, {}).children)
            out << std::pair(child.id, child.properties);
        return out;
    }
    static QStringList labels(const QList<std::pair<int, QVariantMap>> &rows) {
        QStringList out;
        for (const auto &[id, properties] : rows)
            out << (properties.value("type") == "separator" ? QStringLiteral("-")
                                                            : properties.value("label").toString());
        return out;
    }
    static int idOf(const QList<std::pair<int, QVariantMap>> &rows, const QString &label) {
        for (const auto &[id, properties] : rows) {
            if (properties.value("label") == label)
                return id;
        }
        return -1;
    }

    Receiver receiver;
    Menu menu;
    std::shared_ptr<Section> section;
    MenuExport exporter{&menu};
};

TEST_F(MenuExportTest, LayoutHoldsTheFixedRowsAndTheFirstRowsOfALongSection) {
    const auto shown = rows();
    QStringList wanted = {"Add Bookmark", "-"};
    int bookmarks = 0;
    for (int row = 0; bookmarks < MenuExport::shownSectionRows; ++row) {
        if (row % 10 == 5) {
            wanted << "-";
            continue;
        }
        // A title's underscore is doubled: alone it marks the access key.
        wanted << QStringLiteral("Page__%1").arg(1000 + row);
        ++bookmarks;
    }
    wanted << MenuExport::moreTitle() << "-"
           << "remove after launch"
           << "Quit";
    EXPECT_EQ(labels(shown), wanted);
    // Only the rows shown were made, not the hundred thousand.
    EXPECT_LT(section->made, 40);

    // An image goes as PNG bytes; a row without one has none.
    EXPECT_TRUE(shown[0].second.value("icon-data").toByteArray().startsWith("\x89PNG"));
    EXPECT_FALSE(shown[2].second.contains("icon-data"));
    // A row whose file is gone is disabled; the checked item is a checkmark that is on.
    EXPECT_EQ(shown[2 + 3].second.value("enabled"), QVariant(false));
    EXPECT_FALSE(shown[2].second.contains("enabled"));
    const QVariantMap remove = shown[shown.size() - 2].second;
    EXPECT_EQ(remove.value("toggle-type"), "checkmark");
    EXPECT_EQ(remove.value("toggle-state"), 1);

    // Ids are unique; asked for some properties, a host gets those only.
    QSet<int> ids;
    for (const auto &[id, properties] : shown)
        ids.insert(id);
    EXPECT_EQ(ids.size(), shown.size());
    EXPECT_FALSE(ids.contains(0));
    const DBusMenuTypes::LayoutItem some = exporter.layout(0, -1, {"label"});
    EXPECT_EQ(some.children[2 + 3].properties.keys(), QStringList{"label"});
    EXPECT_TRUE(exporter.layout(0, 0, {}).children.isEmpty());
}

TEST_F(MenuExportTest, ShortSectionShowsEveryRowAndNoMore) {
    rebuild(std::make_shared<Section>(3, 1, &receiver));
    EXPECT_EQ(labels(rows()), (QStringList{"Add Bookmark", "-", "Page__1", "Page__2", "Page__3",
                                           "-", "remove after launch", "Quit"}));
}

TEST_F(MenuExportTest, ChangesAreSignalledOnceAHostAskedOnePerBatch) {
    QList<uint> updated;
    QObject::connect(&exporter, &MenuExport::layoutUpdated,
                     [&](uint revision, int) { updated << revision; });
    menu.addItemWithTitle("before anyone asked", "open");
    QCoreApplication::processEvents();
    EXPECT_EQ(updated.count(), 0);

    const uint before = exporter.revision();
    rows();
    rebuild(std::make_shared<Section>(50, 1000, &receiver));
    QCoreApplication::processEvents();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_GT(updated.at(0), before);
    EXPECT_EQ(updated.at(0), exporter.revision());
}

TEST_F(MenuExportTest, ClicksChooseWhatTheHostShowedAfterTheCall) {
    const auto shown = rows();
    const int page7 = idOf(shown, "Page__1007");
    const int quit = idOf(shown, "Quit");
    int more = 0;
    QObject::connect(&exporter, &MenuExport::moreChosen, [&] { ++more; });

    EXPECT_TRUE(exporter.handleEvent(page7, "clicked"));
    EXPECT_TRUE(receiver.chosen.isEmpty()); // not inside the host's call
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.chosen, QList<int>{1007});

    // The list changes before the host fetched it again: the rows it showed keep their ids
    // and still choose what they showed.
    rebuild(std::make_shared<Section>(100, 1005, &receiver));
    const auto after = rows();
    EXPECT_EQ(idOf(after, "Page__1007"), page7);
    EXPECT_EQ(idOf(after, "Quit"), quit);
    receiver.chosen.clear();
    EXPECT_TRUE(exporter.handleEvent(page7, "clicked"));
    EXPECT_TRUE(exporter.handleEvent(quit, "clicked"));
    EXPECT_TRUE(exporter.handleEvent(idOf(after, MenuExport::moreTitle()), "clicked"));
    // A disabled row, a hover and an id never given do nothing.
    EXPECT_TRUE(exporter.handleEvent(idOf(after, "Page__1008"), "clicked"));
    EXPECT_TRUE(exporter.handleEvent(page7, "hovered"));
    EXPECT_FALSE(exporter.handleEvent(99999, "clicked"));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.chosen, (QList<int>{1007, 7}));
    EXPECT_EQ(more, 1);
}

} // namespace

#include "MenuExportTest.moc"
