// The mail and address-book captures: records parsed from the scripts' output
// become bookmarks, and the shortcut's notice tells one from several.
#include "support/CaptureFixture.h"

#include "text/StringHandler.h"

namespace {

// Joins with the separator the parser splits on, so an empty field still takes its place. Mail
// fields run Message-ID, sender, subject, mailbox, server, path; a card has its name first and its
// path second.
QString message(const QStringList &fields) {
    return fields.join(StringHandler::fieldSeparator);
}
// A list of one comes out as that record alone, with no separator in it, which is what the seeding
// step relies on.
QString records(const QStringList &list) {
    return list.join(StringHandler::recordSeparator);
}

// The title is made as subject, then sender in brackets, so this record gives "Engines (Ada)".
const QString ada = message({"<1@example.org>", "Ada", "Engines", "Inbox", "UNKNOWNX",
                             "/home/u/.thunderbird/p/Mail/Local Folders/Inbox"});
// The double quotes and the ampersand stay in the stored title, while the notice is expected to
// show the double quotes as single ones.
const QString grace = message({"<2@example.org>", "Grace", "Re: \"bugs\" & moths", "Archive",
                               "imap.example.org", "imap://grace@imap.example.org/Archive"});
// The sender is empty but the record still has six fields, so it is kept and titled "Subject ()".
const QString anonymous = message({"<3@example.org>", "", "Subject", "Inbox", "UNKNOWNX", "/m"});
// The record form: a header line, then one record a line, fields apart by tabs.
QString recordForm(const QList<QStringList> &list) {
    // The newline goes before each record, so the text has no trailing line end, and an empty list
    // gives the header alone.
    QString out = StringHandler::recordsHeader;
    for (const QStringList &fields : list)
        out += "\n" + fields.join('\t');
    return out;
}
const QString card1 = message({"Ada Lovelace", "card-1"});
const QString card2 = message({"Grace Hopper", "card-2"});

class ActionHandlerMailTest : public CaptureFixture {};

// Each case replays a script's output through the shortcut, then compares the bookmarks appended
// to the list and the one notice shown. The notice follows what was added, not what was selected:
// two records of which one is malformed give the wording for a single message.
TEST_F(ActionHandlerMailTest, RecordsBecomeBookmarksAndTheNoticeCountsThem) {
    struct Case {
        const char *what;
        const char *program;
        QString output;
        bool seedWithFirst;       // the list already holds what the first record makes
        // Holds just what the capture under test appends; a seeded bookmark is not listed. A card
        // row stops after three values, so indexes 3 to 5 exist for mail only.
        QList<QStringList> added; // type, path, title, then mailbox, mailserver, mailpath
        QString notice;
    } cases[] = {
        {"one message",
         "Mail",
         ada,
         false,
         {{"mail", "<1@example.org>", "Engines (Ada)", "Inbox", "UNKNOWNX",
           "/home/u/.thunderbird/p/Mail/Local Folders/Inbox"}},
         "'Engines (Ada)'\nfrom Thunderbird added."},
        {"three messages",
         "Mail",
         records({ada, grace, anonymous}),
         false,
         {{"mail", "<1@example.org>", "Engines (Ada)", "Inbox", "UNKNOWNX",
           "/home/u/.thunderbird/p/Mail/Local Folders/Inbox"},
          {"mail", "<2@example.org>", "Re: \"bugs\" & moths (Grace)", "Archive", "imap.example.org",
           "imap://grace@imap.example.org/Archive"},
          {"mail", "<3@example.org>", "Subject ()", "Inbox", "UNKNOWNX", "/m"}},
         "Mail messages added to the bookmarks."},
        {"no sender's name",
         "Mail",
         anonymous,
         false,
         {{"mail", "<3@example.org>", "Subject ()", "Inbox", "UNKNOWNX", "/m"}},
         "'Subject ()'\nfrom Thunderbird added."},
        {"a message already there is told so",
         "Mail",
         ada,
         true,
         {},
         "'Engines (Ada)' is already a bookmark."},
        {"a malformed record is dropped, the count follows the parse",
         "Mail",
         records({message({"<9@x>", "five", "fields", "only", "here"}), grace}),
         false,
         {{"mail", "<2@example.org>", "Re: \"bugs\" & moths (Grace)", "Archive", "imap.example.org",
           "imap://grace@imap.example.org/Archive"}},
         "'Re: 'bugs' & moths (Grace)'\nfrom Thunderbird added."},
        {"the record form: header values that look like the old separators stay whole",
         "Mail",
         recordForm({{"<4@x>", "Bob_", "________", "Inbox", "UNKNOWNX", "/m"},
                     {"<5@x>", "Smith <ops>", "a___&___b", "Inbox", "UNKNOWNX", "/m"}}),
         false,
         {{"mail", "<4@x>", "________ (Bob_)", "Inbox", "UNKNOWNX", "/m"},
          {"mail", "<5@x>", "a___&___b (Smith <ops>)", "Inbox", "UNKNOWNX", "/m"}},
         "Mail messages added to the bookmarks."},
        {"one card",
         "Address Book",
         card1,
         false,
         {{"vCard", "card-1", "Ada Lovelace"}},
         "'Ada Lovelace'\nfrom the Thunderbird address book added."},
        {"two cards",
         "Address Book",
         records({card1, card2}),
         false,
         {{"vCard", "card-1", "Ada Lovelace"}, {"vCard", "card-2", "Grace Hopper"}},
         "Contacts added to the bookmarks."},
        {"a card already there is told so",
         "Address Book",
         card1,
         true,
         {},
         "'Ada Lovelace' is already a bookmark."},
        {"the record form's cards",
         "Address Book",
         recordForm({{"Ada_", "UID:1;EMAIL:a@x"}}),
         false,
         {{"vCard", "UID:1;EMAIL:a@x", "Ada_"}},
         "'Ada_'\nfrom the Thunderbird address book added."},
        {"the first of two cards already there",
         "Address Book",
         records({card1, card2}),
         true,
         {{"vCard", "card-2", "Grace Hopper"}},
         "1 of 2 selected items from Thunderbird added."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Decides both the script to fake and which fields are compared further down.
        const bool mail = QLatin1String(c.program) == QLatin1String("Mail");
        const QString script = mail ? "as-get-emails" : "as-get-vCard";
        list().replaceArray({});
        if (c.seedWithFirst) {
            // Section 0 to 0 is the text before the first record separator, or the whole text if
            // there is none. For the two cards it is card1, so the real capture meets one
            // duplicate and one new card.
            fakeCapture(c.program, script, c.output.section(StringHandler::recordSeparator, 0, 0));
            captureByShortcut();
            ASSERT_EQ(list().getUpdate().size(), 1);
        }
        // This is 0 or 1 and serves as the offset of the first new bookmark. With a seeded card,
        // the second card is looked for at index 1 and must have ID 2.
        const qsizetype seeded = list().getUpdate().size();

        fakeCapture(c.program, script, c.output);
        captureByShortcut();

        EXPECT_TRUE(alerts.isEmpty());
        const BookmarkList &got = list().getUpdate();
        // Has to stop the test on a mismatch, because the loop below indexes the list by the
        // expected count.
        ASSERT_EQ(got.size(), seeded + c.added.size());
        for (qsizetype i = 0; i < c.added.size(); ++i) {
            const Bookmark &b = *got[seeded + i];
            const QStringList &e = c.added[i];
            EXPECT_EQ(b.type(), e[0]);
            EXPECT_EQ(b.path(), e[1]);
            EXPECT_EQ(b.title(), e[2]);
            if (mail) {
                EXPECT_EQ(b.string(BookmarkKey::mailbox), e[3]);
                EXPECT_EQ(b.string(BookmarkKey::mailserver), e[4]);
                EXPECT_EQ(b.string(BookmarkKey::mailpath), e[5]);
            } else {
                // A card must not carry the key at all; an empty mailbox would fail here.
                EXPECT_FALSE(b.contains(BookmarkKey::mailbox));
            }
            EXPECT_EQ(b.integer(BookmarkKey::counter), 0);
            // IDs go on from the bookmarks already held, with no gap for a dropped or duplicate
            // record, since the list was emptied at the start of the case.
            EXPECT_EQ(b.id(), seeded + i + 1);
            // Bookmarks from one capture share a single date. The comparison starts at the first
            // new one, as a seeded bookmark comes from an earlier capture.
            EXPECT_EQ(b.date(), got[seeded]->date());
        }
        EXPECT_EQ(notices(), QStringList{c.notice});
    }
}

// Two outcomes that both leave the list empty: no output at all asks the user to select something,
// while output that yields no valid record ends silently, with neither alert nor notice.
TEST_F(ActionHandlerMailTest, NothingSelectedOrNothingParsedAddsNothing) {
    struct Case {
        const char *program, *script;
        QString output;
        QString alert; // empty: no alert either
    } cases[] = {
        {"Mail", "as-get-emails", "", "Select the e-mails you want to add to your bookmarks."},
        {"Address Book", "as-get-vCard", "",
         "Select the contacts you want to add to your bookmarks."},
        {"Mail", "as-get-emails", "one_______field_______short", ""},
        {"Address Book", "as-get-vCard", "three_______fields_______here", ""},
    };
    for (const Case &c : cases) {
        // The script's name is needed in the trace because two of the cases have the same empty
        // output.
        SCOPED_TRACE(c.output.toStdString() + " from " + c.script);
        fakeCapture(c.program, c.script, c.output);
        captureByShortcut();
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(alerts.isEmpty());
        } else {
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts[0].style, Alert::Style::Informational);
            EXPECT_EQ(alerts[0].informativeText, c.alert);
        }
        // The list is not emptied between cases, so a bookmark wrongly added by one case would
        // fail the later ones too.
        EXPECT_TRUE(list().getUpdate().isEmpty());
        EXPECT_TRUE(notices().isEmpty());
    }
}

TEST_F(ActionHandlerMailTest, AMessageWithoutAMessageIDIsToldAndNotTaken) {
    // Only the Message-ID is empty. The record is otherwise well formed, so it is refused with an
    // explanation instead of being dropped like a malformed one.
    const QStringList noID = {"", "Ann", "No ID here", "Inbox", "UNKNOWNX", "/m"};
    const QStringList withID = {"<6@x>", "Bo", "Kept", "Inbox", "UNKNOWNX", "/m"};
    const QString why = "'No ID here' has no Message-ID header, and Thunderbird finds a message "
                        "again only by its Message-ID, so it cannot be bookmarked.";

    fakeCapture("Mail", "as-get-emails", recordForm({noID}));
    captureByShortcut();
    // Being the only message, it leaves nothing to announce, so the alert stands alone with no
    // notice beside it.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].messageText, "No Bookmark Added");
    EXPECT_EQ(alerts[0].informativeText, why);
    EXPECT_TRUE(list().getUpdate().isEmpty());
    EXPECT_TRUE(notices().isEmpty());

    // With another message beside it, that one is added and told first.
    fakeCapture("Mail", "as-get-emails", recordForm({noID, withID}));
    captureByShortcut();
    ASSERT_EQ(list().getUpdate().size(), 1);
    EXPECT_EQ(list().getUpdate()[0]->path(), "<6@x>");
    // The refused message is left out of the count: two were selected, yet the notice has the
    // wording for one.
    EXPECT_EQ(notices(), QStringList{"'Kept (Bo)'\nfrom Thunderbird added."});
    ASSERT_EQ(alerts.size(), 1);
    // The heading changes because something was added, but the reason stays word for word the
    // same.
    EXPECT_EQ(alerts[0].messageText, "Not Every Message Added");
    EXPECT_EQ(alerts[0].informativeText, why);
}

} // namespace
