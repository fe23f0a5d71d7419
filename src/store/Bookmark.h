#pragma once

#include "plist/PlistValue.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The keys a Bookmark names. Built from literals, so every copy shares one
// buffer instead of allocating a key per record.
namespace BookmarkKey {
inline const QString type = QStringLiteral("type");
inline const QString path = QStringLiteral("path");
inline const QString title = QStringLiteral("title");
inline const QString counter = QStringLiteral("counter");
inline const QString date = QStringLiteral("date");
inline const QString id = QStringLiteral("ID");
inline const QString program = QStringLiteral("program");
inline const QString mailbox = QStringLiteral("mailbox");
inline const QString mailserver = QStringLiteral("mailserver");
inline const QString mailpath = QStringLiteral("mailpath");
} // namespace BookmarkKey

// The values of "type".
namespace BookmarkKind {
inline const QString file = QStringLiteral("file");
inline const QString folder = QStringLiteral("folder");
inline const QString app = QStringLiteral("app");
inline const QString website = QStringLiteral("website");
inline const QString vCard = QStringLiteral("vCard");
inline const QString iTunes = QStringLiteral("iTunes");
inline const QString mail = QStringLiteral("mail");
// What a user reads for a stored kind: "web page", "track", ...; a kind of no
// capture as it is stored.
QString inWords(const QString &kind);
} // namespace BookmarkKind

// One Bookmark's value under one sort criterion, as a sort compares it.
struct SortValue {
    bool present = false;
    qint64 number = 0;
    // Case-folded once: folding per code point and then comparing units
    // orders exactly as QString::compare(..., Qt::CaseInsensitive) does.
    QString folded;
};

// One bookmark: a string-keyed record of strings, 32-bit integers and dates.
// The entries are kept as read, in order and with their plist types, so keys
// and value types this program does not use survive a load and a save.
class Bookmark {
public:
    Bookmark() = default;
    explicit Bookmark(PlistDict entries) : entries_(std::move(entries)) {}

    const PlistDict &entries() const { return entries_; }
    bool contains(const QString &key) const { return value(key) != nullptr; }
    // The stored value of any type, or null when the key is absent.
    const PlistValue *value(const QString &key) const;
    // Replaces the value in place when the key exists, else appends it.
    void setValue(const QString &key, PlistValue value);
    void remove(const QString &key);

    // The string under key; nullopt when absent or not a string, and an
    // absent string equals no string, not even another absent one.
    std::optional<QString> string(const QString &key) const;
    // The integer value under key: integers clamped to 32 bits, reals
    // truncated, booleans as 0/1, strings by their leading decimal number.
    // nullopt when absent or of a type with no integer value (date, data, ...).
    std::optional<qint32> integer(const QString &key) const;
    // Leading whitespace, an optional sign and decimal digits, the rest ignored and
    // the value clamped to 32 bits; nullopt when there is no digit.
    static std::optional<qint32> leadingNumber(const QString &text);
    // The date under key in UTC, whole seconds; nullopt when absent or not a date.
    std::optional<QDateTime> date(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setInteger(const QString &key, qint32 value);
    // Dates are stored to the whole second, as the data file keeps them.
    void setDate(const QString &key, const QDateTime &value);

    // Readers of the fixed keys; a missing "counter" or "ID" reads 0.
    std::optional<QString> type() const { return string(BookmarkKey::type); }
    std::optional<QString> path() const { return string(BookmarkKey::path); }
    std::optional<QString> title() const { return string(BookmarkKey::title); }
    qint32 counter() const { return integer(BookmarkKey::counter).value_or(0); }
    qint32 id() const { return integer(BookmarkKey::id).value_or(0); }
    std::optional<QDateTime> date() const { return date(BookmarkKey::date); }

    // True when the string under key exists and equals text exactly.
    bool stringEquals(const QString &key, const QString &text) const;

    // The values a list sorts this Bookmark by, kept with it so that each is taken
    // once: valid while the Bookmark is unchanged and generation names the list's
    // criteria (0: none). Not part of the Bookmark's value.
    struct SortKeys {
        quint32 generation = 0;
        std::array<SortValue, 2> values;
    };
    SortKeys &sortKeys() const { return sortKeys_; }

    friend bool operator==(const Bookmark &a, const Bookmark &b) {
        return a.entries_ == b.entries_;
    }

private:
    PlistDict entries_;
    mutable SortKeys sortKeys_;
};

// The list and anyone else holding the same Bookmark share one object.
using BookmarkRef = std::shared_ptr<Bookmark>;
// Two pointers and nothing pointing back at them: moved as bytes, so an insertion or
// a removal in a long list is one block move rather than a move per element.
Q_DECLARE_TYPEINFO(BookmarkRef, Q_RELOCATABLE_TYPE);
using BookmarkList = QList<BookmarkRef>;
