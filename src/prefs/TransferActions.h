#pragma once

#include <QObject>
#include <QString>

#include <functional>

class ArrayHandler;
class QWidget;

// The preferences window's import, export, "Recently deleted" and backup
// restore, each asking the user what it needs and telling what it did.
class TransferActions : public QObject {
    Q_OBJECT
public:
    // changed runs after the list changed, to bring menu and table up to date.
    TransferActions(ArrayHandler &list, QWidget *window, std::function<void()> changed);

    // source: "firefox", "chromium" or a file's path.
    void importFrom(const QString &source);
    void importFile();
    void exportFile();
    void showTrash();
    void restoreBackup();

    // How long an import runs before its progress shows.
    static constexpr int progressDelayMs = 400;

private:
    ArrayHandler &list_;
    QWidget *window_;
    std::function<void()> changed_;
};
