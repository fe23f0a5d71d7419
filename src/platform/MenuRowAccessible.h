#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>

class Menu;

// One row of a Menu for assistive technology: the item it shows for the modifier keys
// held (its title, an on-state mark such as unread, enabled, checked), or a separator.
// It holds the row's number only, so it follows the alternates and the selection.
class MenuRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuRowAccessible(Menu *menu, int row);

    int row() const { return m_row; }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<Menu> m_menu;
    int m_row;
};
