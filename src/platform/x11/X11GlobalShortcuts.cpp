#include "platform/x11/X11GlobalShortcuts.h"

#include "platform/x11/X11KeySymbols.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

namespace {
// X's error code for a combination another client has grabbed.
constexpr uint8_t badAccess = 10;
// A press this long after the last one of a key still down is a new press: its
// release was lost somewhere, and the key must not stay dead.
constexpr uint32_t staleDownMs = 1000;
// How long a release waits for the press that comes with it when the key repeats
// (the server sends both at once); no hand lets go and presses again that fast.
constexpr int repeatGapMs = 40;
} // namespace

X11GlobalShortcuts::X11GlobalShortcuts() = default;

X11GlobalShortcuts::~X11GlobalShortcuts() = default;

bool X11GlobalShortcuts::isAvailable() {
    if (m_triedConnection)
        return m_connection;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return false; // too early: try again once the application exists
    m_triedConnection = true;
    // Only the xcb platform has one; offscreen and Wayland give none.
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    m_connection = x11->connection();
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    if (!screens.rem) {
        m_connection = nullptr;
        return false;
    }
    m_root = screens.data->root;
    m_keymap = std::make_unique<X11KeySymbols>(m_connection);
    static const char xkbName[] = "XKEYBOARD";
    if (xcb_query_extension_reply_t *xkb = xcb_query_extension_reply(
            m_connection, xcb_query_extension(m_connection, sizeof xkbName - 1, xkbName),
            nullptr)) {
        if (xkb->present)
            m_xkbEvent = xkb->first_event;
        std::free(xkb);
    }
    app->installNativeEventFilter(this);
    return true;
}

QList<uint16_t> X11GlobalShortcuts::lockVariants() const {
    QList<uint16_t> variants = {0, X11KeyConversion::lockMask};
    if (m_numLockMask)
        variants << m_numLockMask << uint16_t(m_numLockMask | X11KeyConversion::lockMask);
    return variants;
}

GlobalShortcuts::Status X11GlobalShortcuts::registerShortcut(const QString &name,
                                                             const QKeySequence &sequence,
                                                             std::function<void()> action) {
    if (!isAvailable()) {
        unregisterShortcut(name);
        return Status::Unavailable;
    }
    // The layout or the lock keys' modifiers may have changed since the last grab.
    m_keymap->refresh();
    m_numLockMask = m_keymap->numLockMask();
    const QList<X11KeyCombination> combinations = X11KeyConversion::toX11(sequence, *m_keymap);
    if (combinations.isEmpty()) {
        unregisterShortcut(name);
        return Status::NoSuchKey;
    }
    // A second grab of our own would silently share the key, and letting go of either
    // name would free it for both.
    for (auto other = m_grabs.cbegin(); other != m_grabs.cend(); ++other) {
        if (other.key() == name)
            continue;
        for (const X11KeyCombination &combination : combinations) {
            if (other->combinations.contains(combination)) {
                unregisterShortcut(name);
                return Status::Duplicate;
            }
        }
    }
    const QList<X11KeyCombination> wanted = withLocks(combinations, lockVariants());
    const auto held = m_grabs.find(name);
    if (held != m_grabs.end() && held->grabs == wanted) {
        // Nothing to do, and nothing let go: every keyboard change (also the first key
        // from another keyboard, or from synthetic input) brings each name here again,
        // and a press while its keys were free would reach the window in front.
        held->action = std::move(action);
        return Status::Registered;
    }
    // The new keys are grabbed before the old ones are let go, so a key on both is
    // never free for a moment. Grabbing what we hold already just renews it.
    const Status status = grab(wanted);
    if (held != m_grabs.end()) {
        QList<X11KeyCombination> stale;
        for (const X11KeyCombination &grabbed : std::as_const(held->grabs))
            if (status != Status::Registered || !wanted.contains(grabbed))
                stale << grabbed;
        ungrab(stale);
        m_grabs.erase(held);
    }
    if (status == Status::Registered)
        m_grabs.insert(name, Grab{combinations, wanted, std::move(action)});
    return status;
}

void X11GlobalShortcuts::unregisterShortcut(const QString &name) {
    const auto it = m_grabs.find(name);
    if (it == m_grabs.end())
        return;
    ungrab(it->grabs);
    m_grabs.erase(it);
}

QList<X11KeyCombination> X11GlobalShortcuts::withLocks(const QList<X11KeyCombination> &combinations,
                                                       const QList<uint16_t> &locks) {
    QList<X11KeyCombination> grabs;
    for (const X11KeyCombination &combination : combinations)
        for (uint16_t lock : locks)
            grabs << X11KeyCombination{combination.keycode, uint16_t(combination.modifiers | lock)};
    return grabs;
}

GlobalShortcuts::Status X11GlobalShortcuts::grab(const QList<X11KeyCombination> &grabs) {
    QList<xcb_void_cookie_t> cookies;
    for (const X11KeyCombination &grab : grabs)
        cookies << xcb_grab_key_checked(m_connection, 1, m_root, grab.modifiers, grab.keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    bool failed = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            (error->error_code == badAccess ? taken : failed) = true;
            std::free(error);
        }
    }
    if (!taken && !failed)
        return Status::Registered;
    // Half a grab would fire only with some lock keys on: take none.
    ungrab(grabs);
    return taken ? Status::Taken : Status::Failed;
}

void X11GlobalShortcuts::ungrab(const QList<X11KeyCombination> &grabs) {
    // Letting go touches only our own grabs, also of combinations another client holds.
    for (const X11KeyCombination &grab : grabs)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    xcb_flush(m_connection);
}

void X11GlobalShortcuts::whenKeyboardChanged(std::function<void()> onChange) {
    m_onKeyboardChange = std::move(onChange);
}

bool X11GlobalShortcuts::isKeyboardChange(const xcb_generic_event_t *event) const {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        return mapping->request != XCB_MAPPING_POINTER;
    }
    // XKB's events share one code; the second byte tells them apart. A client that asked
    // for XKB's map notices (as Qt does) gets those instead of the core one.
    constexpr uint8_t xkbNewKeyboardNotify = 0;
    constexpr uint8_t xkbMapNotify = 1;
    return m_xkbEvent && type == m_xkbEvent &&
           (event->pad0 == xkbNewKeyboardNotify || event->pad0 == xkbMapNotify);
}

void X11GlobalShortcuts::keyboardChanged() {
    m_keyboardChangePending = false;
    m_keymap->refresh();
    m_numLockMask = m_keymap->numLockMask();
    if (m_onKeyboardChange)
        m_onKeyboardChange();
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if (isKeyboardChange(event)) {
        // One change comes as several notices: take the new table once, after them.
        if (!m_keyboardChangePending && m_onKeyboardChange) {
            m_keyboardChangePending = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { keyboardChanged(); });
        }
        return false; // Qt updates its own keyboard from the same notices
    }
    if (m_grabs.isEmpty() && m_down.isEmpty())
        return false;
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Presses and releases share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);

    if (type == XCB_KEY_PRESS) {
        if (key->event != m_root)
            return false; // typed into one of our own windows, not through a grab
        const auto down = m_down.find(key->detail);
        if (down != m_down.end() && (down->released || key->time - down->time < staleDownMs)) {
            // The key repeats while held: the release before it was not a letting go.
            down->time = key->time;
            down->released = false;
            down->serial = ++m_serial;
            return true;
        }
        const X11KeyCombination pressed{key->detail,
                                        uint16_t(key->state & X11KeyConversion::significantMask)};
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
            if (it->combinations.contains(pressed)) {
                m_down.insert(key->detail, Press{it.key(), key->time});
                return true;
            }
        }
        return false;
    }

    // The modifiers may be let go first, so a release is known by its key alone.
    const auto down = m_down.find(key->detail);
    if (down == m_down.end())
        return false;
    if (!down->released) {
        down->released = true;
        down->serial = ++m_serial;
        const uint8_t keycode = key->detail;
        const quint64 serial = down->serial;
        // Not from inside the event filter either: the action may open a menu or a
        // modal alert.
        QTimer::singleShot(repeatGapMs, QCoreApplication::instance(),
                           [this, keycode, serial] { letGo(keycode, serial); });
    }
    return key->event == m_root;
}

void X11GlobalShortcuts::letGo(uint8_t keycode, quint64 serial) {
    const auto down = m_down.find(keycode);
    if (down == m_down.end() || !down->released || down->serial != serial)
        return;
    const QString name = down->name;
    m_down.erase(down);
    const auto it = m_grabs.constFind(name);
    if (it == m_grabs.cend() || !it->action)
        return;
    // A copy: the action may register the shortcuts again.
    const std::function<void()> action = it->action;
    action();
}
