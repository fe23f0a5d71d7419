#pragma once

#include <QDialog>

#include <functional>

class ArrayHandler;
class QListWidget;
class QPushButton;

// "Recently deleted": the trash's bookmarks, newest first, to restore.
class TrashDialog : public QDialog {
    Q_OBJECT
public:
    // restored runs after each restore, to bring menu and table up to date.
    TrashDialog(ArrayHandler &list, std::function<void()> restored, QWidget *parent);

    QListWidget *entries() const { return entries_; }
    QPushButton *restoreButton() const { return restore_; }
    void reload();
    void restoreSelected();

private:
    ArrayHandler &list_;
    std::function<void()> restored_;
    QListWidget *entries_;
    QPushButton *restore_;
};
