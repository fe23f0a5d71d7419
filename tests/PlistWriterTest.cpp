/*
 * Pins the exact bytes the plist writer produces and checks that the reader turns them back into
 * an equal value. Expected text is spelled out for layout, escaping, numbers and dates, and a
 * helper strips the fixed header and closing tag so that a case can state just its element. The
 * streaming calls are held to the same output as writing a whole value. The round trip then sends
 * a mixed value through writer and reader and compares it with a copy whose text has had the
 * characters XML cannot hold replaced.
 */
#include "plist/PlistWriter.h"
#include "plist/PlistDate.h"
#include "plist/PlistReader.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Both the whole-document comparison and line() depend on this prefix byte for byte.
const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n";

// The element line the writer makes for one value at the top level.
QByteArray line(const PlistValue &v) {
    QByteArray out = PlistWriter::write(v);
    // A wrong frame comes back as text saying so, which makes the caller's comparison fail and
    // print the full output instead of a slice cut at wrong offsets.
    if (!out.startsWith(head) || !out.endsWith("</plist>\n"))
        return "bad frame: " + out;
    // The 9 is the closing plist tag, 8 characters, and its newline. The element's own newline
    // stays in, which is why the expectations end in one.
    return out.mid(head.size(), out.size() - head.size() - 9);
}

// Builds a string from raw UTF-16 units, so a test can hold lone surrogates, noncharacters and
// NUL. The explicit length keeps a 0 unit from ending the string.
QString u16(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

// A failed read is recorded with the reader's message and yields a default value, so the caller's
// comparison can go on without dereferencing an empty result.
PlistValue roundTrip(const PlistValue &v) {
    QString error;
    auto back = PlistReader::read(PlistWriter::write(v), &error);
    EXPECT_TRUE(back) << error.toStdString();
    return back ? *back : PlistValue();
}

} // namespace

TEST(PlistWriter, LaysOutLikeOtherPlistWriters) {
    // The keys are not in alphabetical order and the expected text keeps them as listed, so a
    // writer that sorted them would fail. Empty containers take the short form, an empty string
    // keeps both tags, and empty data keeps both tags on separate lines.
    const PlistValue v = PlistValue::fromArray({
        PlistValue::fromDict({
            {"title", PlistValue::fromString("a")},
            {"empty", PlistValue::fromString("")},
            {"counter", PlistValue::fromInteger(-3)},
            {"date", PlistValue::fromDate(1299344649)},
            {"none", PlistValue::fromArray({})},
            {"nothing", PlistValue::fromDict({})},
            {"real", PlistValue::fromReal(1)},
            {"yes", PlistValue::fromBool(true)},
            {"no", PlistValue::fromBool(false)},
            {"blank", PlistValue::fromData("")},
            {"bytes", PlistValue::fromData(QByteArray("hello world").repeated(10))},
        }),
        PlistValue::fromArray({PlistValue::fromArray({PlistValue::fromData("x")})}),
    });
    // What plistlib writes for the same value (dump with sort_keys=False).
    const QByteArray expected = head +
                                "<array>\n"
                                "\t<dict>\n"
                                "\t\t<key>title</key>\n"
                                "\t\t<string>a</string>\n"
                                "\t\t<key>empty</key>\n"
                                "\t\t<string></string>\n"
                                "\t\t<key>counter</key>\n"
                                "\t\t<integer>-3</integer>\n"
                                "\t\t<key>date</key>\n"
                                "\t\t<date>2011-03-05T17:04:09Z</date>\n"
                                "\t\t<key>none</key>\n"
                                "\t\t<array/>\n"
                                "\t\t<key>nothing</key>\n"
                                "\t\t<dict/>\n"
                                "\t\t<key>real</key>\n"
                                "\t\t<real>1.0</real>\n"
                                "\t\t<key>yes</key>\n"
                                "\t\t<true/>\n"
                                "\t\t<key>no</key>\n"
                                "\t\t<false/>\n"
                                "\t\t<key>blank</key>\n"
                                "\t\t<data>\n"
                                "\t\t</data>\n"
                                "\t\t<key>bytes</key>\n"
                                "\t\t<data>\n"
                                "\t\taGVsbG8gd29ybGRoZWxsbyB3b3JsZGhlbGxvIHdvcmxkaGVsbG8gd29ybGRo\n"
                                "\t\tZWxsbyB3b3JsZGhlbGxvIHdvcmxkaGVsbG8gd29ybGRoZWxsbyB3b3JsZGhl\n"
                                "\t\tbGxvIHdvcmxkaGVsbG8gd29ybGQ=\n"
                                "\t\t</data>\n"
                                "\t</dict>\n"
                                "\t<array>\n"
                                "\t\t<array>\n"
                                "\t\t\t<data>\n"
                                "\t\t\teA==\n"
                                "\t\t\t</data>\n"
                                "\t\t</array>\n"
                                "\t</array>\n"
                                "</array>\n"
                                "</plist>\n";
    // The 110 bytes of the last entry make 148 base64 characters: two lines of 60 and one of 28,
    // padding included. Comparing as std::string lets a mismatch print as text.
    EXPECT_EQ(PlistWriter::write(v).toStdString(), expected.toStdString());

    // The streaming calls give the same bytes as a whole value.
    PlistWriter w;
    // The calls mirror the nesting of the value built below: a key goes ahead of its value inside
    // the dictionary, an end call matches each begin, and finish comes last to hand over the
    // bytes.
    w.start();
    w.beginArray();
    w.beginDict();
    w.key(u"k");
    w.string(u"v");
    w.key(u"n");
    w.integer(qint64(5));
    w.key(u"d");
    w.date(0);
    w.endDict();
    // With nothing between the two calls the short empty form is due, so the text of the opening
    // tag depends on what follows beginArray.
    w.beginArray();
    w.endArray();
    w.endArray();
    const PlistValue same =
        PlistValue::fromArray({PlistValue::fromDict({{"k", PlistValue::fromString("v")},
                                                     {"n", PlistValue::fromInteger(5)},
                                                     {"d", PlistValue::fromDate(0)}}),
                               PlistValue::fromArray({})});
    EXPECT_EQ(w.finish(), PlistWriter::write(same));
}

TEST(PlistWriter, EscapesMarkupAndReplacesWhatXmlCannotCarry) {
    // A carriage return becomes a numeric reference because XML parsers turn a raw one into a line
    // feed. Quotes stay as they are in element content. The controls 0, 1 and 0x1F become U+FFFD,
    // while 0x7F is legal in XML 1.0 and passes.
    const struct {
        // A surrogate without its partner is replaced on its own: DC00 D800, in the wrong order,
        // gives two U+FFFD, while a proper pair gives one four-byte character.
        QString in;
        // UTF-8 as it must stand between the tags. One literal is split before its b, since the
        // hex escape would otherwise take that letter as a further digit.
        QByteArray out;
    } cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"]]> \"q\" 'a'", "]]&gt; \"q\" 'a'"},
        {"tab\tlf\ncr\rcrlf\r\n", "tab\tlf\ncr&#13;crlf&#13;\n"},
        {u16({0, 1, 0x1F, 0x7F}), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7F"},
        {QString::fromUtf16(u"caf\u00e9 \u20ac \U0001F600"),
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {u16({'a', 0xD800, 'b'}), "a\xEF\xBF\xBD"
                                  "b"},
        {u16({'a', 0xDC00}), "a\xEF\xBF\xBD"},
        {u16({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u16({0xD83D}), "\xEF\xBF\xBD"},
        {u16({0xFFFE, 0xFFFF, 0xFFFD, 0xFEFF}), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBB\xBF"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(line(PlistValue::fromString(c.in)), "<string>" + c.out + "</string>\n")
            << c.out.toStdString();
        // Keys take the same care.
        EXPECT_EQ(line(PlistValue::fromDict({{c.in, PlistValue::fromBool(true)}})),
                  "<dict>\n\t<key>" + c.out + "</key>\n\t<true/>\n</dict>\n");
    }
}

TEST(PlistWriter, FormatsNumbersAndDatesAsOtherWritersDo) {
    // An Integer pairs a flag with an unsigned magnitude. {true, 0} must print as 0 without a
    // minus sign, and {false, ~0} goes beyond what qint64 can hold.
    const struct {
        // Dates count seconds from 1970 in UTC, so -1 is the last second of 1969, and 951782400
        // falls on the leap day of 2000, a century year that has one.
        PlistValue v;
        // The element without its newline, which the loop adds. Exponents carry a sign and at
        // least two digits, as in 1e-05.
        const char *out;
    } cases[] = {
        {PlistValue::fromInteger(0), "<integer>0</integer>"},
        {PlistValue::fromInteger(PlistValue::Integer{true, 0}), "<integer>0</integer>"},
        {PlistValue::fromInteger(std::numeric_limits<qint64>::min()),
         "<integer>-9223372036854775808</integer>"},
        {PlistValue::fromInteger(PlistValue::Integer{false, ~quint64(0)}),
         "<integer>18446744073709551615</integer>"},
        // Python's repr(): fixed from 1e-4 up to 1e16, at least one decimal.
        {PlistValue::fromReal(0.0), "<real>0.0</real>"},
        {PlistValue::fromReal(-0.0), "<real>-0.0</real>"},
        {PlistValue::fromReal(100000.0), "<real>100000.0</real>"},
        {PlistValue::fromReal(0.1), "<real>0.1</real>"},
        {PlistValue::fromReal(-2.5), "<real>-2.5</real>"},
        {PlistValue::fromReal(0.0001), "<real>0.0001</real>"},
        {PlistValue::fromReal(0.00001), "<real>1e-05</real>"},
        {PlistValue::fromReal(1234567890123456.0), "<real>1234567890123456.0</real>"},
        {PlistValue::fromReal(1e16), "<real>1e+16</real>"},
        {PlistValue::fromReal(1.5e300), "<real>1.5e+300</real>"},
        {PlistValue::fromReal(std::numeric_limits<double>::infinity()), "<real>inf</real>"},
        {PlistValue::fromReal(-std::numeric_limits<double>::infinity()), "<real>-inf</real>"},
        {PlistValue::fromReal(std::nan("")), "<real>nan</real>"},
        {PlistValue::fromDate(0), "<date>1970-01-01T00:00:00Z</date>"},
        {PlistValue::fromDate(-1), "<date>1969-12-31T23:59:59Z</date>"},
        {PlistValue::fromDate(951782400), "<date>2000-02-29T00:00:00Z</date>"},
        {PlistValue::fromDate(-2208988800), "<date>1900-01-01T00:00:00Z</date>"},
        {PlistValue::fromDate(4133980799), "<date>2100-12-31T23:59:59Z</date>"},
        // Beyond four-digit years: clamped to the range the form can carry.
        {PlistValue::fromDate(std::numeric_limits<qint64>::min()),
         "<date>0001-01-01T00:00:00Z</date>"},
        {PlistValue::fromDate(std::numeric_limits<qint64>::max()),
         "<date>9999-12-31T23:59:59Z</date>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(line(c.v), QByteArray(c.out) + "\n");
}

TEST(PlistWriter, RoundTripsEveryTypeThroughTheReader) {
    // Markup characters, the sequence that closes a CDATA section, line breaks, two control
    // characters, unpaired surrogates and a noncharacter surround one valid pair, D83D DE00, which
    // must survive among them.
    const QString hostile = u16({'<', '&', '>', ']', ']', '>', '\r', '\n', '\t', 0, 0x1B, 0xD800,
                                 'x', 0xDFFF, 0xFFFF, 0xD83D, 0xDE00, 0xE9});
    PlistDict dict;
    dict.emplace_back(hostile, PlistValue::fromString(hostile));
    // An empty key is a legal entry and must not be dropped.
    dict.emplace_back("", PlistValue::fromString(""));
    // Outer spaces belong to the text, so the reader may not trim them.
    dict.emplace_back("a", PlistValue::fromString("  lead and trail  "));
    // U+FEFF is a character, at the start of a string as anywhere else.
    dict.emplace_back(u16({0xFEFF, 'k'}), PlistValue::fromString(u16({0xFEFF, 0xFEFF, 'v'})));
    // The dictionary has to stay element 0, since expected replaces that element and the last loop
    // looks it up there. 5e-324 is the smallest positive double, and the 302 data bytes are long
    // enough to span several base64 lines.
    const PlistValue original = PlistValue::fromArray({
        PlistValue::fromDict(dict),
        PlistValue::fromInteger(std::numeric_limits<qint64>::min()),
        PlistValue::fromInteger(PlistValue::Integer{false, ~quint64(0)}),
        PlistValue::fromInteger(0),
        PlistValue::fromReal(0.1),
        PlistValue::fromReal(1.0 / 3),
        PlistValue::fromReal(5e-324),
        PlistValue::fromReal(std::numeric_limits<double>::max()),
        PlistValue::fromReal(-std::numeric_limits<double>::infinity()),
        PlistValue::fromBool(true),
        PlistValue::fromBool(false),
        PlistValue::fromDate(PlistDate::minSecs),
        PlistValue::fromDate(1299344649),
        PlistValue::fromData(QByteArray(300, '\xff') + QByteArray("\0\1", 2)),
        PlistValue::fromData(""),
        PlistValue::fromArray({PlistValue::fromArray({}), PlistValue::fromDict({})}),
    });

    // What the reader should return: the hostile key and its value are in their replaced form,
    // while the other entries are the same as written.
    PlistDict expectedDict;
    expectedDict.emplace_back(PlistWriter::sanitized(hostile),
                              PlistValue::fromString(PlistWriter::sanitized(hostile)));
    expectedDict.emplace_back("", PlistValue::fromString(""));
    expectedDict.emplace_back("a", PlistValue::fromString("  lead and trail  "));
    // back() is the U+FEFF entry just as long as that one is added last.
    expectedDict.push_back(dict.back());
    PlistValue expected = original;
    expected.array()[0] = PlistValue::fromDict(expectedDict);
    // Spelled out because expected is itself built with sanitized(). Eighteen units go in and
    // eighteen come out: a bad unit becomes one U+FFFD, and the carriage return stays because a
    // reference can carry it.
    EXPECT_EQ(PlistWriter::sanitized(hostile),
              u16({'<', '&', '>', ']', ']', '>', '\r', '\n', '\t', 0xFFFD, 0xFFFD, 0xFFFD, 'x',
                   0xFFFD, 0xFFFD, 0xD83D, 0xDE00, 0xE9}));
    EXPECT_EQ(roundTrip(original), expected);

    // Reals read back bit for bit (== would let -0.0 pass for 0.0).
    for (double d : {-0.0, 0.1, 1e16, 1e-5, 123456789.123456789, 2.2250738585072014e-308}) {
        // Among the inputs, 1e16 is the first to need an exponent and 2.2250738585072014e-308 is
        // the smallest normal double.
        const PlistValue back = roundTrip(PlistValue::fromReal(d));
        ASSERT_TRUE(back.is(PlistValue::Type::Real));
        const double r = back.real();
        EXPECT_EQ(std::memcmp(&d, &r, sizeof d), 0) << d;
    }
    // NaN is unequal to itself, so it is kept out of the big comparison. Its bits are not
    // compared.
    EXPECT_TRUE(std::isnan(roundTrip(PlistValue::fromReal(std::nan(""))).real()));

    // Each scalar also stands alone as the root.
    for (const PlistValue &v : original.array())
        EXPECT_EQ(roundTrip(v), v.is(PlistValue::Type::Dict) ? expected.array()[0] : v);
}
