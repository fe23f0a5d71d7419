// Captures from the browsers and the music player: two scripts each, one bookmark.
#include "open/ActionHandler.h"

#include "platform/ScriptRunner.h"
#include "store/ArrayHandler.h"

#include <QDateTime>

namespace {

struct TwoOutputs {
    QString first;
    QString second;
};

// Runs the capture's two scripts in order, the second whatever the first gave.
// A failed or missing script counts as no output.
TwoOutputs runPair(ActionHandler &h, const QString &first, const QString &second) {
    const ScriptRunner runner;
    TwoOutputs out;
    ScriptResult r = runner.run(first);
    if (r.failed)
        h.errorInfo = r.error;
    out.first = r.result;
    r = runner.run(second);
    if (r.failed)
        h.errorInfo = r.error;
    out.second = r.result;
    return out;
}

Bookmark record(const QString &type, const QString &path, const QString &title, qint32 id,
                const QDateTime &date) {
    Bookmark b;
    b.setString(BookmarkKey::type, type);
    b.setString(BookmarkKey::path, path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, 0);
    b.setDate(BookmarkKey::date, date);
    b.setInteger(BookmarkKey::id, id);
    return b;
}

// The page captures differ only in their scripts and the stored "program".
void addPage(ActionHandler &h, const QString &urlScript, const QString &titleScript,
             const QString &program) {
    const QDateTime date = QDateTime::currentDateTimeUtc();
    const TwoOutputs out = runPair(h, urlScript, titleScript);
    h.as_output2 = out.second;
    if (!h.entries)
        h.entries = &ArrayHandler::sharedArrayHandler();
    const qint32 id = h.entries->getID() + 1;
    if (out.first.isEmpty() || out.second.isEmpty()) {
        h.showFailureAlert(2, QStringLiteral("Invalid URL pattern."));
        return;
    }
    Bookmark b = record(BookmarkKind::website, out.first, out.second, id, date);
    b.setString(BookmarkKey::program, program);
    h.entries->appendContent(b);
    h.reloadAndNotify();
}

} // namespace

void ActionHandler::addSafari() {
    addPage(*this, QStringLiteral("as-get-safari-url"), QStringLiteral("as-get-safari-title"),
            QStringLiteral("safari"));
}

void ActionHandler::addChrome() {
    addPage(*this, QStringLiteral("as-get-chrome-url"), QStringLiteral("as-get-chrome-title"),
            QStringLiteral("chrome"));
}

void ActionHandler::addFirefox() {
    addPage(*this, QStringLiteral("as-get-firefox-url"), QStringLiteral("as-get-firefox-title"),
            QStringLiteral("firefox"));
}

void ActionHandler::addiTunes() {
    const QDateTime date = QDateTime::currentDateTimeUtc();
    const TwoOutputs out = runPair(*this, QStringLiteral("as-get-iTunes-track"),
                                   QStringLiteral("as-get-iTunes-artist"));
    as_output2 = out.second;
    if (!entries)
        entries = &ArrayHandler::sharedArrayHandler();
    const qint32 id = entries->getID() + 1;
    if (out.first.isEmpty()) {
        showFailureAlert(1, QStringLiteral("Start a song or video in iTunes in order to add it to "
                                           "your bookmarks."));
        return;
    }
    // The track is the "path": what the opener finds the track again by.
    titleiTunes = QStringLiteral("%1 (%2)").arg(out.first, out.second);
    entries->appendContent(record(BookmarkKind::iTunes, out.first, titleiTunes, id, date));
    reloadAndNotify();
}
