/*
 * Holds a menu item's state and reports changes to the menu it sits in, if there is one. Image
 * setters record a name or path and mark the row icon stale; the lookup waits until the icon or
 * image is asked for, and the combined icon is then drawn by a small icon engine. Choosing an item
 * calls a method on its target, found by name through Qt's meta-object system.
 */
#include "platform/MenuItem.h"

#include "platform/Images.h"
#include "platform/Menu.h"

#include <QHash>
#include <QIconEngine>
#include <QMetaMethod>
#include <QPainter>

namespace {

// The row's two images side by side: the on-state image in the check column,
// then the item's image. Either may be missing; the columns stay aligned.
class RowIconEngine : public QIconEngine {
public:
    static constexpr int width = MenuItem::iconWidth;

    RowIconEngine(const QIcon &badge, const QIcon &image) : m_badge(badge), m_image(image) {}

    QIconEngine *clone() const override { return new RowIconEngine(*this); }

    // The pair is never enlarged past its natural size, and shrinks as a whole when either
    // dimension is too small. Were iconSize 16, the width would be 36, and a request for 18 by 18
    // would give 18 by 8.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        if (size.width() >= width && size.height() >= Images::iconSize)
            return QSize(width, Images::iconSize);
        return QSize(width, Images::iconSize).scaled(size, Qt::KeepAspectRatio);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QSize size = actualSize(rect.size(), mode, state);
        const QRect box(rect.x() + (rect.width() - size.width()) / 2,
                        rect.y() + (rect.height() - size.height()) / 2, size.width(),
                        size.height());
        // Each image is a square as high as the box, one at either end, and what is left between
        // them is the gap. In an 18 by 8 box the squares start at 0 and 10, leaving 2.
        const int side = size.height();
        if (!m_badge.isNull())
            m_badge.paint(painter, QRect(box.x(), box.y(), side, side), Qt::AlignCenter, mode);
        // QRect::right() is the last column inside the box, hence the + 1.
        if (!m_image.isNull())
            m_image.paint(painter, QRect(box.right() + 1 - side, box.y(), side, side),
                          Qt::AlignCenter, mode);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        const QSize actual = actualSize(size, mode, state);
        QPixmap pixmap(actual);
        // A new QPixmap has undefined contents, and the gap or a missing image leaves parts
        // unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), actual), mode, state);
        return pixmap;
    }

    QString key() const override { return QStringLiteral("VeskRowIcon"); }

private:
    QIcon m_badge;
    QIcon m_image;
};

} // namespace

MenuItem::MenuItem(const QString &title, const QByteArray &action)
    : m_title(title), m_action(action) {}

// The item has no parent, so the caller must see to its ownership. send() ignores it.
MenuItem *MenuItem::separatorItem() {
    auto *item = new MenuItem(QString(), QByteArray());
    item->m_separator = true;
    return item;
}

void MenuItem::changed() {
    if (m_menu)
        m_menu->itemChanged(this);
}

bool MenuItem::isShown() const {
    // Out of a menu nothing folds it away.
    return !m_menu || m_menu->isItemShown(this);
}

void MenuItem::setTitle(const QString &title) {
    m_title = title;
    changed();
}

void MenuItem::setTarget(QObject *target) {
    m_target = target;
    // The target decides whether the item is shown enabled, so the row may look different now.
    changed();
}

void MenuItem::setEnabled(bool enabled) {
    m_enabled = enabled;
    changed();
}

void MenuItem::setAlternate(bool alternate) {
    m_alternate = alternate;
    // Folding into the item above changes the menu's rows, not only this one.
    if (m_menu)
        m_menu->structureChanged();
}

void MenuItem::setImage(const QString &name) {
    m_imageName = name;
    // Path and name exclude each other: image() tries the path first, so one left here would hide
    // the new name.
    m_iconPath.clear();
    m_image = QIcon();
    m_imageLookedUp = false;
    updateIcon();
}

void MenuItem::setIconForPath(const QString &path) {
    m_imageName.clear();
    m_iconPath = path;
    m_image = QIcon();
    m_imageLookedUp = false;
    updateIcon();
}

void MenuItem::setImageFrom(const MenuItem &other) {
    m_imageName = other.m_imageName;
    m_iconPath = other.m_iconPath;
    m_image = other.m_image;
    // The looked-up flag goes along with the image, so a lookup already done is not repeated, and
    // one still pending is done by this item later.
    m_imageLookedUp = other.m_imageLookedUp;
    updateIcon();
}

void MenuItem::setState(bool on) {
    m_state = on;
    updateIcon();
}

void MenuItem::setOnStateImage(const QString &name) {
    m_onStateImageName = name;
    m_onStateImage = QIcon();
    m_onStateLookedUp = false;
    updateIcon();
}

// Images are looked up when first drawn or asked for: building thousands of rows
// only records their names.
const QIcon &MenuItem::image() const {
    if (!m_imageLookedUp) {
        // Set before the lookup, so an image that is not found is not searched for again at each
        // draw.
        m_imageLookedUp = true;
        if (!m_iconPath.isEmpty())
            m_image = Images::iconForFile(m_iconPath);
        else if (!m_imageName.isEmpty())
            m_image = Images::named(m_imageName);
    }
    return m_image;
}

const QIcon &MenuItem::onStateImage() const {
    if (!m_onStateLookedUp) {
        m_onStateLookedUp = true;
        if (!m_onStateImageName.isEmpty())
            m_onStateImage = Images::named(m_onStateImageName);
    }
    return m_onStateImage;
}

void MenuItem::updateIcon() {
    m_rowIconStale = true;
    changed();
}

QIcon MenuItem::icon() const {
    if (!m_rowIconStale)
        return m_rowIcon;
    m_rowIconStale = false;
    // The on-state image is looked up only for an item that is on. An item that is off still keeps
    // the check column empty if it has an image.
    const QIcon badge = m_state ? onStateImage() : QIcon();
    const QIcon &image = this->image();
    if (badge.isNull() && image.isNull()) {
        m_rowIcon = QIcon();
        return m_rowIcon;
    }
    // Rows with the same pair of images share one icon, so a rebuild hands the
    // menu the icons it already shows and nothing is drawn anew.
    static QHash<QPair<qint64, qint64>, QIcon> shared;
    // Zero stands for a missing image, and the order matters: a badge alone gives (k, 0) and an
    // image alone (0, k), which draw in different columns. The shared icon's engine holds copies
    // of both images.
    const QPair<qint64, qint64> key(badge.isNull() ? 0 : badge.cacheKey(),
                                    image.isNull() ? 0 : image.cacheKey());
    auto it = shared.constFind(key);
    if (it == shared.constEnd())
        it = shared.insert(key, QIcon(new RowIconEngine(badge, image)));
    m_rowIcon = *it;
    return m_rowIcon;
}

void MenuItem::send(std::optional<uint32_t> chosenWith) {
    QObject *target = m_target;
    if (!target || m_action.isEmpty() || m_separator)
        return;
    // Qt finds methods by normalized signature, so there is no space before the asterisk: "open"
    // becomes "open(MenuItem*)".
    const QByteArray signature = m_action + "(MenuItem*)";
    const int index = target->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return; // the target does not answer this action
    // The action may delete this item, for instance by rebuilding the menu, so the member is
    // touched afterwards only if the guard still holds.
    const QPointer<MenuItem> self(this);
    m_chosenWith = chosenWith;
    // The direct call makes the action run to its end before the keys are reset; a queued one
    // would find them gone.
    target->metaObject()->method(index).invoke(target, Qt::DirectConnection,
                                               Q_ARG(MenuItem *, this));
    if (self)
        m_chosenWith.reset();
}
