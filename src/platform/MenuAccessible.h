#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class Menu;
class MenuRowAccessible;

// What assistive technology sees of a Menu: a popup menu whose children are its rows
// as the model holds them (the filter's matches in the section, the fixed rows around
// it), whether in view or not. A row's interface is made when first asked for and
// forgotten when the rows change, so a section of a hundred thousand costs the rows a
// reader visits.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(Menu *menu);
    ~MenuAccessible() override;

    // For QAccessible::installFactory: a MenuAccessible for a Menu.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;

    // The interface of a row of the model (not a child index), made when needed.
    MenuRowAccessible *rowInterface(int row) const;
    // The child index of a row, or -1 when the filter hides it.
    int indexOfRow(int row) const;
    // The rows were rebuilt: the row interfaces made so far mean other rows now.
    void forgetRows();

private:
    Menu *menu() const;
    int rowOfChild(int index) const;

    mutable QHash<int, QAccessible::Id> m_rows;
};
