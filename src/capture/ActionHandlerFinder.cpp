// Capture from the file manager.
#include "open/ActionHandler.h"

#include "platform/ScriptRunner.h"
#include "store/ArrayHandler.h"

#include <QDateTime>

void ActionHandler::addFile() {
    const qint32 counter = 0;
    // Taken once before the script runs, so all items of one selection carry the same date.
    const QDateTime date = QDateTime::currentDateTime();

    const ScriptResult result = ScriptRunner().run(QStringLiteral("as-get-finder"));
    if (result.failed)
        errorInfo = result.error;
    const QString output = result.result;
    if (output.isEmpty()) {
        showFailureAlert(1, QStringLiteral("You have to select the files or folders you want to "
                                           "add to the bookmark list."));
        return;
    }

    const StringHandler strings;
    // The script answers with one string: "/a/x.txt & /a/docs/" becomes a file and a folder.
    const QStringList items = output.split(QStringLiteral(" & "));
    for (const QString &item : items) {
        // Two separators in a row, or one at either end: nothing to bookmark.
        if (item.isEmpty())
            continue;
        Bookmark bookmark;
        const QString name = strings.changeContent(item);
        // This test has to come before the one for a plain slash, since an application bundle ends
        // in a slash too. "/Applications/Foo.app/" is stored as "/Applications/Foo.app", and four
        // characters come off the name for ".app". The match is case-sensitive, so "Foo.APP/" is
        // kept as a folder.
        if (item.size() >= 5 && item.endsWith(QLatin1String(".app/"), Qt::CaseSensitive)) {
            bookmark.setString(BookmarkKey::type, BookmarkKind::app);
            bookmark.setString(BookmarkKey::path, item.chopped(1));
            bookmark.setString(BookmarkKey::title, name.chopped(4));
        } else if (item.endsWith(QLatin1Char('/'))) {
            bookmark.setString(BookmarkKey::type, BookmarkKind::folder);
            bookmark.setString(BookmarkKey::path, item);
            bookmark.setString(BookmarkKey::title, name);
        } else {
            bookmark.setString(BookmarkKey::type, BookmarkKind::file);
            bookmark.setString(BookmarkKey::path, item);
            bookmark.setString(BookmarkKey::title, name);
        }
        bookmark.setInteger(BookmarkKey::counter, counter);
        bookmark.setDate(BookmarkKey::date, date);
        // Asked again for every item, after the previous one was appended; a value read once
        // before the loop would give all items the same ID.
        bookmark.setInteger(BookmarkKey::id, entries->getID() + 1);
        entries->appendContent(bookmark);
    }
    reloadAndNotify();
}
