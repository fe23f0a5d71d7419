#include "platform/MenuExport.h"

#include "platform/DBusMenuAdaptor.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/MenuRows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>

namespace {
const QString label = QStringLiteral("label");
const QString enabled = QStringLiteral("enabled");
const QString type = QStringLiteral("type");
const QString toggleType = QStringLiteral("toggle-type");
const QString toggleState = QStringLiteral("toggle-state");
const QString childrenDisplay = QStringLiteral("children-display");
const QString iconData = QStringLiteral("icon-data");

const QString moreKey = QStringLiteral("more");
const QByteArray moreAction = "more";

// An underscore marks the access key in a host's label; a title's own is doubled.
QString labelFor(const QString &title) {
    QString text = Menu::rowText(title);
    return text.replace(QLatin1Char('_'), QLatin1String("__"));
}
} // namespace

MenuExport::MenuExport(Menu *menu, QObject *parent) : QObject(parent), m_menu(menu) {
    new DBusMenuAdaptor(this);
    if (menu)
        connect(menu, &Menu::contentsChanged, this, &MenuExport::menuChanged);
}

MenuExport::~MenuExport() = default;

QString MenuExport::moreTitle() {
    return QStringLiteral("More Bookmarks…");
}

bool MenuExport::publish(QSystemTrayIcon *tray, QMenu *contextMenu) {
    // Qt serves a StatusNotifierItem on a connection of its own, named after the process
    // and the icon's number, and points the item's Menu at /MenuBar on it once the icon
    // has a context menu.
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 1; n <= 16; ++n) {
        QDBusConnection bus(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(n));
        if (!bus.isConnected() || !bus.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")))
            continue;
        // Qt puts its own menu at the path when the context menu is set (and takes away
        // what was there when it is set anew): ours goes there afterwards.
        if (tray->contextMenu() != contextMenu)
            tray->setContextMenu(contextMenu);
        QObject *there = bus.objectRegisteredAt(menuPath);
        if (there == this)
            return true;
        if (there)
            bus.unregisterObject(menuPath);
        return bus.registerObject(menuPath, this, QDBusConnection::ExportAdaptors);
    }
    return false;
}

void MenuExport::menuChanged() {
    // Hosts fetch the layout again when told; until one has asked, no one listens.
    if (!m_asked || m_updateQueued)
        return;
    m_updateQueued = true;
    // A rebuild changes every row: one signal once it is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateQueued = false;
            emit layoutUpdated(++m_revision, 0);
        },
        Qt::QueuedConnection);
}

int MenuExport::idFor(const QString &key) {
    const auto found = m_ids.constFind(key);
    if (found != m_ids.cend())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(key, id);
    return id;
}

QByteArray MenuExport::pngOf(const MenuItem &item) {
    // The kind's image or the file's icon, as the row shows it; hosts take PNG bytes. Made
    // once for each image: a host fetches the layout after every change.
    const QString key =
        item.iconPath().isEmpty() ? QLatin1Char(':') + item.imageName() : item.iconPath();
    if (key == QLatin1String(":"))
        return {};
    if (const auto found = m_pngs.constFind(key); found != m_pngs.cend())
        return *found;
    QByteArray png;
    if (const QIcon &image = item.image(); !image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.pixmap(Images::iconSize, Images::iconSize).save(&buffer, "PNG"))
            png.clear();
    }
    if (m_pngs.size() >= 4096)
        m_pngs.clear();
    m_pngs.insert(key, png);
    return png;
}

DBusMenuTypes::LayoutItem MenuExport::layoutItemOfRow(int row, const QString &key) {
    const MenuRows &rows = m_menu->m_rows;
    DBusMenuTypes::LayoutItem out;
    out.id = idFor(key);
    Entry entry;
    if (rows.rowIsSeparator(row)) {
        entry.properties.insert(type, QStringLiteral("separator"));
    } else {
        const MenuItem *item = rows.rowItem(row);
        entry.title = item->title();
        entry.action = item->actionName();
        entry.tag = item->tag();
        entry.target = item->target();
        entry.enabled = item->isItemEnabled();
        entry.properties.insert(label, labelFor(entry.title));
        if (!entry.enabled)
            entry.properties.insert(enabled, false);
        if (const QByteArray png = pngOf(*item); !png.isEmpty())
            entry.properties.insert(iconData, png);
        // The remove-after-launch item shows its setting as this image.
        if (item->imageName() == QLatin1String("checked")) {
            entry.properties.insert(toggleType, QStringLiteral("checkmark"));
            entry.properties.insert(toggleState, 1);
        }
    }
    out.properties = entry.properties;
    m_entries.insert(out.id, entry);
    return out;
}

DBusMenuTypes::LayoutItem MenuExport::layout(int parentId, int depth, const QStringList &names) {
    m_asked = true;
    DBusMenuTypes::LayoutItem root;
    root.id = 0;
    root.properties.insert(childrenDisplay, QStringLiteral("submenu"));
    if (parentId != 0) {
        // Items have no children.
        DBusMenuTypes::LayoutItem item;
        item.id = parentId;
        if (const auto found = m_entries.constFind(parentId); found != m_entries.cend())
            item.properties = only(found->properties, names);
        return item;
    }
    root.properties = only(root.properties, names);
    if (depth == 0 || !m_menu)
        return root;

    const MenuRows &rows = m_menu->m_rows;
    const int head = rows.headRows();
    const int tail = rows.tailBegin();
    const int count = rows.rowCount();
    // The keys of rows outside the section: their action and how many came before.
    QHash<QByteArray, int> seen;
    int separators = 0;
    const auto fixedKey = [&](int row) {
        if (rows.rowIsSeparator(row))
            return QStringLiteral("separator#%1").arg(separators++);
        const QByteArray action = rows.rowItem(row)->actionName();
        return QStringLiteral("%1#%2").arg(QString::fromLatin1(action)).arg(seen[action]++);
    };
    for (int row = 0; row < head; ++row)
        root.children << layoutItemOfRow(row, fixedKey(row));

    int shown = 0;
    int pendingSeparator = -1; // a separator between kinds, shown only with a row after it
    bool more = false;
    for (int row = head; row < tail; ++row) {
        if (rows.rowIsSeparator(row)) {
            pendingSeparator = row;
            continue;
        }
        if (shown == shownSectionRows) {
            more = true;
            break;
        }
        if (pendingSeparator >= 0)
            root.children << layoutItemOfRow(pendingSeparator, fixedKey(pendingSeparator));
        pendingSeparator = -1;
        const MenuItem *item = rows.rowItem(row);
        root.children << layoutItemOfRow(
            row,
            QStringLiteral("%1:%2").arg(QString::fromLatin1(item->actionName())).arg(item->tag()));
        ++shown;
    }
    if (more) {
        DBusMenuTypes::LayoutItem item;
        item.id = idFor(moreKey);
        Entry entry;
        entry.title = moreTitle();
        entry.action = moreAction;
        entry.enabled = true;
        entry.properties.insert(label, labelFor(entry.title));
        item.properties = entry.properties;
        m_entries.insert(item.id, entry);
        root.children << item;
    }
    for (int row = tail; row < count; ++row)
        root.children << layoutItemOfRow(row, fixedKey(row));

    for (DBusMenuTypes::LayoutItem &child : root.children)
        child.properties = only(child.properties, names);
    return root;
}

QList<DBusMenuTypes::ItemProperties> MenuExport::properties(const QList<int> &ids,
                                                            const QStringList &names) {
    QList<DBusMenuTypes::ItemProperties> out;
    for (int id : ids) {
        if (const auto found = m_entries.constFind(id); found != m_entries.cend())
            out << DBusMenuTypes::ItemProperties{id, only(found->properties, names)};
    }
    return out;
}

QVariant MenuExport::itemProperty(int id, const QString &name) {
    const auto found = m_entries.constFind(id);
    return found == m_entries.cend() ? QVariant() : found->properties.value(name);
}

QVariantMap MenuExport::only(const QVariantMap &properties, const QStringList &names) {
    if (names.isEmpty())
        return properties;
    QVariantMap out;
    for (const QString &name : names) {
        if (const auto found = properties.constFind(name); found != properties.cend())
            out.insert(name, *found);
    }
    return out;
}

bool MenuExport::handleEvent(int id, const QString &eventId) {
    if (id == 0) {
        if (eventId == QLatin1String("opened"))
            emit shownByHost(true);
        else if (eventId == QLatin1String("closed"))
            emit shownByHost(false);
        return true;
    }
    if (!m_entries.contains(id))
        return false;
    if (eventId == QLatin1String("clicked")) {
        // Not inside the host's call: Quit would end Vesk before it is answered, and a
        // capture or an opening runs scripts.
        QMetaObject::invokeMethod(
            this, [this, id] { choose(id); }, Qt::QueuedConnection);
    }
    return true;
}

void MenuExport::choose(int id) {
    const auto found = m_entries.constFind(id);
    if (found == m_entries.cend() || !found->enabled)
        return;
    if (found->action == moreAction) {
        emit moreChosen();
        return;
    }
    if (!found->target)
        return;
    // A copy of the row's item as it was shown: the row itself may be gone by now, and
    // the command finds what it names by its tag, as from a row left from before a change.
    auto *item = new MenuItem(found->title, found->action);
    item->setTag(found->tag);
    item->setTarget(found->target);
    item->setEnabled(true);
    QPointer<MenuItem> guard(item);
    item->send(0u);
    if (guard)
        guard->deleteLater();
}
