/*
 * Checks the plist writer and reader against Python's plistlib in both directions. In the first
 * test a value goes through PlistWriter into a temporary file, the Python script reads that file,
 * and its printed form is compared with canon() of the value expected. In the second the script
 * writes the file and prints its view, and canon() of what PlistReader returns must match. Both
 * sides meet only in that one-line text form, so canon() and the script must change together. The
 * tests need python3 to be startable by name.
 */
#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

// Python's plistlib is an independent reader and writer: what ours writes it
// must read to the same values and types, and what it writes ours must read
// as it does. tests/plist_interop.py prints plistlib's view in a form that
// names every type and keeps every bit; canon() gives ours in the same form.

namespace {

// Recurses through arrays and dicts and gives one line without spaces. Dict entries keep their
// stored order, so a change in key order shows up as a difference. For example {"k": [1]} becomes
// {s6b:[i1]}.
QByteArray canon(const PlistValue &v) {
    switch (v.type()) {
    case PlistValue::Type::String:
        // Hex of the UTF-8 bytes keeps control characters and separators such as a comma out of
        // the output: "a<b" gives s613c62.
        return "s" + v.string().toUtf8().toHex();
    case PlistValue::Type::Integer: {
        const auto i = v.integer();
        return "i" + QByteArray(i.negative ? "-" : "") + QByteArray::number(i.magnitude);
    }
    case PlistValue::Type::Real: {
        const double d = v.real();
        // Copying the bits tells -0.0 (r8000000000000000) from 0.0, which a numeric comparison
        // would not. The padding restores leading zeros that number() drops: 5e-324 has the bits 1
        // and gives r0000000000000001.
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return "r" + QByteArray::number(bits, 16).rightJustified(16, '0');
    }
    case PlistValue::Type::Boolean:
        return v.boolean() ? "t" : "f";
    case PlistValue::Type::Date:
        return "d" + QByteArray::number(v.date().secsSinceEpoch);
    case PlistValue::Type::Data:
        return "b" + v.bytes().toHex();
    case PlistValue::Type::Array: {
        QByteArrayList items;
        for (const PlistValue &e : v.array())
            items << canon(e);
        return "[" + items.join(',') + "]";
    }
    case PlistValue::Type::Dict: {
        QByteArrayList items;
        for (const auto &[k, e] : v.dict())
            items << canon(PlistValue::fromString(k)) + ":" + canon(e);
        return "{" + items.join(',') + "}";
    }
    case PlistValue::Type::Invalid:
    case PlistValue::Type::Unknown:
        break; // plistlib refuses such values, so no case writes one
    }
    return "?";
}

// plistlib's reading of the file, after writing its own cases there when mode is "write".
QByteArray plistlib(const char *mode, const QString &path) {
    QProcess python;
    python.start("python3", {VESK_SOURCE_DIR "/tests/plist_interop.py", mode, path});
    // waitForFinished() is false after 60 seconds and also when python3 could not start.
    // ADD_FAILURE does not stop the test, so the caller gets an empty array and has to cope with
    // it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return python.readAllStandardOutput().trimmed();
}

// Takes raw code units with an explicit length, so a zero unit does not end the string and a lone
// surrogate can be put in.
QString u16(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

} // namespace

TEST(PlistInterop, PlistlibReadsWhatWeWrite) {
    PlistArray strings;
    for (const char16_t *s :
         {u"a<b", u"a&b", u"]]>", u"\"quoted\" 'single'", u"café 東京", u"\U0001F600 astral",
          u"cr\rhere", u"crlf\r\nhere", u"lf\nhere", u"tab\there", u"", u"  spaces  ",
          u"&amp; literal", u"\u20ac\ufeff", u"\ufeffleading", u"\ufeff"})
        // Not QString::fromUtf16, which would drop a leading U+FEFF.
        strings.push_back(PlistValue::fromString(QStringView(s).toString()));
    PlistArray integers;
    for (qint64 i :
         {qint64(0), qint64(-3), qint64(2147483647), qint64(-2147483648LL), qint64(4294967295LL),
          std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        integers.push_back(PlistValue::fromInteger(i));
    // 18446744073709551615 is beyond qint64, so it has to be given as sign and magnitude.
    integers.push_back(PlistValue::fromInteger(PlistValue::Integer{false, ~quint64(0)}));
    PlistArray reals;
    for (double d : {0.0, -0.0, 0.1, -2.5, 1e16, 1e-5, std::numeric_limits<double>::max(), 5e-324,
                     std::numeric_limits<double>::infinity()})
        reals.push_back(PlistValue::fromReal(d));
    PlistArray dates;
    // 1900-01-01, the epoch, the first second past a signed 32-bit count, and the last second of
    // 2100.
    for (qint64 s : {qint64(-2208988800), qint64(0), qint64(2147483648), qint64(4133980799)})
        dates.push_back(PlistValue::fromDate(s));

    const PlistValue ours = PlistValue::fromDict({
        {"strings", PlistValue::fromArray(strings)},
        {"integers", PlistValue::fromArray(integers)},
        {"reals", PlistValue::fromArray(reals)},
        {"dates", PlistValue::fromArray(dates)},
        {"bools", PlistValue::fromArray({PlistValue::fromBool(true), PlistValue::fromBool(false)})},
        {"data", PlistValue::fromArray(
                     {PlistValue::fromData(""), PlistValue::fromData(QByteArray(700, '\xfe'))})},
        {"nested",
         PlistValue::fromArray(
             {PlistValue::fromArray({}), PlistValue::fromDict({}),
              PlistValue::fromDict({{"k", PlistValue::fromArray({PlistValue::fromInteger(1)})}})})},
        {"<&>\r", PlistValue::fromString("key with markup")},
        {QStringView(u"\ufeffkey").toString(), PlistValue::fromString("key with a leading U+FEFF")},
    });
    // What XML cannot carry arrives as U+FFFD.
    const PlistValue hostile =
        PlistValue::fromArray({PlistValue::fromString(u16({'a', 0, 0x1B, 0xD800, 'b', 0xFFFF}))});
    // Replacement is one for one: the zero, 0x1B, the lone 0xD800 and 0xFFFF each become one
    // U+FFFD, so the length stays six units.
    const PlistValue hostileRead = PlistValue::fromArray(
        {PlistValue::fromString(u16({'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b', 0xFFFD}))});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[written, expected] :
         {std::pair{ours, ours}, std::pair{hostile, hostileRead}}) {
        const QString path = dir.filePath("ours.plist");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(PlistWriter::write(written));
        // Closing flushes the buffered bytes to disk before the other process opens the file.
        f.close();
        EXPECT_EQ(plistlib("canon", path).toStdString(), canon(expected).toStdString());
    }
}

TEST(PlistInterop, WeReadWhatPlistlibWrites) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *mode : {"write", "write-binary"}) {
        SCOPED_TRACE(mode);
        const QString path = dir.filePath("theirs.plist");
        const QByteArray theirs = plistlib(mode, path);
        // An empty result means the script failed, so there is no file worth reading.
        ASSERT_FALSE(theirs.isEmpty());

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Makes sure each mode really exercises its own format, binary or XML.
        ASSERT_EQ(PlistReader::isBinary(bytes), std::strcmp(mode, "write-binary") == 0);
        QString error;
        const auto v = PlistReader::read(bytes, &error);
        ASSERT_TRUE(v) << error.toStdString();
        EXPECT_EQ(canon(*v).toStdString(), theirs.toStdString());
        // And writing it again gives plistlib's XML bytes: the same layout.
        if (!PlistReader::isBinary(bytes)) {
            EXPECT_EQ(PlistWriter::write(*v).toStdString(), bytes.toStdString());
        }
    }
}
