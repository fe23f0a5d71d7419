// Captures from mail and its address book.
#include "open/ActionHandler.h"

#include "platform/ScriptRunner.h"
#include "store/ArrayHandler.h"

#include <QDateTime>

namespace {
// The script's output, or empty when it failed (its error kept in errorInfo).
QString runCaptureScript(const QString &name, ScriptError &errorInfo) {
    const ScriptResult result = ScriptRunner().run(name);
    if (result.failed)
        errorInfo = result.error;
    return result.result;
}
} // namespace

// Makes one Bookmark for each selected message. The records, k and mailTitle are members and not
// locals because noticeText() reads k and mailTitle once the loop is over.
void ActionHandler::addEmail() {
    const qint32 counter = 0;
    const QDateTime date = QDateTime::currentDateTime();

    const QString output = runCaptureScript(QStringLiteral("as-get-emails"), errorInfo);
    // No output means nothing was selected or the script failed, and the user is told. Output that
    // parses to no records returns below without an alert or a refresh.
    if (output.isEmpty()) {
        showFailureAlert(1,
                         QStringLiteral("Select the e-mails you want to add to your bookmarks."));
        return;
    }
    emailsSeparated = StringHandler().getEmailArray(output);
    if (emailsSeparated.isEmpty())
        return;

    // Ends at the number of messages, which the notice uses to choose between one title and the
    // plural text.
    for (k = 0; k < emailsSeparated.size(); ++k) {
        const ParsedRecord &message = emailsSeparated[k];
        // Both values go in with a single arg() call, so a "%2" inside a subject stays as text.
        // Subject "Hello" and name "Ann" give "Hello (Ann)".
        mailTitle = QStringLiteral("%1 (%2)").arg(message.value(QStringLiteral("mail-title")),
                                                  message.value(QStringLiteral("mail-name")));
        Bookmark bookmark;
        bookmark.setString(BookmarkKey::type, BookmarkKind::mail);
        // For mail the path is the message's ID and not a place on disk; mailbox, server and mail
        // path are kept under keys of their own.
        bookmark.setString(BookmarkKey::path, message.value(QStringLiteral("mail-ID")));
        bookmark.setString(BookmarkKey::title, mailTitle);
        bookmark.setString(BookmarkKey::mailbox, message.value(QStringLiteral("mail-inbox")));
        bookmark.setString(BookmarkKey::mailserver, message.value(QStringLiteral("mail-server")));
        bookmark.setString(BookmarkKey::mailpath, message.value(QStringLiteral("mail-path")));
        bookmark.setInteger(BookmarkKey::counter, counter);
        bookmark.setDate(BookmarkKey::date, date);
        bookmark.setInteger(BookmarkKey::id, entries->getID() + 1);
        entries->appendContent(bookmark);
    }
    reloadAndNotify();
}

// Follows the same steps as addEmail(), but the title comes straight from the record and no
// running title is kept: the notice looks it up in vCardSeparated.
void ActionHandler::addvCard() {
    const qint32 counter = 0;
    const QDateTime date = QDateTime::currentDateTime();

    const QString output = runCaptureScript(QStringLiteral("as-get-vCard"), errorInfo);
    if (output.isEmpty()) {
        showFailureAlert(1, QStringLiteral("Select the vCards you want to add to your bookmarks."));
        return;
    }
    vCardSeparated = StringHandler().getAddressArray(output);
    if (vCardSeparated.isEmpty())
        return;

    // A member for the sake of noticeText(), which takes the title at j - 1 when j ends at 1.
    for (j = 0; j < vCardSeparated.size(); ++j) {
        const ParsedRecord &card = vCardSeparated[j];
        Bookmark bookmark;
        bookmark.setString(BookmarkKey::type, BookmarkKind::vCard);
        bookmark.setString(BookmarkKey::path, card.value(QStringLiteral("path")));
        bookmark.setString(BookmarkKey::title, card.value(QStringLiteral("title")));
        bookmark.setInteger(BookmarkKey::counter, counter);
        bookmark.setDate(BookmarkKey::date, date);
        // Depends on the append at the end of the previous pass, so the ID has to be read inside
        // the loop.
        bookmark.setInteger(BookmarkKey::id, entries->getID() + 1);
        entries->appendContent(bookmark);
    }
    reloadAndNotify();
}
