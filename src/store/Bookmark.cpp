/*
 * Looks up, converts and edits the entries of one bookmark, held as an ordered list of key and
 * value pairs and searched from the front. The typed readers go through value() and give nullopt
 * when the stored type does not fit, while the typed setters build a plist value and pass it to
 * setValue(). Both ways of changing entries, setValue() and remove(), first void the cached sort
 * values.
 */
#include "store/Bookmark.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

// Clamps while still in 64 bits, so the narrowing cast cannot wrap.
qint32 clampToInt32(qint64 v) {
    return qint32(std::clamp(v, int32Min, int32Max));
}

} // namespace

QString BookmarkKind::inWords(const QString &kind) {
    static const QList<std::pair<QString, QString>> words = {
        {website, QStringLiteral("web page")}, {iTunes, QStringLiteral("track")},
        {vCard, QStringLiteral("contact")},    {mail, QStringLiteral("mail message")},
        {file, QStringLiteral("file")},        {folder, QStringLiteral("folder")},
        {app, QStringLiteral("application")},
    };
    for (const auto &[stored, said] : words) {
        if (kind == stored)
            return said;
    }
    return kind;
}

// Fixed keys are shared buffers, so the same pointer settles most lookups
// without reading either text; size and pointer sit in the QString itself.
static bool sameKey(const QString &a, const QString &b) {
    // The size has to match even for equal pointers, since two strings can start in one buffer and
    // differ in length.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// The pointer leads into entries_, so a later append or removal can leave it dangling.
const PlistValue *Bookmark::value(const QString &key) const {
    for (const auto &[k, v] : entries_) {
        if (sameKey(k, key))
            return &v;
    }
    return nullptr;
}

void Bookmark::setValue(const QString &key, PlistValue value) {
    // Generation 0 means no cached sort values; without this a list could go on sorting by the old
    // ones.
    sortKeys_.generation = 0;
    for (auto &[k, v] : entries_) {
        if (sameKey(k, key)) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

void Bookmark::remove(const QString &key) {
    sortKeys_.generation = 0;
    // Erases every entry with this key, so a duplicate further back does not surface once the
    // first is gone.
    std::erase_if(entries_, [&key](const auto &entry) { return entry.first == key; });
}

std::optional<QString> Bookmark::string(const QString &key) const {
    const PlistValue *v = value(key);
    if (!v || !v->is(PlistValue::Type::String))
        return std::nullopt;
    return v->string();
}

std::optional<qint32> Bookmark::integer(const QString &key) const {
    const PlistValue *v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->type()) {
    case PlistValue::Type::Integer:
        return clampToInt32(v->toInt64());
    case PlistValue::Type::Real: {
        const double d = v->real();
        // NaN has no order, so the clamp below would let it through to a cast with undefined
        // result.
        if (std::isnan(d))
            return std::nullopt;
        // Clamped before the cast, as converting an out-of-range double is undefined: -2.7 gives
        // -2, 1e12 gives 2147483647.
        return qint32(std::clamp(std::trunc(d), double(int32Min), double(int32Max)));
    }
    case PlistValue::Type::Boolean:
        return v->boolean() ? 1 : 0;
    case PlistValue::Type::String:
        return leadingNumber(v->string());
    default:
        return std::nullopt;
    }
}

// A hand-edited "12 " or "+3" should still count.
std::optional<qint32> Bookmark::leadingNumber(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    const qsizetype firstDigit = i;
    qint64 magnitude = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Saturate well past the 32-bit range; the clamp below does the rest.
        if (magnitude <= int32Max + 1)
            magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
    }
    // A lone sign or blank text is no number, unlike "0".
    if (i == firstDigit)
        return std::nullopt;
    // For "-2147483648" the magnitude 2147483648 fits in 64 bits, and negating it gives exactly
    // the lower bound.
    return clampToInt32(negative ? -magnitude : magnitude);
}

std::optional<QDateTime> Bookmark::date(const QString &key) const {
    const PlistValue *v = value(key);
    if (!v || !v->is(PlistValue::Type::Date))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(v->date().secsSinceEpoch, QTimeZone::utc());
}

void Bookmark::setString(const QString &key, const QString &value) {
    setValue(key, PlistValue::fromString(value));
}

void Bookmark::setInteger(const QString &key, qint32 value) {
    setValue(key, PlistValue::fromInteger(qint64(value)));
}

void Bookmark::setDate(const QString &key, const QDateTime &value) {
    // Floor, not truncate, so a moment before 1970 keeps its second.
    const qint64 ms = value.toMSecsSinceEpoch();
    // Division truncates toward zero, so negatives are rounded up in magnitude first: -1500 ms
    // gives -(2499 / 1000) = -2, and -1000 ms stays -1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    setValue(key, PlistValue::fromDate(secs));
}

bool Bookmark::stringEquals(const QString &key, const QString &text) const {
    const PlistValue *v = value(key);
    return v && v->is(PlistValue::Type::String) && v->string() == text;
}
