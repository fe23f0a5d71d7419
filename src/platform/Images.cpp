/*
 * Gives icons by resource name or by file path and caches both for the run. A named image is
 * loaded at once, while a file's icon is a light engine that asks the system only when it is
 * painted or a pixmap is wanted. This keeps building many file icons cheap.
 */
#include "platform/Images.h"

#include "platform/ResourceFolder.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace {

// Resolves the system icon on first use; until then it only knows its size.
class FileIconEngine : public QIconEngine {
public:
    explicit FileIconEngine(const QString &path) : m_path(path) {}

    // Copies the resolved icon too, so a clone made after the first drawing does not look again.
    QIconEngine *clone() const override { return new FileIconEngine(*this); }

    // Answers a square without resolving the icon: a request of 64 by 8 gives at most 8 by 8.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(Images::iconSize, qMin(size.width(), size.height()));
        return QSize(side, side);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return resolved().pixmap(actualSize(size, mode, state), mode, state);
    }

    // Answered without a lookup; resolved() replaces a null system icon with a generic one.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VeskFileIcon"); }

private:
    const QIcon &resolved() {
        // A flag of its own, as a null m_icon could also mean a lookup that found nothing, which
        // must not be repeated.
        if (!m_looked) {
            m_looked = true;
            static QFileIconProvider provider;
            m_icon = provider.icon(QFileInfo(m_path));
            // A path that does not exist is not a directory and so gets the plain file icon.
            if (m_icon.isNull())
                m_icon = provider.icon(QFileInfo(m_path).isDir() ? QFileIconProvider::Folder
                                                                 : QFileIconProvider::File);
        }
        return m_icon;
    }

    QString m_path;
    bool m_looked = false;
    QIcon m_icon;
};

} // namespace

QIcon Images::named(const QString &name) {
    static QHash<QString, QIcon> cache;
    // The folder is part of the key, so the same name in another resource folder is loaded afresh.
    const QString key = ResourceFolder::path() + QLatin1Char('\n') + name;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QString file = ResourceFolder::imagePath(name);
    QIcon icon;
    if (!file.isEmpty()) {
        icon = QIcon(file);
        // An unreadable file is as good as a missing one.
        if (icon.availableSizes().isEmpty() && icon.pixmap(iconSize).isNull())
            icon = QIcon();
    }
    // Null icons are stored as well, so a missing image is searched for only once per folder.
    cache.insert(key, icon);
    return icon;
}

QIcon Images::iconForFile(const QString &path) {
    // One icon a path for the run: the system is asked once, when it is first drawn.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(path);
    if (it == cache.constEnd())
        it = cache.insert(path, QIcon(new FileIconEngine(path)));
    return *it;
}
