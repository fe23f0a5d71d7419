#include "open/OpenHandler.h"

#include "app/SettingsKeys.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/DesktopNotification.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/ScriptRunner.h"
#include "store/ArrayHandler.h"
#include "text/StringHandler.h"

#include <QGuiApplication>

#include <optional>

namespace {

struct OpeningScript {
    QString name;
    ScriptRunner::Replacements values;
};

const QString one = QStringLiteral("___");
const QString mail1 = QStringLiteral("____1");
const QString mail2 = QStringLiteral("____2");
const QString mail3 = QStringLiteral("____3");

// The script that opens the Bookmark and the values for its placeholders, in
// order; nothing for a kind no script opens. Comparisons are exact, case included.
std::optional<OpeningScript> openingScript(const Bookmark &b, bool command) {
    const auto text = [&b](const QString &key) {
        return b.string(key).value_or(QString());
    };
    const QString kind = text(BookmarkKey::type);
    const QString path = text(BookmarkKey::path);

    if (kind == BookmarkKind::file) {
        if (command)
            return OpeningScript{"as-open-finder-folder", {{one, StringHandler().getFolder(path)}}};
        return OpeningScript{"as-open-finder-file", {{one, path}}};
    }
    if (kind == BookmarkKind::app)
        return OpeningScript{command ? "as-open-finder-folder" : "as-open-finder-file",
                             {{one, path}}};
    if (kind == BookmarkKind::folder)
        return OpeningScript{"as-open-finder-folder", {{one, path}}};
    if (kind == BookmarkKind::website) {
        const QString program = text(BookmarkKey::program);
        if (program == QLatin1String("safari"))
            return OpeningScript{"as-open-safari", {{one, path}}};
        if (program == QLatin1String("chrome"))
            return OpeningScript{"as-open-chrome", {{one, path}}};
        if (program == QLatin1String("firefox"))
            return OpeningScript{"as-open-firefox", {{one, path}}};
        // A page from a browser no capture knows: the desktop's default browser.
        return OpeningScript{"as-open-url", {{one, path}}};
    }
    if (kind == BookmarkKind::vCard)
        return OpeningScript{"as-open-vCard", {{one, path}}};
    if (kind == BookmarkKind::iTunes)
        return OpeningScript{"as-open-iTunes", {{one, path}}};
    if (kind == BookmarkKind::mail) {
        if (text(BookmarkKey::mailserver) == QLatin1String("UNKNOWNX"))
            return OpeningScript{"as-open-mail-unknown",
                                 {{mail1, text(BookmarkKey::mailpath)}, {mail3, path}}};
        return OpeningScript{"as-open-mail-account",
                             {{mail1, text(BookmarkKey::mailbox)},
                              {mail2, text(BookmarkKey::mailserver)},
                              {mail3, path}}};
    }
    return std::nullopt;
}

// The opening failure alert, with what the script said of the failure; true when the
// user chose to delete the bookmark.
bool askToDelete(const QString &storedKind, const ScriptError &error) {
    const QString kind = BookmarkKind::inWords(storedKind);
    Alert::Request request;
    request.style = Alert::Style::Critical;
    request.messageText = QStringLiteral("Failed to open %1 bookmark").arg(kind);
    request.informativeText =
        QStringLiteral("Perhaps the %1 object the bookmark points to does not exist anymore.")
            .arg(kind);
    const QString reason = error.standardError.trimmed();
    if (!reason.isEmpty())
        request.informativeText += QStringLiteral("\n\n") + reason;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("delete bookmark")};
    return Alert::run(request) == 1;
}

void rebuildMenu() {
    if (ApplicationDelegate *app = Application::delegate())
        app->reloadBookmarks();
}

void reloadTable() {
    if (ApplicationDelegate *app = Application::delegate())
        app->updateTable();
}

} // namespace

void OpenHandler::open(MenuItem *sender) {
    entries = &ArrayHandler::sharedArrayHandler();
    if (!sender)
        return; // only a row names a Bookmark
    // Taken now: a rebuild while the alert is up may delete the row.
    const qint32 id = sender->tag();
    const std::optional<Bookmark> found = entries->getItemByID(id);
    if (!found) {
        // A row left from before a change: show the list as it is now.
        rebuildMenu();
        return;
    }
    openEntry = *found;
    const QString kind = openEntry.type().value_or(QString());

    // The keys held as the row was chosen, not as the script ends: a quick Alt+Enter
    // is let go long before a slow opener returns.
    uint32_t held =
        sender->chosenWith().value_or(Modifiers::ofEvent(QGuiApplication::keyboardModifiers()));
    bool command = false;
    if (kind == BookmarkKind::file || kind == BookmarkKind::app)
        command = (held & Modifiers::command) != 0;

    // Only this run's failure counts, whatever the field held before.
    errorInfo = ScriptError();
    if (const std::optional<OpeningScript> script = openingScript(openEntry, command)) {
        const ScriptResult result = ScriptRunner().runWithValues(script->name, script->values);
        if (result.failed)
            errorInfo = result.error;
    } else {
        errorInfo.kind = ScriptError::Kind::MissingScript;
        errorInfo.detail = QStringLiteral("no opening script for the kind \"%1\"").arg(kind);
    }

    bool chosenToDelete = false;
    if (!errorInfo.isEmpty()) {
        chosenToDelete = askToDelete(kind, errorInfo);
        errorInfo = ScriptError();
        // After an alert, the keys held as it was closed.
        held = Alert::closingModifiers();
    }

    const bool option = (held & Modifiers::option) != 0;
    entries = &ArrayHandler::sharedArrayHandler();
    if (option || SettingsKeys::boolValue(SettingsKeys::entrydeleting) || chosenToDelete) {
        entries->deleteEntryByID(id);
        rebuildMenu();
        reloadTable();
    } else {
        entries->updateItemByID(id);
        reloadTable();
        // Only an order by use count changes with a count.
        if (SettingsKeys::sortOrder() == SettingsKeys::SortOrder::UseCount)
            rebuildMenu();
    }
}

void OpenHandler::deleteItem(MenuItem *sender) {
    entries = &ArrayHandler::sharedArrayHandler();
    // By the row's ID: another Bookmark may show the same shortened title.
    const std::optional<Bookmark> gone =
        sender ? entries->getItemByID(sender->tag()) : std::nullopt;
    if (gone)
        entries->deleteEntryByID(sender->tag());
    rebuildMenu();
    reloadTable();
    if (!gone || !SettingsKeys::boolValue(SettingsKeys::growl))
        return;
    // A slip of the key should cost one click, not a trip to the preferences.
    DesktopNotification::show(
        QStringLiteral("Bookmark deleted"),
        QStringLiteral("%1 is in Recently deleted.").arg(gone->title().value_or(QString())),
        QStringLiteral("Undo"), [bookmark = *gone] {
            ArrayHandler &list = ArrayHandler::sharedArrayHandler();
            if (list.trash().restore(bookmark, list)) {
                rebuildMenu();
                reloadTable();
            }
        });
}

void OpenHandler::setDeletingAutom(MenuItem *sender) {
    const int tag = sender ? sender->tag() : 0;
    SettingsKeys::setBool(SettingsKeys::entrydeleting, tag != 1);
    rebuildMenu();
    if (ApplicationDelegate *app = Application::delegate())
        app->updateDeleteAutButton();
}

void OpenHandler::showPrefWindow(QObject *sender) {
    if (ApplicationDelegate *app = Application::delegate())
        app->showPrefWindow(sender);
}

void OpenHandler::quit() {
    Application::terminate();
}
