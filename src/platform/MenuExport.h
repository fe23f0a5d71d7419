#pragma once

#include "platform/DBusMenuTypes.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class Menu;
class MenuItem;
class QMenu;
class QSystemTrayIcon;

// The menu as the tray's host may show it in place of Vesk's own (the tray item's
// com.canonical.dbusmenu object): the fixed rows, the first shownSectionRows rows of the
// section and, when there are more, "More Bookmarks…", which opens Vesk's own menu where
// all of them scroll and typing filters them. Every row shows the item chosen without
// modifier keys.
//
// Nothing is built until a host asks for the layout; each ask builds it from the menu as
// it is then, so a change costs one signal once a host has asked, and nothing before.
// An item keeps its id while it stays in the menu (a Bookmark's row goes by the
// Bookmark's ID), so a click on a layout the host fetched before a change still chooses
// what it showed.
class MenuExport : public QObject {
    Q_OBJECT
public:
    static constexpr int shownSectionRows = 25;
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    explicit MenuExport(Menu *menu, QObject *parent = nullptr);
    ~MenuExport() override;

    // Offers the menu on the tray icon's D-Bus connection, when the icon is a
    // StatusNotifierItem; again after each time the icon is shown. False for another tray.
    // Qt names a menu only for an icon with a context menu: contextMenu becomes the icon's,
    // never shown, and must live as long as the icon (Qt keeps pointers into it).
    bool publish(QSystemTrayIcon *tray, QMenu *contextMenu);

    // The protocol's calls.
    uint revision() const { return m_revision; }
    DBusMenuTypes::LayoutItem layout(int parentId, int depth, const QStringList &names);
    QList<DBusMenuTypes::ItemProperties> properties(const QList<int> &ids,
                                                    const QStringList &names);
    QVariant itemProperty(int id, const QString &name);
    // False for an id the menu never had. A click is carried out from the event loop,
    // after the call is answered.
    bool handleEvent(int id, const QString &eventId);

    static QString moreTitle();

signals:
    void layoutUpdated(uint revision, int parent);
    void moreChosen();
    // The host opened or closed the menu.
    void shownByHost(bool open);

private:
    struct Entry {
        QString title;
        QByteArray action;
        int tag = 0;
        QPointer<QObject> target;
        bool enabled = false;
        QVariantMap properties;
    };

    void menuChanged();
    void choose(int id);
    int idFor(const QString &key);
    DBusMenuTypes::LayoutItem layoutItemOfRow(int row, const QString &key);
    QByteArray pngOf(const MenuItem &item);
    static QVariantMap only(const QVariantMap &properties, const QStringList &names);

    QPointer<Menu> m_menu;
    uint m_revision = 1;
    bool m_asked = false;
    bool m_updateQueued = false;
    QHash<QString, int> m_ids;
    QHash<int, Entry> m_entries;
    int m_nextId = 1;
    QHash<QString, QByteArray> m_pngs; // by icon path, or ':' and the image's name
};
