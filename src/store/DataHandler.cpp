#include "store/DataHandler.h"

#include "platform/PlistReader.h"
#include "platform/PlistWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString fileName = QStringLiteral("data.plist");

// One plain line on standard error, the program's log.
void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Swaps a read key for the shared constant of the same text, so 100k loaded
// Bookmarks hold one copy of each fixed key, not 100k.
void internKeys(PlistDict &dict) {
    static const QString *const fixed[] = {&BookmarkKey::type,       &BookmarkKey::path,
                                           &BookmarkKey::title,      &BookmarkKey::counter,
                                           &BookmarkKey::date,       &BookmarkKey::id,
                                           &BookmarkKey::program,    &BookmarkKey::mailbox,
                                           &BookmarkKey::mailserver, &BookmarkKey::mailpath};
    for (auto &entry : dict) {
        for (const QString *key : fixed) {
            if (entry.first == *key) {
                entry.first = *key;
                break;
            }
        }
    }
}

QString withSlash(const QString &folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

DataHandler::DataHandler() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location at all the paths stay empty and every save fails
    // loudly rather than writing to "/Vesk/".
    if (!base.isEmpty()) {
        destinationPath_ = withSlash(base) + QStringLiteral("Vesk/");
        destinationFile_ = destinationPath_ + fileName;
    }
}

DataHandler::DataHandler(const QString &folder)
    : destinationPath_(withSlash(folder)), destinationFile_(destinationPath_ + fileName) {}

std::optional<BookmarkList> DataHandler::parse(QByteArrayView bytes, QString *error) {
    QString reason;
    std::optional<PlistValue> root = PlistReader::read(bytes, &reason);
    if (!root) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    if (!root->is(PlistValue::Type::Array)) {
        if (error)
            *error = QStringLiteral("the root is not an array");
        return std::nullopt;
    }
    PlistArray &items = root->array();
    BookmarkList list;
    list.reserve(qsizetype(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].is(PlistValue::Type::Dict)) {
            if (error)
                *error = QStringLiteral("element %1 of the root array is not a dict").arg(i);
            return std::nullopt;
        }
        internKeys(items[i].dict());
        list.append(std::make_shared<Bookmark>(std::move(items[i].dict())));
    }
    return list;
}

QByteArray DataHandler::serialize(const BookmarkList &bookmarks) {
    PlistWriter writer;
    // About 420 bytes a Bookmark in practice; spare most regrowth.
    writer.reserve(512 + bookmarks.size() * 512);
    writer.start();
    writer.beginArray();
    for (const BookmarkRef &bookmark : bookmarks) {
        writer.beginDict();
        for (const auto &[key, value] : bookmark->entries()) {
            writer.key(key);
            writer.value(value);
        }
        writer.endDict();
    }
    writer.endArray();
    return writer.finish();
}

BookmarkList DataHandler::getPlist() {
    unreadable_ = false;
    if (destinationFile_.isEmpty() || !QFileInfo::exists(destinationFile_))
        return {};

    QString reason;
    std::optional<BookmarkList> list;
    QFile file(destinationFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        // Mapping spares a copy of a large file; an empty file cannot be mapped.
        const qint64 size = file.size();
        if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
            list = parse(QByteArrayView(mapped, size), &reason);
            file.unmap(mapped);
        } else {
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                reason = file.errorString();
            else
                list = parse(bytes, &reason);
        }
    }
    if (!list) {
        unreadable_ = true;
        logLine(QStringLiteral("Data file %1 cannot be read (%2); starting with no bookmarks")
                    .arg(destinationFile_, reason));
        return {};
    }
    return *list;
}

bool DataHandler::moveUnreadableAside(QString *error) {
    if (!QFileInfo::exists(destinationFile_) && !QFileInfo(destinationFile_).isSymLink())
        return true;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = destinationFile_ + QStringLiteral(".unreadable-") + stamp;
    // Never over an earlier copy: a second one in the same second gets a number.
    for (int n = 1; n < 1000; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (!QDir().rename(destinationFile_, aside)) {
            *error = QStringLiteral("cannot move the unreadable file aside to %1").arg(aside);
            return false;
        }
        logLine(QStringLiteral("Moved the unreadable data file %1 aside to %2")
                    .arg(destinationFile_, aside));
        return true;
    }
    *error = QStringLiteral("no free name to move the unreadable file aside");
    return false;
}

bool DataHandler::saveAsPlist(const BookmarkList &bookmarks) {
    QString reason;
    const bool saved = [&] {
        if (destinationFile_.isEmpty()) {
            reason = QStringLiteral("there is no data folder for this user");
            return false;
        }
        if (!QDir().mkpath(destinationPath_)) {
            reason = QStringLiteral("cannot create the folder %1").arg(destinationPath_);
            return false;
        }
        if (unreadable_) {
            if (!moveUnreadableAside(&reason))
                return false;
            unreadable_ = false;
        }
        const QByteArray bytes = serialize(bookmarks);
        QSaveFile file(destinationFile_);
        if (!file.open(QIODevice::WriteOnly)) {
            reason = file.errorString();
            return false;
        }
        if (file.write(bytes) != bytes.size()) {
            reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        if (!file.commit()) {
            reason = file.errorString();
            return false;
        }
        return true;
    }();
    if (saved)
        logLine(QStringLiteral("Data saved!"));
    else
        logLine(QStringLiteral("Data not saved to %1: %2").arg(destinationFile_, reason));
    return saved;
}
