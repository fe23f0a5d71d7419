#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class PlistValue;

// Ordered as read, so a load and a save keep a file's layout.
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::vector<std::pair<QString, PlistValue>>;

// One value of an XML property list. Every type of the format is held, so
// values the program does not use survive a load and a save unchanged.
class PlistValue {
public:
    // Invalid: an integer, real, date or data element whose text is not valid
    // for it, kept as read so a save writes it back unchanged.
    // Unknown: an element the format does not have (or one that holds such an
    // element where only text may be), kept as its markup for the same reason.
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dict, Invalid, Unknown };

    // Integers span the format's whole range, -2^63 .. 2^64 - 1.
    struct Integer {
        bool negative = false;
        quint64 magnitude = 0;
        friend bool operator==(const Integer &, const Integer &) = default;
    };
    // Seconds since 1970-01-01T00:00:00Z; the XML form keeps whole seconds.
    struct Date {
        qint64 secsSinceEpoch = 0;
        friend bool operator==(const Date &, const Date &) = default;
    };

    // The element an invalid value was read from and its text, as read.
    struct Invalid {
        Type element = Type::Integer;
        QString text;
        friend bool operator==(const Invalid &, const Invalid &) = default;
    };

    // The markup of an unknown element, rebuilt by the reader from what it
    // read: well-formed XML, written out as it is. One that stood where a
    // dict's key goes is held in an entry whose key is empty and not written.
    struct Unknown {
        QString markup;
        bool inPlaceOfKey = false;
        friend bool operator==(const Unknown &, const Unknown &) = default;
    };

    PlistValue() : data_(QString()) {}
    static PlistValue fromString(QString s) { return PlistValue(std::move(s)); }
    static PlistValue fromInteger(qint64 v);
    static PlistValue fromInteger(Integer v) { return PlistValue(v); }
    static PlistValue fromReal(double v) { return PlistValue(v); }
    static PlistValue fromBool(bool v) { return PlistValue(v); }
    static PlistValue fromDate(qint64 secsSinceEpoch) { return PlistValue(Date{secsSinceEpoch}); }
    static PlistValue fromData(QByteArray v) { return PlistValue(std::move(v)); }
    static PlistValue fromArray(PlistArray v) { return PlistValue(std::move(v)); }
    static PlistValue fromDict(PlistDict v) { return PlistValue(std::move(v)); }
    static PlistValue fromInvalid(Type element, QString text) {
        return PlistValue(Invalid{element, std::move(text)});
    }
    static PlistValue fromUnknown(QString markup, bool inPlaceOfKey = false) {
        return PlistValue(Unknown{std::move(markup), inPlaceOfKey});
    }

    Type type() const { return static_cast<Type>(data_.index()); }
    bool is(Type t) const { return type() == t; }

    // Accessors of the held type; calling one for another type is a programming error.
    const QString &string() const { return std::get<QString>(data_); }
    Integer integer() const { return std::get<Integer>(data_); }
    double real() const { return std::get<double>(data_); }
    bool boolean() const { return std::get<bool>(data_); }
    Date date() const { return std::get<Date>(data_); }
    const QByteArray &bytes() const { return std::get<QByteArray>(data_); }
    const PlistArray &array() const { return std::get<PlistArray>(data_); }
    PlistArray &array() { return std::get<PlistArray>(data_); }
    const PlistDict &dict() const { return std::get<PlistDict>(data_); }
    PlistDict &dict() { return std::get<PlistDict>(data_); }
    const Invalid &invalid() const { return std::get<Invalid>(data_); }
    const Unknown &unknown() const { return std::get<Unknown>(data_); }

    // The integer as a signed 64-bit number, clamped to that range.
    qint64 toInt64() const;

    friend bool operator==(const PlistValue &, const PlistValue &) = default;

private:
    // Constrained so that copying a non-const PlistValue picks the copy constructor.
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, PlistValue>) explicit PlistValue(T &&v)
        : data_(std::forward<T>(v)) {}

    // The order of the alternatives is the order of Type.
    std::variant<QString, Integer, double, bool, Date, QByteArray, PlistArray, PlistDict, Invalid,
                 Unknown>
        data_;
};
