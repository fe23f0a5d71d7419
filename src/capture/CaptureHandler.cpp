/*
 * Turns what the front application has selected or open into Bookmarks in the shared list. add()
 * asks a script for the application's role and hands over to one capture method, which runs its
 * own scripts, builds each entry with record() and passes it to append(). append() counts how many
 * were offered and how many the list really took, and reloadAndNotify() refreshes the views and
 * words the notice from those counts. The notice also reads titles and loop indexes left in
 * members, so it has to come after the last append().
 */
#include "capture/CaptureHandler.h"

#include "app/SettingsKeys.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Clock.h"
#include "platform/MenuItem.h"
#include "store/ArrayHandler.h"

#include <QScopeGuard>

namespace {

// A count and not a flag: the event loop can turn while a capture's alert is open, and if a second
// add() starts then, its end must not make isRunning() false for the first.
int running = 0;

// A player's track as "as-get-iTunes-track" gives it: a first line "vesk-track 1", then
// the player, the track's file (may be empty) and its title, one a line. An answer
// without that first line is the title alone, as the script once gave it.
struct TrackAnswer {
    QString player;
    QString file;
    QString title;
};

// "vesk-track 1\nplayer\n\nSong" gives the player, an empty file and the title "Song". Without the
// first line the whole answer becomes the title, and player and file stay empty.
TrackAnswer parseTrack(const QString &answer) {
    static const QString version = QStringLiteral("vesk-track 1\n");
    if (!answer.startsWith(version))
        return {QString(), QString(), answer};
    const QStringList lines = answer.mid(version.size()).split(QLatin1Char('\n'));
    TrackAnswer track;
    // value() gives an empty string past the end of the list, so an answer cut short leaves fields
    // empty instead of failing; addiTunes() then reports an empty title.
    track.player = lines.value(0);
    track.file = lines.value(1);
    // The title is the rest: a line feed in it is its own.
    track.title = lines.mid(2).join(QLatin1Char('\n'));
    return track;
}

// What a role's application is called when "as-get-program" gave the role alone.
QString nameOfRole(const QString &role) {
    if (role == QLatin1String("Finder"))
        return QStringLiteral("the file manager");
    if (role == QLatin1String("Safari"))
        return QStringLiteral("GNOME Web");
    if (role == QLatin1String("Google Chrome"))
        return QStringLiteral("Chromium");
    if (role == QLatin1String("iTunes"))
        return QStringLiteral("the player");
    if (role == QLatin1String("Mail") || role == QLatin1String("Address Book"))
        return QStringLiteral("Thunderbird");
    // A role without an entry here is its own name, and an empty role stays empty.
    return role;
}

} // namespace

bool CaptureHandler::isRunning() {
    return running > 0;
}

void CaptureHandler::add(MenuItem *sender) {
    ++running;
    // Lowers the count on every way out of add(), so no capture method has to do it before an
    // early return.
    const auto done = qScopeGuard([] { --running; });
    entries = &ArrayHandler::sharedArrayHandler();
    notify = sender && !sender->title().isEmpty();
    // The handler can be used for several captures. Counts left from the last one would make
    // noticeText() report a wrong share of added items.
    offered = added = 0;
    currentProgram = getProgram();

    if (currentProgram == QLatin1String("Finder"))
        addFile();
    else if (currentProgram == QLatin1String("Safari"))
        addSafari();
    else if (currentProgram == QLatin1String("Google Chrome"))
        addChrome();
    else if (currentProgram == QLatin1String("Mail"))
        addEmail();
    else if (currentProgram == QLatin1String("iTunes"))
        addiTunes();
    else if (currentProgram == QLatin1String("Address Book"))
        addvCard();
    else if (currentProgram == QLatin1String("Firefox"))
        addFirefox();
    else
        showFailureAlert(1, QStringLiteral("You can add bookmarks from Chromium, Google Chrome, "
                                           "Firefox, GNOME Web, Thunderbird and its address "
                                           "book, a file manager and a media player. \nNone of "
                                           "these programs is currently active."));
}

// An answer "Safari\nWeb\n" gives the role "Safari" and the name "Web". The role decides which
// capture runs and is matched exactly; the name is for texts the user reads.
QString CaptureHandler::getProgram() {
    as_getProgram = ScriptRunner().load(QStringLiteral("as-get-program")).value_or(QString());
    const QString answer = runScript(QStringLiteral("as-get-program"));
    as_getProgram.clear();
    // The role, then the application's own name on a line of its own; an answer of
    // one line names the role only.
    const qsizetype lineEnd = answer.indexOf(QLatin1Char('\n'));
    program = lineEnd < 0 ? answer : answer.left(lineEnd);
    // trimmed() drops the line feed that may end the answer. A second line that is missing or
    // blank leaves the name empty, and nameOfRole() fills it in below.
    programName = lineEnd < 0 ? QString() : answer.mid(lineEnd + 1).trimmed();
    if (programName.isEmpty())
        programName = nameOfRole(program);
    return program;
}

// A failure puts its error in errorInfo and raises no alert here; callers notice it by the empty
// output. errorInfo is not cleared by a later run that succeeds.
QString CaptureHandler::runScript(const QString &name, const ScriptRunner::Replacements &values) {
    const ScriptResult result = ScriptRunner().runWithValues(name, values);
    if (result.failed)
        errorInfo = result.error;
    return result.result;
}

ArrayHandler &CaptureHandler::list() {
    // Lets a capture method be called without add() having set the list first.
    if (!entries)
        entries = &ArrayHandler::sharedArrayHandler();
    return *entries;
}

// Whether the list took the Bookmark is seen from its size before and after. Three items of which
// one is already held end with offered 3 and added 2.
void CaptureHandler::append(const Bookmark &bookmark) {
    // Read, not handed out for changes: that would drop the list's indexes and order,
    // which every capture would then make again over the whole list.
    const qsizetype before = list().bookmarkList().size();
    list().appendContent(bookmark);
    ++offered;
    // Set for refused Bookmarks too, because the "already a bookmark" notice needs the title of
    // the one that was not added.
    lastTitle = bookmark.title().value_or(QString());
    if (list().bookmarkList().size() > before)
        ++added;
}

// Builds an entry without putting it in the list. The ID is the one free at this moment, so each
// record has to be appended before the next is made; the loops here keep to that order.
Bookmark CaptureHandler::record(const QString &kind, const QString &path, const QString &title,
                                const QDateTime &date) {
    Bookmark b;
    b.setString(BookmarkKey::type, kind);
    b.setString(BookmarkKey::path, path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, 0);
    b.setDate(BookmarkKey::date, date);
    b.setInteger(BookmarkKey::id, list().nextFreeID());
    return b;
}

// The parameter named program hides the member of that name: it is the lower-case word stored with
// the Bookmark, such as "safari", while the member holds the role the front application answered
// with.
void CaptureHandler::addPage(const QString &urlScript, const QString &titleScript,
                             const QString &program) {
    const QDateTime date = Clock::now();
    // The second script runs whatever the first gave; a page without a title may be
    // named by its address.
    const QString url = runScript(urlScript);
    // The address fills the placeholder in the title script, so the two runs cannot change places.
    // The title stays in as_output2 because noticeText() reads it there.
    as_output2 = runScript(titleScript, {{QStringLiteral("___"), url}});
    if (url.isEmpty() || as_output2.isEmpty()) {
        showFailureAlert(2, QStringLiteral("Invalid URL pattern."));
        return;
    }
    Bookmark b = record(BookmarkKind::website, url, as_output2, date);
    b.setString(BookmarkKey::program, program);
    append(b);
    reloadAndNotify();
}

void CaptureHandler::addSafari() {
    addPage(QStringLiteral("as-get-safari-url"), QStringLiteral("as-get-safari-title"),
            QStringLiteral("safari"));
}

void CaptureHandler::addChrome() {
    addPage(QStringLiteral("as-get-chrome-url"), QStringLiteral("as-get-chrome-title"),
            QStringLiteral("chrome"));
}

void CaptureHandler::addFirefox() {
    addPage(QStringLiteral("as-get-firefox-url"), QStringLiteral("as-get-firefox-title"),
            QStringLiteral("firefox"));
}

// Only the title is required. The player, the file and the artist may each come back empty without
// stopping the capture.
void CaptureHandler::addiTunes() {
    const QDateTime date = Clock::now();
    const TrackAnswer track = parseTrack(runScript(QStringLiteral("as-get-iTunes-track")));
    // The artist comes from the player the title came from.
    as_output2 =
        runScript(QStringLiteral("as-get-iTunes-artist"), {{QStringLiteral("___"), track.player}});
    if (track.title.isEmpty()) {
        showFailureAlert(
            1, QStringLiteral("Start a song or video in a media player in order to add it to "
                              "your bookmarks."));
        return;
    }
    // The "path" is what the opener finds the track again by: its file, else its title.
    titleiTunes = QStringLiteral("%1 (%2)").arg(track.title, as_output2);
    // The fallback is the bare title and not titleiTunes, whose added artist is for display. A
    // track "Song" by "Ann" without a file has the path "Song" and the title "Song (Ann)".
    const QString path = track.file.isEmpty() ? track.title : track.file;
    append(record(BookmarkKind::iTunes, path, titleiTunes, date));
    reloadAndNotify();
}

// Appends one entry for each selected path and refreshes once at the end, not once an item.
void CaptureHandler::addFile() {
    const QDateTime date = Clock::now();
    const QString output = runScript(QStringLiteral("as-get-finder"));
    if (output.isEmpty()) {
        showFailureAlert(1, QStringLiteral("You have to select the files or folders you want to "
                                           "add to the bookmark list."));
        return;
    }

    const StringHandler strings;
    for (const QString &item : strings.getFileArray(output)) {
        const QString name = strings.changeContent(item);
        // Has to be tested before the plain slash, which an application bundle also ends in. For
        // "/opt/Foo.app/" the path loses just the slash and the name loses four characters for
        // ".app".
        if (item.size() >= 5 && item.endsWith(QLatin1String(".app/"), Qt::CaseSensitive))
            append(record(BookmarkKind::app, item.chopped(1), name.chopped(4), date));
        else if (item.endsWith(QLatin1Char('/')))
            append(record(BookmarkKind::folder, item, name, date));
        else
            append(record(BookmarkKind::file, item, name, date));
    }
    reloadAndNotify();
}

// Sorts the messages first: those with an ID go into emailsSeparated and become Bookmarks, and the
// titles of the others are gathered for one alert.
void CaptureHandler::addEmail() {
    const QDateTime date = Clock::now();
    const QString output = runScript(QStringLiteral("as-get-emails"));
    if (output.isEmpty()) {
        showFailureAlert(1,
                         QStringLiteral("Select the e-mails you want to add to your bookmarks."));
        return;
    }
    // A message without a Message-ID cannot be found again: it is told, not taken.
    QStringList withoutID;
    // The member still holds the messages of the last mail capture, and the loop below only adds
    // to it.
    emailsSeparated.clear();
    for (const ParsedRecord &message : StringHandler().getEmailArray(output)) {
        if (message.value(QStringLiteral("mail-ID")).isEmpty())
            withoutID << QStringLiteral("'%1'").arg(message.value(QStringLiteral("mail-title")));
        else
            emailsSeparated << message;
    }
    // One title reads "'Hello' has no Message-ID header, ... so it cannot be bookmarked."; two are
    // joined by a comma and take "have" and "they". The text is put together before the early
    // return, as both alerts below use it.
    const QString notTaken =
        withoutID.isEmpty()
            ? QString()
            : QStringLiteral("%1 %2 no Message-ID header, and Thunderbird finds a message again "
                             "only by its Message-ID, so %3 cannot be bookmarked.")
                  .arg(withoutID.join(QStringLiteral(", ")),
                       withoutID.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"),
                       withoutID.size() == 1 ? QStringLiteral("it") : QStringLiteral("they"));
    // Nothing can be stored. If messages were left out for want of an ID the user is told why; if
    // the output held no records at all, the capture ends silently.
    if (emailsSeparated.isEmpty()) {
        if (!notTaken.isEmpty())
            showFailureAlert(1, notTaken);
        return;
    }

    // Runs over the kept messages only, so k ends at their number and messages without an ID do
    // not turn the notice into the plural.
    for (k = 0; k < emailsSeparated.size(); ++k) {
        const ParsedRecord &message = emailsSeparated[k];
        mailTitle = QStringLiteral("%1 (%2)").arg(message.value(QStringLiteral("mail-title")),
                                                  message.value(QStringLiteral("mail-name")));
        Bookmark b =
            record(BookmarkKind::mail, message.value(QStringLiteral("mail-ID")), mailTitle, date);
        b.setString(BookmarkKey::mailbox, message.value(QStringLiteral("mail-inbox")));
        b.setString(BookmarkKey::mailserver, message.value(QStringLiteral("mail-server")));
        b.setString(BookmarkKey::mailpath, message.value(QStringLiteral("mail-path")));
        append(b);
    }
    reloadAndNotify();
    // Comes after the refresh, so the stored messages already show while this alert is open. It
    // has its own heading because "No Bookmark Added" would be wrong when part of the selection
    // was taken.
    if (!notTaken.isEmpty()) {
        Alert::Request request;
        request.style = Alert::Style::Informational;
        request.messageText = QStringLiteral("Not Every Message Added");
        request.informativeText = notTaken;
        Alert::run(request);
    }
}

void CaptureHandler::addvCard() {
    const QDateTime date = Clock::now();
    const QString output = runScript(QStringLiteral("as-get-vCard"));
    if (output.isEmpty()) {
        showFailureAlert(1,
                         QStringLiteral("Select the contacts you want to add to your bookmarks."));
        return;
    }
    vCardSeparated = StringHandler().getAddressArray(output);
    if (vCardSeparated.isEmpty())
        return;

    // j ends at the number of cards and vCardSeparated is kept after the loop; the notice needs
    // both to name a single card.
    for (j = 0; j < vCardSeparated.size(); ++j) {
        const ParsedRecord &card = vCardSeparated[j];
        append(record(BookmarkKind::vCard, card.value(QStringLiteral("path")),
                      card.value(QStringLiteral("title")), date));
    }
    reloadAndNotify();
}

void CaptureHandler::showFailureAlert(int style, const QString &informativeText) {
    Alert::Request request;
    // Style 2, which addPage() passes, is critical; other values are informational.
    request.style = style == 2 ? Alert::Style::Critical : Alert::Style::Informational;
    request.messageText = QStringLiteral("No Bookmark Added");
    request.informativeText = informativeText;
    Alert::run(request);
}

// The counts are looked at before the role, so the success texts further down are reached only
// when every offered Bookmark was added, or when none was counted.
QString CaptureHandler::noticeText() const {
    const QString &p = currentProgram;
    const QString from = programName.isEmpty() ? nameOfRole(p) : programName;
    // A capture that added nothing, or not everything, must not read as a success.
    if (offered > 0 && added == 0) {
        if (offered == 1)
            return QStringLiteral("'%1' is already a bookmark.").arg(lastTitle);
        return QStringLiteral("These items are already bookmarks.");
    }
    // Three new items out of five read "3 of 5 selected items from ... added." The name goes in
    // last because each arg() call searches the whole text again, and a "%" in the name must not
    // be taken for a place to fill.
    if (added < offered)
        return QStringLiteral("%1 of %2 selected items from %3 added.")
            .arg(added)
            .arg(offered)
            .arg(from);
    if (p == QLatin1String("Google Chrome") || p == QLatin1String("Safari") ||
        p == QLatin1String("Firefox"))
        return QStringLiteral("'%1'\nfrom %2 added.").arg(as_output2, from);
    if (p == QLatin1String("Finder"))
        return QStringLiteral("selected items from %1 added.").arg(from);
    if (p == QLatin1String("iTunes"))
        return QStringLiteral("'%1'\nfrom %2 added.").arg(titleiTunes, from);
    if (p == QLatin1String("Address Book")) {
        // One card leaves j at 1 and its title at index 0. The size check keeps the index inside
        // the list if j and the records do not belong together.
        if (j < 2 && j >= 1 && j - 1 < vCardSeparated.size())
            return QStringLiteral("'%1'\nfrom the %2 address book added.")
                .arg(vCardSeparated[j - 1].value(QStringLiteral("title")), from);
        return QStringLiteral("Contacts added to the bookmarks.");
    }
    if (p == QLatin1String("Mail")) {
        // After the loop k is the number of messages stored or refused, so 1 names the title and 2
        // or more give the plural text.
        if (k < 2)
            return QStringLiteral("'%1'\nfrom %2 added.").arg(mailTitle, from);
        return QStringLiteral("Mail messages added to the bookmarks.");
    }
    return QString();
}

// Without a delegate the refresh and the animation are skipped, but the notification script can
// still run. The refresh comes before the notify check, so captures from the menu update the views
// too.
void CaptureHandler::reloadAndNotify() {
    // Asked once for the whole completion.
    ApplicationDelegate *app = Application::delegate();
    if (app) {
        app->reloadBookmarks();
        app->updateTable();
    }
    if (notify)
        return;
    if (SettingsKeys::boolValue(SettingsKeys::growl)) {
        // Quotes become apostrophes; the script run's escape then keeps every other
        // character, a backslash included, as plain text for sh.
        QString text = noticeText();
        // The text is placed inside a double-quoted string of the script.
        text.replace(QLatin1Char('"'), QLatin1Char('\''));
        runScript(QStringLiteral("as-growl-notification"), {{QStringLiteral("___"), text}});
    } else if (app) {
        app->startAnimation();
    }
}
