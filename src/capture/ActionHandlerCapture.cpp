// The front and back of every capture: which application is in front, the
// failure alert, and the completion notice.
#include "open/ActionHandler.h"

#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "platform/Alert.h"
#include "platform/MenuItem.h"
#include "platform/ScriptRunner.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"

// The exact, case-sensitive role string from getProgram() picks one capture. The list is fetched
// before that choice because addFile(), addEmail() and addvCard() use entries without a null
// check.
void ActionHandler::add(MenuItem *sender) {
    entries = &ArrayHandler::sharedArrayHandler();
    // True for a capture started from a titled menu item; reloadAndNotify() then stops before the
    // notice. A null sender gives false, and the && keeps title() from being called on it.
    notify = sender && !sender->title().isEmpty();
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
        showFailureAlert(1, QStringLiteral("You can add bookmarks from Safari, Google Chrome, "
                                           "Mail, Finder, AdressBook and iTunes. \nNone of these "
                                           "programs is currently active."));
}

// The script's source sits in as_getProgram just for the run. A failure stores its error and
// raises no alert here: a result that matches no role ends in the alert at the end of add().
QString ActionHandler::getProgram() {
    const ScriptRunner runner;
    as_getProgram = runner.load(QStringLiteral("as-get-program")).value_or(QString());
    const ScriptResult result = runner.run(QStringLiteral("as-get-program"));
    if (result.failed)
        errorInfo = result.error;
    program = result.result;
    as_getProgram.clear();
    return program;
}

void ActionHandler::showFailureAlert(int style, const QString &informativeText) {
    Alert::Request request;
    // Style 2 is critical; every other number is shown as informational.
    request.style = style == 2 ? Alert::Style::Critical : Alert::Style::Informational;
    request.messageText = QStringLiteral("No Bookmark Added");
    request.informativeText = informativeText;
    Alert::run(request);
}

namespace {
// Reads what the capture just finished left in the handler, so it has to run after the Bookmarks
// are appended and before another capture overwrites those fields.
QString noticeText(const ActionHandler &h) {
    const QString &p = h.currentProgram;
    if (p == QLatin1String("Google Chrome"))
        return QStringLiteral("'%1'\nfrom Chrome added.").arg(h.as_output2);
    if (p == QLatin1String("Safari"))
        return QStringLiteral("'%1'\nfrom Safari added.").arg(h.as_output2);
    if (p == QLatin1String("Finder"))
        return QStringLiteral("selected items from Finder added.");
    if (p == QLatin1String("iTunes"))
        return QStringLiteral("'%1'\nfrom iTunes added.").arg(h.titleiTunes);
    if (p == QLatin1String("Address Book")) {
        // The card loop leaves j at the number of records. One card gives j = 1 and the title at
        // index 0; two cards give j = 2 and the general text.
        if (h.j < 2 && h.j >= 1 && h.j - 1 < h.vCardSeparated.size())
            return QStringLiteral("'%1'\nfrom the Address Book added.")
                .arg(h.vCardSeparated[h.j - 1].value(QStringLiteral("title")));
        return QStringLiteral("vCards added to the bookmarks.");
    }
    if (p == QLatin1String("Mail")) {
        // k is the mail loop's final index, so one message gives 1 and names its title, while two
        // or more give the plural text.
        if (h.k < 2)
            return QStringLiteral("'%1'\nfrom Mail added.").arg(h.mailTitle);
        return QStringLiteral("Mails added to the bookmarks.");
    }
    if (p == QLatin1String("Firefox"))
        return QStringLiteral("'%1'\nfrom Firefox added.").arg(h.as_output2);
    return QString();
}
} // namespace

// The menu and the table are refreshed before notify is looked at, so captures from the menu and
// from the shortcut both show the new entries; just the notice depends on notify.
void ActionHandler::reloadAndNotify() {
    if (VeskAppDelegate *app = VeskAppDelegate::shared())
        app->reloadBookmarks();
    Preferences::sharedPrefsWindowController()->updateTable();
    if (notify)
        return;
    if (SettingsKeys::boolValue(SettingsKeys::growl)) {
        // Quotes become apostrophes; the runner's escape then keeps every other
        // character, a backslash included, as plain text for sh.
        QString text = noticeText(*this);
        text.replace(QLatin1Char('"'), QLatin1Char('\''));
        const ScriptResult result = ScriptRunner().runWithValues(
            QStringLiteral("as-growl-notification"), {{QStringLiteral("___"), text}});
        if (result.failed)
            errorInfo = result.error;
    } else if (VeskAppDelegate *app = VeskAppDelegate::shared()) {
        app->startAnimation();
    }
}
