// The bookmark table's rows: edits go into the list's own Bookmarks and are
// handed to the list; header clicks sort with the odd/even counter rule.
#include "prefs/BookmarkTableModel.h"

#include "store/ArrayHandler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

BookmarkRef mark(const QString &kind, const QString &title, int counter, int id) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, kind);
    b->setString(BookmarkKey::title, title);
    b->setInteger(BookmarkKey::counter, counter);
    b->setInteger(BookmarkKey::id, id);
    return b;
}

class BookmarkTableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        list = std::make_unique<ArrayHandler>(DataHandler(folder.path()));
        list->replaceArray({mark("website", "Banana", 3, 1), mark("file", "apple", 7, 2),
                            mark("mail", "cherry", 0, 3), mark("File", "Äpfel", 5, 4)});
        list->save();
        model.setList(list.get());
        model.setOwnRows(list->getUpdate());
        connect();
    }
    void connect() {
        QObject::connect(&model, &BookmarkTableModel::rowsHandedToList, [this] { ++handed; });
    }
    QStringList titles() {
        QStringList out;
        for (const BookmarkRef &b : model.rows())
            out << b->title().value_or("<none>");
        return out;
    }
    QModelIndex cell(int row, int column) { return model.index(row, column); }

    QTemporaryDir folder;
    std::unique_ptr<ArrayHandler> list;
    BookmarkTableModel model;
    int handed = 0;
};

// While a write reads the list's Bookmarks, an edit goes to a copy in the list's place,
// and the row shows that copy: the table, the list and the next save agree.
TEST_F(BookmarkTableModelTest, AnEditWhileTheListIsWrittenGoesToACopyTheRowShows) {
    const BookmarkRef apple = list->bookmarkList().at(1);
    list->replaceArray(list->bookmarkList());
    list->saveInBackground();
    ASSERT_TRUE(list->isSaving());
    for (int column :
         {int(BookmarkTableModel::TitleColumn), int(BookmarkTableModel::CounterColumn)})
        EXPECT_TRUE(model.setData(cell(1, column), column ? "9" : "Green apple", Qt::EditRole));
    EXPECT_EQ(apple->title(), "apple");
    EXPECT_EQ(apple->counter(), 7);
    EXPECT_EQ(model.at(1), list->bookmarkList().at(1).get());
    EXPECT_EQ(model.rows().at(1).get(), model.at(1));
    EXPECT_EQ(model.data(cell(1, BookmarkTableModel::TitleColumn), Qt::DisplayRole), "Green apple");
    EXPECT_EQ(model.at(1)->counter(), 9);
    list->save();
    ArrayHandler reread{DataHandler(folder.path())};
    EXPECT_EQ(reread.bookmarkList().at(1)->title(), "Green apple");
    EXPECT_EQ(reread.bookmarkList().at(1)->counter(), 9);
}

TEST(BookmarkTableModelCounter, EnteredTextTakesItsLeadingInteger) {
    const struct {
        const char *text;
        qint32 value;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"-3", -3},
        {"  +42 ", 42},
        {"", 0},
        {"- 5", 0},
        {"007", 7},
        {"3.9", 3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
        {"99999999999999999999999999", 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookmarkTableModel::counterValue(c.text), c.value) << c.text;
}

TEST_F(BookmarkTableModelTest, EditsChangeTheListsOwnBookmarkAndAreHandedBack) {
    ASSERT_FALSE(list->hasChanged());
    const Bookmark *apple = list->getUpdate()[1].get();
    EXPECT_EQ(model.data(cell(1, BookmarkTableModel::TitleColumn), Qt::DisplayRole), "apple");
    EXPECT_EQ(model.data(cell(1, BookmarkTableModel::CounterColumn), Qt::DisplayRole), 7);
    EXPECT_EQ(model.data(cell(1, BookmarkTableModel::TypeColumn), Qt::DisplayRole), "file");

    const struct {
        int column;
        const char *entered;
        const char *title;
        qint32 counter;
    } cases[] = {
        {BookmarkTableModel::TitleColumn, "Green apple", "Green apple", 7},
        {BookmarkTableModel::TitleColumn, "", "", 7}, // any text, the empty one too
        {BookmarkTableModel::CounterColumn, "12abc", "", 12},
        {BookmarkTableModel::CounterColumn, "abc", "", 0},
        {BookmarkTableModel::CounterColumn, "-3", "", -3},
        // An edit arriving for any other column than the title is a counter.
        {BookmarkTableModel::TypeColumn, "5", "", 5},
    };
    int expectedHanded = 0;
    for (const auto &c : cases) {
        EXPECT_TRUE(model.setData(cell(1, c.column), QString(c.entered), Qt::EditRole));
        EXPECT_EQ(apple->title(), QString(c.title)) << c.entered;
        EXPECT_EQ(apple->counter(), c.counter) << c.entered;
        EXPECT_EQ(apple->type(), "file");
        EXPECT_EQ(handed, ++expectedHanded);
        EXPECT_TRUE(list->hasChanged());
    }
    // The list saves the rename like any other change.
    list->save();
    ArrayHandler reread{DataHandler(folder.path())};
    EXPECT_EQ(reread.getUpdate()[1]->counter(), 5);

    // The kind is not for editing by hand; the title and the counter are.
    EXPECT_FALSE(model.flags(cell(0, BookmarkTableModel::TypeColumn)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(cell(0, BookmarkTableModel::TitleColumn)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(cell(0, BookmarkTableModel::CounterColumn)) & Qt::ItemIsEditable);
    // A row that is not there changes nothing.
    EXPECT_FALSE(model.setData(model.index(9, 0), "x", Qt::EditRole));
    EXPECT_EQ(handed, expectedHanded);
}

TEST_F(BookmarkTableModelTest, HeaderClicksSortByTheOddEvenRule) {
    using M = BookmarkTableModel;
    // The user's language orders the titles: in English "Äpfel" goes with "apfel",
    // before "apple", where code points would put it after "cherry".
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        int column;
        bool ascending;
        QStringList order;
    } clicks[] = {
        // Title: locale-aware and ignoring case, first click A to Z.
        {M::TitleColumn, true, {"Äpfel", "apple", "Banana", "cherry"}},
        {M::TitleColumn, false, {"cherry", "Banana", "apple", "Äpfel"}},
        // Kind: plain comparison, case counts ("File" before "file").
        {M::TypeColumn, true, {"Äpfel", "apple", "cherry", "Banana"}},
        // A click elsewhere makes the next title click a first one again.
        {M::TitleColumn, true, {"Äpfel", "apple", "Banana", "cherry"}},
        // Counter: the first click puts the most used first, the next the least.
        {M::CounterColumn, false, {"apple", "Äpfel", "Banana", "cherry"}},
        {M::CounterColumn, true, {"cherry", "Banana", "Äpfel", "apple"}},
        {M::CounterColumn, false, {"apple", "Äpfel", "Banana", "cherry"}},
        {M::TypeColumn, true, {"Äpfel", "apple", "cherry", "Banana"}},
        {M::TypeColumn, false, {"Banana", "cherry", "apple", "Äpfel"}},
    };
    for (const auto &c : clicks) {
        EXPECT_EQ(model.sortByColumnClick(c.column), c.ascending) << c.column;
        EXPECT_EQ(titles(), c.order) << c.column;
    }
    // Sorting never hands the rows to the list nor asks for a rebuild.
    EXPECT_EQ(handed, 0);
    EXPECT_FALSE(list->hasChanged());
    // The model's own rows: the list keeps its order.
    EXPECT_EQ(*list->getUpdate()[0]->title(), "Banana");
    QLocale::setDefault(before);
}

TEST_F(BookmarkTableModelTest, KindColumnSortsByTheWordsItShows) {
    // Stored, "app" < "file" < "vCard"; shown, "application" < "contact" < "file".
    list->replaceArray({mark("file", "a file", 0, 1), mark("vCard", "a contact", 0, 2),
                        mark("app", "an application", 0, 3)});
    model.setOwnRows(list->getUpdate());
    model.sortByColumnClick(BookmarkTableModel::TypeColumn);
    EXPECT_EQ(titles(), QStringList({"an application", "a contact", "a file"}));
}

TEST_F(BookmarkTableModelTest, SortingTheListsOwnSequenceReordersTheList) {
    model.setListRows(&list->getUpdate());
    EXPECT_FALSE(model.rowsAreOwn());
    model.sortByColumnClick(BookmarkTableModel::TitleColumn);
    EXPECT_EQ(*list->getUpdate()[0]->title(), "apple");
    EXPECT_FALSE(list->hasChanged());

    // Rows that lack the key sort after those that have it, either way.
    list->getUpdate()[2]->remove(BookmarkKey::title);
    model.sortByColumnClick(BookmarkTableModel::TitleColumn);
    EXPECT_EQ(titles().last(), "<none>");
    model.sortByColumnClick(BookmarkTableModel::TitleColumn);
    EXPECT_EQ(titles().last(), "<none>");
}

TEST_F(BookmarkTableModelTest, DeletingRowsHandsTheRestToTheList) {
    model.deleteRows({3, 0, 0, 17});
    EXPECT_EQ(titles(), QStringList({"apple", "cherry"}));
    EXPECT_EQ(handed, 1);
    ASSERT_EQ(list->getUpdate().size(), 2);
    EXPECT_EQ(*list->getUpdate()[1]->title(), "cherry");

    // No row selected: nothing goes, but the rows are still handed over.
    list->save();
    ASSERT_FALSE(list->hasChanged());
    model.deleteRows({});
    EXPECT_EQ(titles(), QStringList({"apple", "cherry"}));
    EXPECT_EQ(handed, 2);
    EXPECT_TRUE(list->hasChanged());
}

TEST_F(BookmarkTableModelTest, RowsActOnTheBookmarksShownWhenTheListChangesUnderThem) {
    model.setListRows(&list->getUpdate());
    EXPECT_EQ(titles(), QStringList({"Banana", "apple", "cherry", "Äpfel"}));
    // A menu build sorts the list's own sequence without a word to the table.
    list->sortBy(BookmarkKey::title, false, true);
    ASSERT_EQ(*list->getUpdate()[1]->title(), "Banana");
    const QModelIndex second = model.index(1, BookmarkTableModel::TitleColumn);
    // The table still shows "apple" in its second row: an edit there renames it.
    EXPECT_EQ(model.data(second, Qt::DisplayRole), "apple");
    ASSERT_TRUE(model.setData(second, "apple pie", Qt::EditRole));
    EXPECT_EQ(list->getItemByID(2)->title(), "apple pie");
    EXPECT_EQ(list->getItemByID(1)->title(), "Banana");

    // "Äpfel" goes elsewhere; the table shows it until its next reload.
    list->getUpdate().removeLast();
    EXPECT_EQ(model.rowCount(), 4);
    // Deleting the shown rows two and three takes "apple pie" and "cherry" away.
    model.deleteRows({1, 2});
    ASSERT_EQ(list->getUpdate().size(), 1);
    EXPECT_EQ(*list->getUpdate()[0]->title(), "Banana");
    EXPECT_EQ(titles(), QStringList({"Banana"}));
}

} // namespace
