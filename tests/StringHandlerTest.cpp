/*
 * Checks the text helpers that shorten titles, take paths apart, fold case and parse output into
 * records. Most tests run a table of inputs and expected results through the helpers, sharing no
 * state with one another. Parsing is tested in two forms: an old one with separators made of
 * underscores and ampersands, and a record form recognised by its header line, with a tab between
 * fields and a percent code for characters that would break a line or field. The array methods
 * accept both forms and differ in the number of fields they want per record.
 */
#include "text/StringHandler.h"

#include <gtest/gtest.h>

namespace {

// "0123456789" repeated and cut to n units, so every position is recognisable.
QString digits(qsizetype n) {
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s.append(QChar(char16_t(u'0' + i % 10)));
    return s;
}

} // namespace

// Up to 42 units a title passes unchanged. Beyond that, changeLength keeps the first 42 and adds
// three dots, while changeFileLength keeps the first 29 and the last 13 around the dots, so a
// file's extension stays visible. For 63 units the tail starts at 63 - 13 = 50, and both results
// have 45 units.
TEST(StringHandler, ShorteningsKeepShortTitlesAndCutLongOnesTo45Units) {
    const StringHandler h;
    const QString t63 = digits(63);
    const QString t43 = digits(43);
    struct Case {
        QString in, changeLength, changeFileLength;
    };
    const Case cases[] = {
        {QString(), QString(), QString()},
        {digits(42), digits(42), digits(42)},
        {t63, t63.left(42) + "...", t63.left(29) + "..." + t63.mid(50)},
        // 43 units: both grow to 45; the file form drops only position 29.
        {t43, t43.left(42) + "...", t43.left(29) + "..." + t43.mid(30)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(h.changeLength(c.in), c.changeLength) << c.in.toStdString();
        EXPECT_EQ(h.changeFileLength(c.in), c.changeFileLength) << c.in.toStdString();
        // The limit for cutting is 42 but the result has 45 units, so a title of 43 or 44 units
        // comes out longer than it went in.
        if (c.in.size() > 42) {
            EXPECT_EQ(h.changeLength(c.in).size(), 45);
            EXPECT_EQ(h.changeFileLength(c.in).size(), 45);
        }
    }
}

TEST(StringHandler, ShorteningCountsUtf16UnitsAndMayCutASurrogatePair) {
    const StringHandler h;
    // 41 letters, then U+1F600 (two units) at positions 41 and 42.
    const QString title = QString(41, u'a') + QString::fromUcs4(U"\U0001F600") + "b";
    // 41 letters, two units for the emoji and one for "b" make 44, which is over the limit of 42,
    // so the title is cut.
    ASSERT_EQ(title.size(), 44);
    const QString shown = h.changeLength(title);
    EXPECT_EQ(shown.size(), 45);
    // The cut after 42 units keeps position 41, the first half of the pair, and drops position 42,
    // the second half. The dots follow a lone high surrogate.
    EXPECT_TRUE(shown.at(41).isHighSurrogate());
    EXPECT_EQ(shown.mid(42), "...");
}

// The static helpers must give the same answer as shortening the title and comparing, for every
// pairing of a title with a candidate. The 45-unit title of x and y matters because it has the
// length of a shortened text without being one, so length alone cannot decide.
TEST(StringHandler, EqualsHelpersAgreeWithTheShortenedText) {
    const StringHandler h;
    const QString t63 = digits(63);
    const QString titles[] = {QString(),  "abc", digits(42),
                              digits(43), t63,   QString(44, u'x') + "y"};
    // Candidates: every title's two forms, plus near misses of the long forms.
    QStringList shown;
    // digits(43) and digits(63) shorten to the same text in both forms, since their first 42 units
    // and their last 13 agree. One shown text may therefore match several titles, and the
    // comparison below expects that.
    for (const QString &t : titles) {
        shown << t << h.changeLength(t) << h.changeFileLength(t);
        QString wrongFiller = h.changeLength(t);
        // Forms of 45 units come from titles that were cut. The first near miss has "!" for the
        // last dot; the second has the right head and dots, but its tail starts at 49 instead of
        // 50, so it differs only after the dots.
        if (wrongFiller.size() == 45)
            shown << wrongFiller.left(44) + "!" << t63.left(29) + "..." + t63.mid(49, 13);
    }
    for (const QString &t : titles) {
        for (const QString &s : shown) {
            EXPECT_EQ(StringHandler::changeLengthEquals(t, s), h.changeLength(t) == s)
                << t.toStdString() << " / " << s.toStdString();
            EXPECT_EQ(StringHandler::changeFileLengthEquals(t, s), h.changeFileLength(t) == s)
                << t.toStdString() << " / " << s.toStdString();
        }
    }
}

TEST(StringHandler, PathPieces) {
    const StringHandler h;
    // The last piece of a path, after dropping one trailing slash. Only one is dropped: "a//"
    // becomes "a/", whose last piece is empty.
    const std::pair<QString, QString> content[] = {
        {"/a/b/c.txt", "c.txt"},
        {"/a/b/Folder/", "Folder"},
        {"name", "name"},
        {"/", ""},
        {"a//", ""},
        {"", ""},
    };
    for (const auto &[in, out] : content)
        EXPECT_EQ(h.changeContent(in), out) << in.toStdString();

    // Everything up to and including the last slash. A path that ends in a slash comes back whole,
    // and a name without a slash has no folder, so the result is empty.
    const std::pair<QString, QString> folder[] = {
        {"/a/b/c.txt", "/a/b/"},
        {"/a/b/Folder/", "/a/b/Folder/"},
        {"/x", "/"},
        {"name", ""},
        {"", ""},
    };
    for (const auto &[in, out] : folder)
        EXPECT_EQ(h.getFolder(in), out) << in.toStdString();
}

TEST(StringHandler, AddressOutputSplitsIntoCardRecordsInOrder) {
    const StringHandler h;
    // Seven underscores part the fields and "___&___" parts the records. Each card has two fields,
    // title then path.
    const auto cards = h.getAddressArray("Ann_______card:1___&___Bob_______card:2");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0], (ParsedRecord{{"title", "Ann"}, {"path", "card:1"}}));
    EXPECT_EQ(cards[1], (ParsedRecord{{"title", "Bob"}, {"path", "card:2"}}));

    // Without a record separator the whole text is one record.
    const auto one = h.getAddressArray("Solo_______card:9");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].value("path"), "card:9");
}

TEST(StringHandler, EmailOutputTakesTheSixFieldsInOrder) {
    const StringHandler h;
    const auto mails = h.getEmailArray("id1_______Ann_______Hello_______INBOX_______acct_______"
                                       "/box");
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0], (ParsedRecord{{"mail-ID", "id1"},
                                      {"mail-name", "Ann"},
                                      {"mail-title", "Hello"},
                                      {"mail-inbox", "INBOX"},
                                      {"mail-server", "acct"},
                                      {"mail-path", "/box"}}));
}

TEST(StringHandler, SeparatorsSplitLeftmostFirstAndBadRecordsAreSkipped) {
    const StringHandler h;
    // Eight underscores: the first seven separate, the eighth starts the next field.
    const auto eight = h.getAddressArray("Ann________card");
    ASSERT_EQ(eight.size(), 1);
    EXPECT_EQ(eight[0].value("title"), "Ann");
    EXPECT_EQ(eight[0].value("path"), "_card");

    // A title holding the field separator gives three fields: that record goes,
    // the well-formed ones around it stay.
    const auto mixed =
        h.getAddressArray("A_______p1___&___B_______x_______p2___&___C_______p3___&___lonely");
    // Four records go in and two come out: the second has three fields and "lonely" has one, where
    // a card needs exactly two.
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0].value("title"), "A");
    EXPECT_EQ(mixed[1].value("title"), "C");

    // Empty fields are fields; the empty text is one record of one field.
    EXPECT_EQ(h.getAddressArray("_______").size(), 1);
    EXPECT_TRUE(h.getAddressArray("").isEmpty());
    // Two fields make a card but not a mail, which needs six; a short record is dropped, not
    // filled up with empty values.
    EXPECT_TRUE(h.getEmailArray("a_______b").isEmpty());
}

// Fields are split first and decoded afterwards, so a coded tab or newline ends up inside its
// field instead of ending it. Decoding covers control characters and the percent sign: %09 becomes
// a tab and %25 a percent sign, while %zz, %4 and %C3%A9 stay as written.
TEST(StringHandler, TheRecordFormKeepsEveryFieldAsWritten) {
    const StringHandler h;
    const QString head = StringHandler::recordsHeader + "\n";
    struct Case {
        const char *what;
        QString output;
        QList<QStringList> records; // empty and no form: not the record form
        bool recordForm = true;
    } cases[] = {
        {"separators of the old form are text",
         head + "Bob_\t\"Smith <ops>\"\t________\ta___&___b\n",
         {{"Bob_", "\"Smith <ops>\"", "________", "a___&___b"}}},
        {"%XX of control characters and % itself",
         head + "a%09b%0Ac%0D%25\t100%25 %zz %4 %C3%A9",
         {{"a\tb\nc\r%", "100% %zz %4 %C3%A9"}}},
        {"lowercase hex; a % at the end", head + "%0a%7f%\t", {{"\n\x7f%", ""}}},
        {"one record a line, empty lines left out",
         head + "one\n\ntwo\tfields\n",
         {{"one"}, {"two", "fields"}}},
        {"only the header: no records", StringHandler::recordsHeader, {}},
        {"another first line is the old form", "vesk-records 2\nx", {}, false},
        {"the header later on is the old form", "x\n" + head, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No value means the text is not in the record form, which differs from a value holding an
        // empty list: a lone header is the record form with no records. The header counts only as
        // the whole first line.
        const std::optional<QList<QStringList>> got = StringHandler::recordFields(c.output);
        ASSERT_EQ(got.has_value(), c.recordForm);
        if (got) {
            EXPECT_EQ(*got, c.records);
        }
    }

    // Each kind takes the records with its own number of fields.
    const auto mails = h.getEmailArray(head + "<a@x>\tBob_\t____\tInbox\tUNKNOWNX\t/p\n"
                                              "short\trecord\n"
                                              "\tNo ID\tS\tInbox\tUNKNOWNX\t/p");
    // The line "short, record" has two fields and is dropped. The last line starts with a tab, so
    // its first field is empty but it still has six, and it stays with an empty ID.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0], (ParsedRecord{{"mail-ID", "<a@x>"},
                                      {"mail-name", "Bob_"},
                                      {"mail-title", "____"},
                                      {"mail-inbox", "Inbox"},
                                      {"mail-server", "UNKNOWNX"},
                                      {"mail-path", "/p"}}));
    EXPECT_EQ(mails[1].value("mail-ID"), "");
    const auto cards = h.getAddressArray(head + "Ann\tUID:1\nno path");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0], (ParsedRecord{{"title", "Ann"}, {"path", "UID:1"}}));
}

// In the record form a path is a record of one field, so ampersands in names survive and a line
// with two fields is dropped. The old form cannot tell an ampersand in a name from a separator:
// "/h/Salt & Pepper.md" comes back as two pieces. Empty pieces between separators are left out.
TEST(StringHandler, FileAnswersTakeOnePathARecordOrTheOldPiecesBetweenAmpersands) {
    const StringHandler h;
    const QString head = StringHandler::recordsHeader + "\n";
    const struct {
        QString output;
        QStringList paths;
    } cases[] = {
        {head + "/h/Salt & Pepper.md\n/h/a & b/\n/h/line%0Abreak & %25.txt",
         {"/h/Salt & Pepper.md", "/h/a & b/", "/h/line\nbreak & %.txt"}},
        {head + "/h/x\n\n/h/two\tfields\n", {"/h/x"}},
        {"/h/Salt & Pepper.md", {"/h/Salt", "Pepper.md"}},
        {" & /a/x.txt &  & /a/y/ & ", {"/a/x.txt", "/a/y/"}},
        {"/a/x.txt", {"/a/x.txt"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(h.getFileArray(c.output), c.paths) << c.output.toStdString();
}

TEST(StringHandler, CaseFoldedIsQtsFoldingAndSharesTextWithNothingToFold) {
    const QString cases[] = {
        QString(),
        "",
        "already folded 42 ~!",
        "Bookmark Number 7 ABOUT Things",
        "@[`{ edges of A-Z and a-z: AZaz",
        // Beyond ASCII: É, ß, the Kelvin sign that folds to an ASCII k, the dotted capital I.
        QString::fromUtf8("Caf\xC3\xA9 \xC3\x89T\xC3\x89"),
        QString::fromUtf8("Stra\xC3\x9F"
                          "e"),
        QString::fromUtf8("\xE2\x84\xAA"
                          "elvin and \xC4\xB0stanbul"),
        QString::fromUcs4(U"Smile \U0001F600 A"),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString folded = StringHandler::caseFolded(text);
        EXPECT_EQ(folded, text.toCaseFolded());
        // A null and an empty QString compare equal, so the comparison above would not notice one
        // turning into the other.
        EXPECT_EQ(folded.isNull(), text.isNull());
        if (folded == text) {
            // Text that folding leaves alone must come back sharing the same buffer, not as an
            // equal copy. Empty text is exempt, as there is nothing worth sharing.
            EXPECT_TRUE(folded.isSharedWith(text) || text.isEmpty());
        }
    }
}
