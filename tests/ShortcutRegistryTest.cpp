// The three global shortcuts as the application controller sets them up: the
// stored sequences grabbed at start with their actions, a new recording or a
// cleared recorder applied at once, and a combination another client holds said
// once and tried again until it is free.
#include "app/ShortcutRegistry.h"
#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "menu/MenuHandler.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A windowing system that grabs nothing: it keeps what it was given, says a
// combination is taken when a test put it in `taken`, and refuses to give one key to
// two names. `layout` puts a sequence on another key, as a new keyboard layout would.
class FakeShortcuts : public GlobalShortcuts {
public:
    bool isAvailable() override { return true; }
    Status registerShortcut(const QString &name, const QKeySequence &sequence,
                            std::function<void()> action) override {
        ++attempts[name];
        const QString text = sequence.toString(QKeySequence::PortableText);
        const QString key = layout.value(text, text);
        Status status = Status::Registered;
        if (taken.contains(text))
            status = Status::Taken;
        for (auto other = onKey.cbegin(); other != onKey.cend(); ++other)
            if (other.key() != name && other.value() == key)
                status = Status::Duplicate;
        if (status != Status::Registered) {
            held.remove(name);
            onKey.remove(name);
            return status;
        }
        held.insert(name, {text, std::move(action)});
        onKey.insert(name, key);
        return status;
    }
    void unregisterShortcut(const QString &name) override {
        if (held.remove(name))
            ++released[name];
        onKey.remove(name);
    }
    void whenKeyboardChanged(std::function<void()> onChange) override {
        keyboardChanged = std::move(onChange);
    }

    QStringList heldSequences() const {
        QStringList list;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            list << it.key() + "=" + it->first;
        return list;
    }

    QMap<QString, QPair<QString, std::function<void()>>> held;
    QMap<QString, QString> onKey;
    QMap<QString, QString> layout;
    QMap<QString, int> attempts;
    // Grabs let go of by name, not replaced by a new registration.
    QMap<QString, int> released;
    QSet<QString> taken;
    std::function<void()> keyboardChanged;
};

class ShortcutRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsKeys::store()->clear();
        ShortcutRegistry::setServiceForTesting(&fake);
        Application::setDelegate(&delegate);
    }
    void TearDown() override {
        delete delegate.shortcuts;
        delegate.shortcuts = nullptr;
        ShortcutRegistry::setServiceForTesting(nullptr);
        Preferences::resetForTesting();
        Application::setDelegate(nullptr);
        VeskAppDelegate::resetForTesting();
        SettingsKeys::store()->clear();
    }
    static void store(const QString &key, const char *sequence) {
        SettingsKeys::store()->setValue(key, QString::fromLatin1(sequence));
    }
    static void record(const QString &key, const char *sequence) {
        emit Preferences::sharedPrefsWindowController()->shortcutRecorded(
            key, QKeySequence::fromString(sequence, QKeySequence::PortableText));
    }

    FakeShortcuts fake;
    VeskAppDelegate delegate;
};

TEST_F(ShortcutRegistryTest, StoredShortcutsAreGrabbedAtStartAndFollowTheRecorders) {
    store(SettingsKeys::veskShortcut, "Ctrl+Alt+B");
    store(SettingsKeys::shortcutShowMenu, "Meta+Space");
    // A plain letter would take the key from every application's typing.
    store(SettingsKeys::shortcutShowPrefs, "B");
    delegate.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Meta+Space", "VeskShortcut=Ctrl+Alt+B"}));

    // The show-menu grab is bound to showMenu: its press pops the menu up.
    fake.held.value(SettingsKeys::shortcutShowMenu).second();
    EXPECT_TRUE(delegate.pause);
    EXPECT_TRUE(VeskAppDelegate::menuHandlerForTesting()->menu->isVisible());
    VeskAppDelegate::menuHandlerForTesting()->menu->hide();

    record(SettingsKeys::shortcutShowPrefs, "F5"); // a function key stands alone
    record(SettingsKeys::shortcutShowMenu, "Ctrl+Shift+M");
    record(SettingsKeys::veskShortcut, "");
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Ctrl+Shift+M", "ShortcutShowPrefs=F5"}));
    // A key that is no shortcut of the program is left alone.
    record(SettingsKeys::sorting, "Ctrl+Alt+S");
    EXPECT_EQ(fake.held.size(), 2);

    // A new keyboard layout may put the same sequences on other keys: grabbed anew, but
    // over the old grabs, never let go first, or a press meanwhile goes to the window in
    // front (the keyboard changes at the first key from another keyboard).
    const int before = fake.attempts.value(SettingsKeys::shortcutShowMenu);
    fake.released.clear();
    ASSERT_TRUE(fake.keyboardChanged);
    fake.keyboardChanged();
    EXPECT_EQ(fake.attempts.value(SettingsKeys::shortcutShowMenu), before + 1);
    EXPECT_TRUE(fake.released.isEmpty()) << fake.released.keys().join(' ').toStdString();
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Ctrl+Shift+M", "ShortcutShowPrefs=F5"}));
    // Two that swapped keys: the first one tried finds its new key still held by the
    // other, until the other has moved on.
    fake.layout = {{"Ctrl+Shift+M", "F5"}, {"F5", "Ctrl+Shift+M"}};
    fake.keyboardChanged();
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Ctrl+Shift+M", "ShortcutShowPrefs=F5"}));
    EXPECT_EQ(fake.onKey.value(SettingsKeys::shortcutShowMenu), "F5");
}

TEST_F(ShortcutRegistryTest, ACombinationHeldElsewhereIsSaidOnceAndTriedAgain) {
    fake.taken = {"Ctrl+Alt+B"};
    store(SettingsKeys::veskShortcut, "Ctrl+Alt+B");
    testing::internal::CaptureStderr();
    delegate.awakeFromNib();
    QTimer &retry = delegate.shortcuts->retryTimerForTesting();
    EXPECT_TRUE(retry.isActive());
    // Said beside the recorder, also when the window is made only later.
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    prefs->showWindow(nullptr);
    QLabel *message = prefs->shortcutMessageLabel(SettingsKeys::veskShortcut);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "already used by another application");
    EXPECT_EQ(prefs->shortcutMessageLabel(SettingsKeys::shortcutShowMenu)->text(), "");
    EXPECT_EQ(retry.interval(), ShortcutRegistry::retryIntervalMs);

    retry.setInterval(1);
    QElapsedTimer waited;
    waited.start();
    while (fake.attempts.value(SettingsKeys::veskShortcut) < 4 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_GE(fake.attempts.value(SettingsKeys::veskShortcut), 4);
    EXPECT_TRUE(fake.held.isEmpty());
    // The stored key stays for when the other client lets go.
    EXPECT_EQ(SettingsKeys::store()->value(SettingsKeys::veskShortcut).toString(), "Ctrl+Alt+B");

    fake.taken.clear();
    while (fake.held.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(fake.heldSequences(), QStringList({"VeskShortcut=Ctrl+Alt+B"}));
    EXPECT_FALSE(retry.isActive());
    EXPECT_EQ(message->text(), "");

    // Another taken combination is a new report.
    fake.taken = {"Ctrl+Alt+K"};
    record(SettingsKeys::veskShortcut, "Ctrl+Alt+K");
    // Only our own lines: the offscreen platform has its say on the same stream.
    QStringList said;
    for (const QString &line :
         QString::fromStdString(testing::internal::GetCapturedStderr()).split('\n'))
        if (line.startsWith("Vesk: "))
            said << line;
    EXPECT_EQ(said, QStringList({"Vesk: the shortcut Ctrl+Alt+B (VeskShortcut) is already used by "
                                 "another application",
                                 "Vesk: the shortcut Ctrl+Alt+K (VeskShortcut) is already used by "
                                 "another application"}));
    EXPECT_TRUE(fake.held.isEmpty());
    EXPECT_EQ(message->text(), "already used by another application");
    prefs->window()->close();
}

TEST_F(ShortcutRegistryTest, NothingIsGrabbedWhileARecorderHasTheFocus) {
    store(SettingsKeys::veskShortcut, "Ctrl+Alt+B");
    store(SettingsKeys::shortcutShowMenu, "Ctrl+Alt+M");
    delegate.awakeFromNib();
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    prefs->showWindow(nullptr); // for the messages; its own focus is not a recorder's
    QWidget window;
    auto *recorder = new QKeySequenceEdit(&window);
    auto *other = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(recorder);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    EXPECT_EQ(fake.held.size(), 2);

    // Swapping the two: the first clashes with the second until the second moves.
    record(SettingsKeys::veskShortcut, "Ctrl+Alt+M");
    EXPECT_EQ(fake.heldSequences(), QStringList({"ShortcutShowMenu=Ctrl+Alt+M"}));
    record(SettingsKeys::shortcutShowMenu, "Ctrl+Alt+B");
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Ctrl+Alt+B", "VeskShortcut=Ctrl+Alt+M"}));

    // Else pressing a combination of ours would run its action instead of being recorded.
    recorder->setFocus();
    EXPECT_TRUE(fake.held.isEmpty());
    const int before = fake.attempts.value(SettingsKeys::veskShortcut);
    record(SettingsKeys::veskShortcut, "Ctrl+Alt+K");
    EXPECT_TRUE(fake.held.isEmpty());
    // Tried, so the recorder can say whether it is free, then let go.
    EXPECT_EQ(fake.attempts.value(SettingsKeys::veskShortcut), before + 1);
    EXPECT_EQ(prefs->shortcutMessageLabel(SettingsKeys::veskShortcut)->text(), "");
    // What another key of ours holds is said while recording too.
    record(SettingsKeys::veskShortcut, "Ctrl+Alt+B");
    EXPECT_EQ(prefs->shortcutMessageLabel(SettingsKeys::veskShortcut)->text(),
              "already used by another Vesk shortcut");
    record(SettingsKeys::veskShortcut, "Ctrl+Alt+K");

    other->setFocus();
    EXPECT_EQ(fake.heldSequences(),
              QStringList({"ShortcutShowMenu=Ctrl+Alt+B", "VeskShortcut=Ctrl+Alt+K"}));
    window.close();
    prefs->window()->close();
}

} // namespace
