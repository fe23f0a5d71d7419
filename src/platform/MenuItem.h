#pragma once

#include <QAction>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <cstdint>

// One row of a Menu: besides what QAction shows, it carries a tag, a target and
// the name of the action sent to it, a modifier mask and an alternate flag, an
// image by name and an on-state image drawn in the check column.
//
// Choosing the item calls the target's invokable method named by the action
// with the item as its one argument, e.g. "open" calls open(MenuItem *). A
// target that has no such method does nothing. An item without a target is
// shown disabled.
class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(const QString &title, const QByteArray &action, QObject *parent = nullptr);

    static MenuItem *separatorItem(QObject *parent = nullptr);

    QString title() const { return text(); }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QByteArray actionName() const { return m_action; }

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);

    // The item's own enabled flag; it is shown enabled only while it also has a target.
    // Hides QAction::setEnabled on purpose: isEnabled() answers what is shown.
    void setEnabled(bool enabled);
    bool enabledFlag() const { return m_enabled; }
    // Enabled as the row shows it when it is on screen (QAction reports a hidden
    // alternate as disabled).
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
    bool hasImage() const { return !m_image.isNull(); }

    bool state() const { return m_state; }
    void setState(bool on);
    QString onStateImageName() const { return m_onStateImageName; }
    void setOnStateImage(const QString &name);

    // Chooses the item as a click would: sends the action to the target.
    void send();

private:
    void updateIcon();
    void updateEnabled();

    int m_tag = 0;
    QByteArray m_action;
    QPointer<QObject> m_target;
    bool m_enabled = true;
    uint32_t m_mask = 0;
    bool m_alternate = false;
    QString m_imageName;
    QString m_iconPath;
    QIcon m_image;
    bool m_state = false;
    QString m_onStateImageName;
    QIcon m_onStateImage;
};
