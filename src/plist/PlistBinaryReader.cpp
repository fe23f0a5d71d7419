#include "plist/PlistBinaryReader.h"

#include "plist/PlistDate.h"
#include "plist/PlistReader.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 2001-01-01T00:00:00Z, the binary form's zero date.
constexpr qint64 referenceDate = 978307200;
constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;
// What a file may build, counted as if nothing were shared. Writers share
// keys and equal strings: data files come to 5 to 8 times their size, one of
// identical records to about 27 times.
constexpr quint64 expansionFactor = 32;
constexpr quint64 expansionFloor = quint64(8) << 20;
// About what one more entry of a decoded-object cache takes.
constexpr quint64 cacheEntryCost = 64;

class BinaryPlist {
public:
    explicit BinaryPlist(QByteArrayView bytes) : d_(bytes) {}

    std::optional<PlistValue> read(QString *error) {
        std::optional<PlistValue> v = readTop();
        if (!v && error)
            *error = error_;
        return v;
    }

private:
    std::optional<PlistValue> readTop() {
        if (d_.size() < headerSize + trailerSize)
            return fail(QStringLiteral("binary property list too short"));
        if (!d_.startsWith("bplist00"))
            return fail(QStringLiteral("unknown binary property list version"));
        const qsizetype t = d_.size() - trailerSize;
        offsetSize_ = quint8(d_[t + 6]);
        refSize_ = quint8(d_[t + 7]);
        const quint64 count = be(t + 8, 8), top = be(t + 16, 8), table = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return fail(QStringLiteral("bad offset or reference size"));
        if (table < quint64(headerSize) || table > quint64(t) || count == 0 ||
            count > (quint64(t) - table) / quint64(offsetSize_) || top >= count)
            return fail(QStringLiteral("bad offset table"));
        limit_ = qsizetype(table);
        table_ = limit_;
        count_ = count;
        for (quint64 i = 0; i < count; ++i) {
            const quint64 offset = offsetOf(i);
            if (offset < quint64(headerSize) || offset >= quint64(limit_))
                return fail(QStringLiteral("object offset outside the file"));
        }
        onPath_.assign(count, false);
        // References let a small file stand for a huge value: each one to a
        // string, data or container repeats it in what is built and written back.
        bound_ = quint64(d_.size()) * expansionFactor + expansionFloor;
        return object(top, 0);
    }

    std::optional<PlistValue> fail(const QString &why) {
        if (error_.isEmpty())
            error_ = why;
        return std::nullopt;
    }

    // Read from the table on each use: a copy of it would take eight bytes
    // for each of its entries, which may be one byte each.
    quint64 offsetOf(quint64 ref) const {
        return be(table_ + qsizetype(ref) * offsetSize_, offsetSize_);
    }

    // n big-endian bytes at `at`; the caller has checked the bounds.
    quint64 be(qsizetype at, int n) const {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint8(d_[at + i]);
        return v;
    }
    bool fits(qsizetype at, quint64 n) const { return at <= limit_ && n <= quint64(limit_ - at); }

    // The element count of a marker with info `info`, and where the content starts.
    bool count(qsizetype at, unsigned info, quint64 *n, qsizetype *content) {
        if (info != 0xF) {
            *n = info;
            *content = at + 1;
            return true;
        }
        if (!fits(at + 1, 1) || (quint8(d_[at + 1]) >> 4) != 0x1)
            return false;
        const unsigned exp = quint8(d_[at + 1]) & 0xF;
        if (exp > 3 || !fits(at + 2, 1u << exp))
            return false;
        *n = be(at + 2, 1 << exp);
        *content = at + 2 + (qsizetype(1) << exp);
        return true;
    }

    // Counts bytes toward the bound; false (and the reason) past it.
    bool spend(quint64 bytes) {
        if (bytes > bound_ - built_) {
            fail(QStringLiteral("shared values expand beyond %1 MB").arg(bound_ >> 20));
            return false;
        }
        built_ += bytes;
        return true;
    }

    // A string object, decoded once: every reference shares it, but each
    // counts its full size.
    std::optional<QString> string(quint64 ref) {
        if (const auto known = strings_.constFind(ref); known != strings_.cend()) {
            if (!spend(quint64(known->size()) * sizeof(QChar)))
                return std::nullopt;
            return *known;
        }
        const qsizetype at = qsizetype(offsetOf(ref));
        const unsigned type = quint8(d_[at]) >> 4;
        quint64 n;
        qsizetype p;
        if ((type != 0x5 && type != 0x6) || !count(at, quint8(d_[at]) & 0xF, &n, &p))
            return std::nullopt;
        QString s;
        if (type == 0x5) {
            if (!fits(p, n))
                return std::nullopt;
            for (quint64 i = 0; i < n; ++i) {
                if (quint8(d_[p + qsizetype(i)]) >= 0x80)
                    return std::nullopt;
            }
            s = QString::fromLatin1(d_.data() + p, qsizetype(n));
        } else {
            if (n > quint64(limit_) / 2 || !fits(p, n * 2))
                return std::nullopt;
            s.resize(qsizetype(n));
            char16_t *out = reinterpret_cast<char16_t *>(s.data());
            for (quint64 i = 0; i < n; ++i)
                out[i] = char16_t(be(p + qsizetype(2 * i), 2));
            // Surrogates must pair up.
            for (quint64 i = 0; i < n; ++i) {
                if (QChar::isHighSurrogate(out[i]) && i + 1 < n &&
                    QChar::isLowSurrogate(out[i + 1]))
                    ++i;
                else if (QChar::isSurrogate(out[i]))
                    return std::nullopt;
            }
        }
        if (!spend(cacheEntryCost + quint64(s.size()) * sizeof(QChar)))
            return std::nullopt;
        strings_.insert(ref, s);
        return s;
    }

    std::optional<PlistValue> object(quint64 ref, int depth) {
        if (ref >= count_)
            return fail(QStringLiteral("reference to object %1 of %2").arg(ref).arg(count_));
        const qsizetype at = qsizetype(offsetOf(ref));
        const quint8 marker = quint8(d_[at]);
        const unsigned type = marker >> 4, info = marker & 0xF;
        switch (type) {
        case 0x0:
            if (info == 0x8 || info == 0x9)
                return PlistValue::fromBool(info == 0x9);
            return fail(QStringLiteral("object type 0x%1 has no XML form")
                            .arg(uint(marker), 2, 16, QChar(u'0')));
        case 0x1: {
            if (info > 4 || !fits(at + 1, 1u << info))
                return fail(QStringLiteral("bad integer"));
            if (info < 3)
                return PlistValue::fromInteger(qint64(be(at + 1, 1 << info)));
            if (info == 3)
                return PlistValue::fromInteger(qint64(be(at + 1, 8)));
            // 128 bits, as writers store unsigned 64-bit values: the format's range only.
            const quint64 high = be(at + 1, 8), low = be(at + 9, 8);
            if (high == 0)
                return PlistValue::fromInteger(PlistValue::Integer{false, low});
            if (high == ~quint64(0) && (low >> 63))
                return PlistValue::fromInteger(qint64(low));
            return fail(QStringLiteral("integer beyond 64 bits"));
        }
        case 0x2: {
            if ((info != 2 && info != 3) || !fits(at + 1, 1u << info))
                return fail(QStringLiteral("bad real"));
            if (info == 2) {
                const quint32 bits = quint32(be(at + 1, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return PlistValue::fromReal(double(f));
            }
            const quint64 bits = be(at + 1, 8);
            double v;
            std::memcpy(&v, &bits, 8);
            return PlistValue::fromReal(v);
        }
        case 0x3: {
            if (info != 3 || !fits(at + 1, 8))
                return fail(QStringLiteral("bad date"));
            const quint64 bits = be(at + 1, 8);
            double v;
            std::memcpy(&v, &bits, 8);
            // The XML form holds whole seconds of four-digit years.
            const double secs = std::floor(v) + double(referenceDate);
            if (!std::isfinite(secs) || secs < double(PlistDate::minSecs) ||
                secs > double(PlistDate::maxSecs))
                return fail(QStringLiteral("date outside the years 1 to 9999"));
            return PlistValue::fromDate(qint64(secs));
        }
        case 0x4: {
            quint64 n;
            qsizetype p;
            if (!count(at, info, &n, &p) || !fits(p, n))
                return fail(QStringLiteral("bad data size"));
            auto known = data_.constFind(ref);
            if (!spend(n + (known == data_.cend() ? cacheEntryCost : 0)))
                return std::nullopt;
            if (known == data_.cend())
                known = data_.insert(ref, QByteArray(d_.data() + p, qsizetype(n)));
            return PlistValue::fromData(*known);
        }
        case 0x5:
        case 0x6:
            if (std::optional<QString> s = string(ref))
                return PlistValue::fromString(*s);
            return fail(QStringLiteral("bad string"));
        case 0x8: {
            if (info > 7 || !fits(at + 1, info + 1))
                return fail(QStringLiteral("bad UID"));
            if (!spend(sizeof(PlistDict::value_type)))
                return std::nullopt;
            PlistDict uid;
            uid.emplace_back(QStringLiteral("CF$UID"), PlistValue::fromInteger(PlistValue::Integer{
                                                           false, be(at + 1, int(info) + 1)}));
            return PlistValue::fromDict(std::move(uid));
        }
        case 0xA:
        case 0xC:
        case 0xD:
            return container(ref, at, type == 0xD, info, depth);
        default:
            return fail(
                QStringLiteral("unknown object type 0x%1").arg(uint(marker), 2, 16, QChar(u'0')));
        }
    }

    std::optional<PlistValue> container(quint64 ref, qsizetype at, bool dict, unsigned info,
                                        int depth) {
        if (depth >= PlistReader::maxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(PlistReader::maxDepth));
        if (onPath_[ref])
            return fail(QStringLiteral("a container holds itself"));
        quint64 n;
        qsizetype p;
        const quint64 refs = dict ? 2 : 1;
        if (!count(at, info, &n, &p) || n > quint64(limit_) / refs / quint64(refSize_) ||
            !fits(p, n * refs * quint64(refSize_)))
            return fail(QStringLiteral("bad container size"));
        if (!spend(n * (dict ? sizeof(PlistDict::value_type) : sizeof(PlistValue))))
            return std::nullopt;
        onPath_[ref] = true;
        std::optional<PlistValue> result;
        if (dict) {
            PlistDict d;
            d.reserve(n);
            for (quint64 i = 0; i < n; ++i) {
                const quint64 k = be(p + qsizetype(i) * refSize_, refSize_);
                const quint64 v = be(p + qsizetype(n + i) * refSize_, refSize_);
                if (k >= count_)
                    return fail(QStringLiteral("reference to object %1 of %2").arg(k).arg(count_));
                std::optional<QString> key = string(k);
                if (!key)
                    return fail(QStringLiteral("a dict key is not a string"));
                std::optional<PlistValue> value = object(v, depth + 1);
                if (!value)
                    return std::nullopt;
                d.emplace_back(std::move(*key), std::move(*value));
            }
            result = PlistValue::fromDict(std::move(d));
        } else {
            PlistArray a;
            a.reserve(n);
            for (quint64 i = 0; i < n; ++i) {
                std::optional<PlistValue> value =
                    object(be(p + qsizetype(i) * refSize_, refSize_), depth + 1);
                if (!value)
                    return std::nullopt;
                a.push_back(std::move(*value));
            }
            result = PlistValue::fromArray(std::move(a));
        }
        onPath_[ref] = false;
        return result;
    }

    QByteArrayView d_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    qsizetype limit_ = 0;
    quint64 bound_ = 0;
    quint64 built_ = 0;
    qsizetype table_ = 0;
    quint64 count_ = 0;
    std::vector<bool> onPath_;
    // Decoded once, by object number.
    QHash<quint64, QString> strings_;
    QHash<quint64, QByteArray> data_;
    QString error_;
};

} // namespace

std::optional<PlistValue> PlistBinaryReader::read(QByteArrayView bytes, QString *error) {
    return BinaryPlist(bytes).read(error);
}
