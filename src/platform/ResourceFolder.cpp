#include "platform/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString &overridePath() {
    static QString folder;
    return folder;
}

// A name is a plain file name: nothing that could step out of the folder.
bool isPlainName(const QString &name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

QString existingFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

QString ResourceFolder::path() {
    if (!overridePath().isEmpty())
        return overridePath();
    // The executable does not move while it runs; work the folder out once
    // (its own path is known only once the application object exists).
    static QString folder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                 QLatin1String("/../share/vesk"));
    return folder;
}

QString ResourceFolder::scriptPath(const QString &name) {
    return scriptPathIn(path(), name);
}

QString ResourceFolder::imagePath(const QString &name) {
    return imagePathIn(path(), name);
}

void ResourceFolder::setPathForTesting(const QString &folder) {
    overridePath() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString ResourceFolder::scriptPathIn(const QString &folder, const QString &name) {
    if (!isPlainName(name))
        return QString();
    return existingFile(folder + QLatin1String("/scripts/") + name + QLatin1String(".scpt"));
}

QString ResourceFolder::imagePathIn(const QString &folder, const QString &name) {
    if (!isPlainName(name))
        return QString();
    for (const char *ext : {".svg", ".png"}) {
        const QString found =
            existingFile(folder + QLatin1String("/images/") + name + QLatin1String(ext));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}
