#pragma once

#include "platform/Images.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

class Menu;

// One item of a Menu: a title, a tag, a target and the name of the action sent
// to it, a modifier mask and an alternate flag, an image by name and an
// on-state image drawn in the check column.
//
// Choosing the item calls the target's invokable method named by the action
// with the item as its one argument, e.g. "open" calls open(MenuItem *). A
// target that has no such method does nothing. An item without a target is
// shown disabled.
class MenuItem : public QObject {
    Q_OBJECT
public:
    MenuItem(const QString &title, const QByteArray &action);

    static MenuItem *separatorItem();
    bool isSeparator() const { return m_separator; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QByteArray actionName() const { return m_action; }

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);

    // The item's own flag; it is shown enabled only while it also has a target.
    void setEnabled(bool enabled);
    bool enabledFlag() const { return m_enabled; }
    bool isItemEnabled() const { return m_enabled && m_target; }

    uint32_t modifierMask() const { return m_mask; }
    void setKeyEquivalentModifierMask(uint32_t mask) { m_mask = mask; }

    bool isAlternate() const { return m_alternate; }
    void setAlternate(bool alternate);

    // The image by name (empty name: none); a missing image shows nothing.
    QString imageName() const { return m_imageName; }
    void setImage(const QString &name);
    // The desktop's icon for a path, in place of a named image.
    QString iconPath() const { return m_iconPath; }
    void setIconForPath(const QString &path);
    // The same image as another item (named or by path).
    void setImageFrom(const MenuItem &other);
    bool hasImage() const { return !image().isNull(); }

    bool state() const { return m_state; }
    void setState(bool on);
    QString onStateImageName() const { return m_onStateImageName; }
    void setOnStateImage(const QString &name);

    // What the row shows left of the title: the on-state image (when on) and the image.
    QIcon icon() const;
    // The width of icon(): both images side by side with a gap, whether shown or not.
    static constexpr int iconWidth = 2 * Images::iconSize + 4;

    // The menu holding the item, and whether it shows this item (rather than another
    // of its alternates) for the modifier keys held.
    Menu *menu() const { return m_menu; }
    bool isShown() const;

    // Chooses the item: sends the action to the target. The modifier keys held with
    // the event that chose it are the item's while the action runs.
    void send(std::optional<uint32_t> chosenWith = std::nullopt);
    // Those keys; nothing outside a send() that was given them.
    std::optional<uint32_t> chosenWith() const { return m_chosenWith; }

private:
    friend class Menu;
    friend class MenuRows;
    friend class MenuExport;
    void updateIcon();
    const QIcon &image() const;
    const QIcon &onStateImage() const;
    void changed();

    QString m_title;
    bool m_separator = false;
    int m_tag = 0;
    QByteArray m_action;
    QPointer<QObject> m_target;
    bool m_enabled = true;
    std::optional<uint32_t> m_chosenWith;
    uint32_t m_mask = 0;
    bool m_alternate = false;
    QString m_imageName;
    QString m_iconPath;
    mutable QIcon m_image;
    mutable bool m_imageLookedUp = true;
    bool m_state = false;
    QString m_onStateImageName;
    mutable QIcon m_onStateImage;
    mutable bool m_onStateLookedUp = true;
    mutable QIcon m_rowIcon;
    mutable bool m_rowIconStale = false;
    Menu *m_menu = nullptr;
    // Where the menu's rows keep it: its index among the appended items and the row it is
    // shown on among theirs, or, made for a section, its row there.
    int m_index = -1;
    mutable int m_row = -1;
    int m_sectionRow = -1;
};
