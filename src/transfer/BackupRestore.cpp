/*
 * Finds the dated backups in the folder DataHandler names, parses a chosen one and puts its
 * contents in place of the live list. Only this last step changes anything.
 */
#include "transfer/BackupRestore.h"

#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "store/DataHandler.h"

#include <QDir>

QStringList BackupRestore::backups(const DataHandler &data) {
    const QString folder = data.backupPath();
    // Each part of the date has a fixed width, so order by name is order by date.
    QStringList names = QDir(folder).entryList(
        {QStringLiteral("data-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].plist")}, QDir::Files,
        QDir::Name | QDir::Reversed);
    for (QString &name : names)
        name.prepend(folder);
    return names;
}

std::optional<BookmarkList> BackupRestore::read(const QString &backup, QString *error) {
    const std::optional<QByteArray> bytes = PosixFile::readRegularFile(backup);
    if (!bytes) {
        *error = QStringLiteral("%1 cannot be read").arg(backup);
        return std::nullopt;
    }
    QString why;
    std::optional<BookmarkList> list = DataHandler::parse(*bytes, &why);
    if (!list)
        *error = QStringLiteral("%1 is damaged (%2)").arg(backup, why);
    return list;
}

void BackupRestore::replace(ArrayHandler &list, const BookmarkList &backup) {
    // This comes first, while getUpdate still gives the old Bookmarks.
    list.trash().add(list.getUpdate());
    list.replaceArray(backup);
}
