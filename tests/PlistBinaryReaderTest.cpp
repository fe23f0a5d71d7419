#include "plist/PlistBinaryReader.h"

#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const QString corpus = QStringLiteral(VESK_TEST_DATA_DIR "/plist-corpus/");

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A binary plist put together by hand: the objects, then the offset table
// and the trailer, with one-byte references.
QByteArray binaryOf(const QList<QByteArray> &objects, int top = 0) {
    QByteArray out = "bplist00";
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets << int(out.size());
        out += o;
    }
    const int table = int(out.size());
    for (int offset : offsets)
        out += char(offset >> 8), out += char(offset);
    QByteArray trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(objects.size());
    trailer[23] = char(top);
    trailer[30] = char(table >> 8);
    trailer[31] = char(table);
    return out + trailer;
}

// A marker with a two-byte count: 0xXF, then an integer object of 2 bytes.
QByteArray marker(char type, int n) {
    return QByteArray(1, char(type << 4 | 0xF)) + "\x11" + char(n >> 8) + char(n);
}

// The address space this process has mapped now, from /proc/self/statm.
rlim_t mappedBytes() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(f.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
}

// Reads the file in a child with 256 MB of address space to spare, so an
// allocation past that aborts it; exits 0 when the file is refused as expanding.
[[noreturn]] void readWithLittleRoom(const QByteArray &file) {
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t limit = mappedBytes() + (rlim_t(256) << 20);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0)
        std::_Exit(3);
#endif
    QString error;
    const bool read = PlistReader::read(file, &error).has_value();
    std::fprintf(stderr, "%s\n", qPrintable(error));
    std::_Exit(!read && error.contains("expand") ? 0 : 1);
}

// The value with every dict's keys in order: writers order them as they like.
PlistValue sortedKeys(PlistValue v) {
    if (v.is(PlistValue::Type::Array)) {
        for (PlistValue &e : v.array())
            e = sortedKeys(std::move(e));
    } else if (v.is(PlistValue::Type::Dict)) {
        for (auto &entry : v.dict())
            entry.second = sortedKeys(std::move(entry.second));
        std::sort(v.dict().begin(), v.dict().end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return v;
}

} // namespace

// Files that Cocoa and other writers saved in both forms read to the same values.
TEST(PlistBinaryReader, ReadsWhatOtherWritersWroteAsTheirXml) {
    const std::pair<const char *, const char *> pairs[] = {
        {"cpython-3.11.7/testdata-apple-binary.plist", "cpython-3.11.7/testdata-apple-xml.plist"},
        {"dd-plist/test1-binary.plist", "dd-plist/test1.plist"},
        {"dd-plist/testNegative-bin.plist", "dd-plist/testNegative-xml.plist"},
        {"dd-plist/infinity-binary.plist", "dd-plist/infinity-xml.plist"},
        {"dd-plist/issue22-emoji.plist", "dd-plist/issue22-emoji-xml.plist"},
        {"libplist-2.2.0/test-data/signedunsigned.bplist",
         "libplist-2.2.0/test-data/signedunsigned.plist"},
        {"libplist-2.2.0/test-data/order.bplist", "libplist-2.2.0/test-data/order.plist"},
    };
    for (const auto &[binary, xml] : pairs) {
        SCOPED_TRACE(binary);
        QString error;
        const auto b = PlistReader::read(readFile(corpus + binary), &error);
        ASSERT_TRUE(b) << error.toStdString();
        const auto x = PlistReader::read(readFile(corpus + xml), &error);
        ASSERT_TRUE(x) << error.toStdString();
        // Compared as written: NaN equals itself there.
        EXPECT_EQ(PlistWriter::write(sortedKeys(*b)).toStdString(),
                  PlistWriter::write(sortedKeys(*x)).toStdString());
    }
}

// A big list from plistlib (two-byte references and offsets, shared strings)
// reads as plistlib's XML of the same list does.
TEST(PlistBinaryReader, ReadsALargePlistlibFile) {
    QProcess python;
    python.start(
        "python3",
        {"-c",
         "import plistlib, sys, datetime\n"
         "v = [{'type': 'file', 'title': 'T%d \\u00e9' % i, 'counter': i * 7919,\n"
         "      'date': datetime.datetime(2000, 1, 1) + datetime.timedelta(seconds=i * 86413),\n"
         "      'ID': -i, 'r': i / 3.0} for i in range(3000)]\n"
         "sys.stdout.buffer.write(plistlib.dumps(v, fmt=plistlib.FMT_BINARY))\n"
         "sys.stderr.buffer.write(plistlib.dumps(v))\n"});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QByteArray binary = python.readAllStandardOutput();
    const QByteArray xml = python.readAllStandardError();
    QString error;
    const auto b = PlistBinaryReader::read(binary, &error);
    ASSERT_TRUE(b) << error.toStdString();
    const auto x = PlistReader::read(xml, &error);
    ASSERT_TRUE(x) << error.toStdString();
    EXPECT_EQ(*b, *x);
    EXPECT_EQ(b->array().size(), 3000u);
}

// Broken or hostile binary files are refused with a reason, at once.
TEST(PlistBinaryReader, RefusesBrokenAndHostileFiles) {
    int files = 0;
    QDirIterator it(corpus + "cpython-3.11.7/invalid-binary", QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QString error;
        EXPECT_FALSE(PlistReader::read(readFile(path), &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(files, 40);

    QString error;
    // An array that holds itself.
    EXPECT_FALSE(PlistReader::read(binaryOf({QByteArray("\xa1\x00", 2)}), &error));
    EXPECT_TRUE(error.contains("holds itself")) << error.toStdString();
    EXPECT_FALSE(
        PlistReader::read(readFile(corpus + "rust-plist/binary_circular_array.plist"), &error));
    // 40 arrays each holding the next one twice: 2^40 values from 150 bytes.
    QList<QByteArray> bomb;
    for (int i = 0; i < 40; ++i)
        bomb << QByteArray("\xa2") + char(i + 1) + char(i + 1);
    bomb << QByteArray("\x10\x01", 2);
    EXPECT_FALSE(PlistReader::read(binaryOf(bomb), &error));
    EXPECT_TRUE(error.contains("expand")) << error.toStdString();
    // A long string under many references to it, in a dict's values.
    const int keys = 400;
    QList<QByteArray> strings{marker(0xD, keys)};
    for (int i = 0; i < keys; ++i)
        strings[0] += char(i % 200 + 2);
    strings[0] += QByteArray(keys, '\x01');
    strings << marker(0x5, 60000).append(QByteArray(60000, 's'));
    for (int i = 0; i < 200; ++i)
        strings << QByteArray("\x51") + char('A' + i % 26);
    EXPECT_FALSE(PlistReader::read(binaryOf(strings), &error));
    EXPECT_TRUE(error.contains("expand")) << error.toStdString();
    // Null has no XML form; a dict key must be a string.
    EXPECT_FALSE(PlistReader::read(binaryOf({QByteArray("\x00", 1)}), &error));
    EXPECT_FALSE(PlistReader::read(binaryOf({"\xd1\x01\x01", "\x10\x05"}), &error));
    EXPECT_TRUE(error.contains("key")) << error.toStdString();
    // A reference past the objects.
    EXPECT_FALSE(PlistReader::read(binaryOf({"\xa1\x07"}), &error));

    // What is valid reads: a UID as the XML form writes it.
    const auto uid = PlistReader::read(binaryOf({"\xa1\x01", QByteArray("\x80\x2a")}), &error);
    ASSERT_TRUE(uid) << error.toStdString();
    EXPECT_EQ(uid->array().at(0), PlistValue::fromDict({{"CF$UID", PlistValue::fromInteger(42)}}));
}

// 64 KB holding one 32 KB <data> and an array of 32000 references to it:
// built copy by copy, that is 1 GB in memory and more in the file written back.
TEST(PlistBinaryReader, RefusesSharedDataThatWouldExpandAtLittleCost) {
    const int references = 32000;
    const QByteArray bytes = QByteArray::fromRawData(
        "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const QByteArray file = binaryOf({marker(0xA, references) + QByteArray(references, '\x01'),
                                      marker(0x4, 32768) + bytes.repeated(2048)});
    ASSERT_LT(file.size(), 65 * 1024);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readWithLittleRoom(file), testing::ExitedWithCode(0), "expand");

    // The same data under a few references reads, each reference its full copy.
    const QByteArray few = binaryOf(
        {marker(0xA, 3) + QByteArray(3, '\x01'), marker(0x4, 32768) + bytes.repeated(2048)});
    QString error;
    const auto v = PlistReader::read(few, &error);
    ASSERT_TRUE(v) << error.toStdString();
    ASSERT_EQ(v->array().size(), 3u);
    for (const PlistValue &e : v->array())
        EXPECT_EQ(e.bytes(), bytes.repeated(2048));
}
