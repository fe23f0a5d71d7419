#pragma once

#include "store/Bookmark.h"

#include <QString>
#include <QStringList>

#include <optional>

class ArrayHandler;
class DataHandler;

// Bringing back one of the daily backups of the data file.
class BackupRestore {
public:
    // The backups' paths, newest first.
    static QStringList backups(const DataHandler &data);
    static std::optional<BookmarkList> read(const QString &backup, QString *error);
    // The list becomes the backup's; what it held goes to the trash, so this
    // too can be undone.
    static void replace(ArrayHandler &list, const BookmarkList &backup);
};
