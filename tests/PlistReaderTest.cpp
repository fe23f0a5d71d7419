/*
 * Tests PlistReader on XML written out by hand, on documents produced by PlistWriter and on a
 * folder of sample files. Most tests walk a table: each body is wrapped into a full document,
 * read, and then compared either with an expected PlistValue or with part of the error text. A
 * failed read gives no value and must fill in the error string, which the tests rely on
 * throughout. Strict reading is the default; one test turns on keepInvalidValues and also writes
 * the result and reads it back. The later tests cover encodings, large input and error positions.
 */
#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

const QByteArray prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The newlines around the body are whitespace directly inside <plist>, which the reader must not
// take for loose text.
QByteArray doc(const QByteArray &body) {
    return prolog + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Reads with the default options, so an unknown element is an error here.
std::optional<PlistValue> readBody(const QByteArray &body, QString *error = nullptr) {
    return PlistReader::read(doc(body), error);
}

// Not QString::fromUtf16, which would drop a leading U+FEFF.
PlistValue str(const char16_t *s) {
    return PlistValue::fromString(QStringView(s).toString());
}
// Reaches magnitudes that do not fit in qint64, such as 18446744073709551615.
PlistValue integer(bool negative, quint64 magnitude) {
    return PlistValue::fromInteger(PlistValue::Integer{negative, magnitude});
}

// A file that cannot be opened gives an empty array, which the reader refuses with "no element
// found". A wrong path therefore shows up as a failed read in the caller.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PlistReader, ReadsANestedDocumentOfEveryKind) {
    // The comment and the processing instruction ahead of the dict must leave no trace in the
    // value. The base64 text is split over two lines on purpose: aGVs and bG8= join to "hello".
    const QByteArray xml = doc(R"(<!-- a comment --><?some instruction?>
<dict>
	<key>name</key>
	<string>caf&#xE9; &amp; &lt;bar&gt;</string>
	<key></key>
	<string/>
	<key>list</key>
	<array>
		<integer>-3</integer>
		<real>2.5</real>
		<true/>
		<false/>
		<date>2011-03-05T17:04:09Z</date>
		<data>
		aGVs
		bG8=
		</data>
		<array/>
		<dict/>
		<dict><key>k</key><array><string>deep</string></array></dict>
	</array>
</dict>)");
    QString error;
    const auto v = PlistReader::read(xml, &error);
    ASSERT_TRUE(v) << error.toStdString();

    PlistDict inner{{"k", PlistValue::fromArray({PlistValue::fromString("deep")})}};
    // An empty key is an ordinary key. The date checks out by hand: 2011-03-05 is day 15038 after
    // the epoch, 15038 * 86400 = 1299283200, and 17:04:09 adds 61449 seconds, giving 1299344649.
    const PlistValue expected = PlistValue::fromDict({
        {"name", str(u"café & <bar>")},
        {"", PlistValue::fromString("")},
        {"list", PlistValue::fromArray({PlistValue::fromInteger(-3), PlistValue::fromReal(2.5),
                                        PlistValue::fromBool(true), PlistValue::fromBool(false),
                                        PlistValue::fromDate(1299344649),
                                        PlistValue::fromData("hello"), PlistValue::fromArray({}),
                                        PlistValue::fromDict({}), PlistValue::fromDict(inner)})},
    });
    EXPECT_EQ(*v, expected);
}

TEST(PlistReader, ReadsScalarForms) {
    // Pairs whose difference matters: a raw CR or CR LF becomes LF, while &#13; stays a CR; 010 is
    // ten, not octal eight, while 0x1F is 31; -0 is stored without a sign, so zero has one form;
    // 1e999 overflows to infinity and is not refused. Data without padding is complete when its
    // bits suffice: YWI gives "ab".
    const struct {
        const char *xml;
        PlistValue expected;
    } cases[] = {
        // Text: predefined entities, character references, CDATA, line ends.
        {"<string>&lt;&gt;&amp;&quot;&apos;</string>", str(u"<>&\"'")},
        {"<string>&#169;&#x1F600;&#9;</string>", str(u"©\U0001F600\t")},
        {"<string><![CDATA[a<b&c]]>]]&gt;</string>", str(u"a<b&c]]>")},
        {"<string>a&#13;b\r\nc\rd</string>", str(u"a\rb\nc\nd")},
        {"<string>  spaced  </string>", str(u"  spaced  ")},
        {"<string></string>", str(u"")},
        {"<string>\xF0\x9F\x98\x80 \xE2\x82\xAC</string>", str(u"\U0001F600 €")},
        // U+FEFF inside the document is a character, not a byte order mark.
        {"<string>\xEF\xBB\xBFlead</string>", str(u"\uFEFFlead")},
        {"<string>\xEF\xBB\xBF\xEF\xBB\xBF</string>", str(u"\uFEFF\uFEFF")},
        {"<string>&#xFEFF;x\xEF\xBB\xBF</string>", str(u"\uFEFFx\uFEFF")},
        {"<dict><key>\xEF\xBB\xBFk</key><string/></dict>",
         PlistValue::fromDict({{QStringView(u"\uFEFFk").toString(), str(u"")}})},
        // Integers: the whole range, signs, leading zeros in decimal, hex.
        {"<integer>0</integer>", integer(false, 0)},
        {"<integer>-0</integer>", integer(false, 0)},
        {"<integer>+17</integer>", integer(false, 17)},
        {"<integer>010</integer>", integer(false, 10)},
        {"<integer> 42\n</integer>", integer(false, 42)},
        {"<integer>0x1F</integer>", integer(false, 31)},
        {"<integer>-2147483648</integer>", PlistValue::fromInteger(-2147483648LL)},
        {"<integer>-9223372036854775808</integer>", integer(true, quint64(1) << 63)},
        {"<integer>18446744073709551615</integer>", integer(false, ~quint64(0))},
        // Reals, including the forms plistlib and other writers use.
        {"<real>-1.25e-3</real>", PlistValue::fromReal(-1.25e-3)},
        {"<real>10</real>", PlistValue::fromReal(10)},
        {"<real>inf</real>", PlistValue::fromReal(std::numeric_limits<double>::infinity())},
        {"<real>-inf</real>", PlistValue::fromReal(-std::numeric_limits<double>::infinity())},
        {"<real>+infinity</real>", PlistValue::fromReal(std::numeric_limits<double>::infinity())},
        {"<real>1e999</real>", PlistValue::fromReal(std::numeric_limits<double>::infinity())},
        // Dates across the range, leap day.
        {"<date>1900-01-01T00:00:00Z</date>", PlistValue::fromDate(-2208988800)},
        {"<date>1970-01-01T00:00:00Z</date>", PlistValue::fromDate(0)},
        {"<date>2038-01-19T03:14:08Z</date>", PlistValue::fromDate(2147483648)},
        {"<date>2100-12-31T23:59:59Z</date>", PlistValue::fromDate(4133980799)},
        {"<date>2000-02-29T12:00:00Z</date>", PlistValue::fromDate(951825600)},
        {"<date>0001-01-01T00:00:00Z</date>", PlistValue::fromDate(-62135596800)},
        // Data: whitespace anywhere, padding optional.
        {"<data></data>", PlistValue::fromData("")},
        {"<data>\n\tAAEC /w==\n</data>", PlistValue::fromData(QByteArray("\x00\x01\x02\xff", 4))},
        {"<data>YWI</data>", PlistValue::fromData("ab")},
    };
    for (const auto &c : cases) {
        QString error;
        const auto v = readBody(c.xml, &error);
        // Stops at the first case that does not read, because the comparison below dereferences
        // the value.
        ASSERT_TRUE(v) << c.xml << ": " << error.toStdString();
        EXPECT_EQ(*v, c.expected) << c.xml;
    }

    // A NaN is not equal to itself as a double, so it is checked with isnan outside the table. The
    // type is tested first, before real() is called.
    const auto nan = readBody("<real>nan</real>");
    ASSERT_TRUE(nan && nan->is(PlistValue::Type::Real));
    EXPECT_TRUE(std::isnan(nan->real()));
}

TEST(PlistReader, RefusesBadScalars) {
    // Several cases sit just past a limit. 18446744073709551616 is one above the largest
    // magnitude, and -9223372036854775809 one below the smallest negative value. 2011 is not a
    // leap year, so it has no 29 February. Year 0000 is refused although 0001 reads. A single
    // base64 character carries 6 bits, too few for a byte, and AAAA= has padding after a full
    // group.
    const char *cases[] = {
        "<integer>12ab</integer>",
        "<integer></integer>",
        "<integer> </integer>",
        "<integer>1.5</integer>",
        "<integer>0x</integer>",
        "<integer>0xG</integer>",
        "<integer>--1</integer>",
        "<integer>18446744073709551616</integer>",
        "<integer>-9223372036854775809</integer>",
        "<integer>99999999999999999999999</integer>",
        "<real></real>",
        "<real>1.5x</real>",
        "<real>1,5</real>",
        "<real>+-1</real>",
        "<date></date>",
        "<date>2011-03-05T17:04:09</date>",
        "<date>2011-03-05 17:04:09Z</date>",
        "<date>2011-03-05T17:04:09.5Z</date>",
        "<date>2011-03-05T17:04Z</date>",
        "<date>11-03-05T17:04:09Z</date>",
        "<date>2011-02-29T00:00:00Z</date>",
        "<date>2011-04-31T00:00:00Z</date>",
        "<date>2011-13-01T00:00:00Z</date>",
        "<date>2011-00-01T00:00:00Z</date>",
        "<date>2011-03-00T00:00:00Z</date>",
        "<date>2011-03-05T24:00:00Z</date>",
        "<date>2011-03-05T17:60:00Z</date>",
        "<date>2011-03-05T17:04:60Z</date>",
        "<date>0000-01-01T00:00:00Z</date>",
        "<date>2011-03-05T17:04:09+01:00</date>",
        "<data>A</data>",
        "<data>AB=C</data>",
        "<data>A===</data>",
        "<data>AAAA=</data>",
        "<data>*AAA</data>",
        "<true>yes</true>",
    };
    for (const char *c : cases) {
        // Declared inside the loop so that a reason left from an earlier case cannot satisfy the
        // check that this one gave a reason.
        QString error;
        EXPECT_FALSE(readBody(c, &error)) << c;
        EXPECT_FALSE(error.isEmpty()) << c;
    }
}

TEST(PlistReader, RefusesWhatIsNotAWellFormedPlist) {
    // One level more than the limit. The <plist> element around it does not count, since 512
    // arrays inside <plist> are accepted at the end of this test.
    const QByteArray deep513 =
        QByteArray("<array>").repeated(513) + QByteArray("</array>").repeated(513);
    // Entries that do not go through doc() have their fault in the wrapper itself: no closing tag,
    // a root other than <plist>, a DOCTYPE with declarations, or no XML at all. The last one
    // starts like a binary plist and has to fail with the binary reader's reason, not as an XML
    // syntax error.
    const struct {
        QByteArray xml;
        const char *reason; // a part of the reason given
    } cases[] = {
        {"", "no element found"},
        {"not xml at all", "syntax error"},
        {doc("<string>a</strin>"), "mismatched tag"},
        {prolog + "<plist version=\"1.0\">\n<string>a</string>\n", "no element found"},
        {prolog + "<array><string>a</string></array>", "not <plist>"},
        {doc("<string>a</string><string>b</string>"), "more than one value"},
        {doc(""), "no value in <plist>"},
        {doc("<plist><string>a</string></plist>"), "<plist> inside <plist>"},
        {doc("<dict><key>a</key></dict>"), "key \"a\" without a value"},
        {doc("<dict><key>a</key><key>b</key><string/></dict>"), "two keys in a row"},
        {doc("<dict><key>a</key><string/><string/></dict>"), "without a key"},
        {doc("<dict><string/></dict>"), "without a key"},
        {doc("<array><key>a</key></array>"), "<key> inside <array>"},
        {doc("<key>a</key>"), "<key> inside <plist>"},
        {doc("<array><foo/></array>"), "unknown element <foo>"},
        {doc("<array>loose</array>"), "text inside <array>"},
        {doc("<dict><key>a</key><string/>b</dict>"), "text inside <dict>"},
        {doc("<array><![CDATA[x]]></array>"), "text inside <array>"},
        {doc("x<string/>"), "text inside <plist>"},
        {doc("<string>a<string/></string>"), "<string> inside <string>"},
        {doc("<true><false/></true>"), "<false> inside <true>"},
        {doc("<string>&nbsp;</string>"), "undefined entity"},
        {doc("<string/>") + "junk", "junk after document element"},
        {doc(deep513), "nested deeper than 512"},
        // Entity declarations are refused before any expansion.
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "]><plist><string>&c;&c;&c;&c;&c;&c;</string></plist>",
         "entity declarations are not allowed"},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&x;</string></plist>",
         "entity declarations are not allowed"},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY % p SYSTEM \"http://example.com/\">"
         "%p;]><plist><string/></plist>",
         "entity declarations are not allowed"},
        {"bplist00\xd4\x01\x02", "binary property list too short"},
    };
    for (const auto &c : cases) {
        QString error;
        // The text is cut to 200 bytes because the document with 513 arrays runs to more than 7695
        // bytes.
        EXPECT_FALSE(PlistReader::read(c.xml, &error)) << c.xml.left(200).toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.xml.left(200).toStdString() << "\n  gave: " << error.toStdString();
    }

    // The limit itself is allowed.
    const QByteArray deep512 =
        QByteArray("<array>").repeated(512) + QByteArray("</array>").repeated(512);
    QString error;
    EXPECT_TRUE(PlistReader::read(doc(deep512), &error)) << error.toStdString();
}

// Read as the data file does, an element the format does not have is kept as
// markup with every value around it, and written back as it was read.
TEST(PlistReader, KeepsUnknownElementsAndEveryValueAroundThem) {
    // Builds the expected value from the markup as the reader should keep it, which is not always
    // how the input spells it. Set inPlaceOfKey for an element that stands where a dict expects a
    // key.
    const auto unknown = [](const char *markup, bool inPlaceOfKey = false) {
        return PlistValue::fromUnknown(QString::fromUtf8(markup), inPlaceOfKey);
    };
    const PlistValue one = PlistValue::fromInteger(1);
    // Kept markup is normalised: attribute values come back in double quotes with inner quotes as
    // &quot;, and <bar></bar> becomes <bar/>. References such as &#10; and &#13; stay references,
    // so the next read does not turn them into other whitespace. An element in place of a key is
    // stored as an entry with an empty key. When a key itself holds markup, that key and its value
    // become two such entries, in order, so neither is lost.
    const struct {
        const char *what;
        QByteArray body;
        PlistValue expected;
        QByteArray written; // a part of the file written back
    } cases[] = {
        {"a dict's value", "<dict><key>a</key><foo/><key>b</key><integer>1</integer></dict>",
         PlistValue::fromDict({{"a", unknown("<foo/>")}, {"b", one}}),
         "\t<key>a</key>\n\t<foo/>\n\t<key>b</key>\n"},
        {"with attributes, text and children",
         "<dict><key>a</key><foo n='1 &amp; \"2\"' m=\"x&#10;y\">x &lt; y<bar></bar>"
         "<string>s</string>\n\t</foo></dict>",
         PlistValue::fromDict({{"a", unknown("<foo n=\"1 &amp; &quot;2&quot;\" m=\"x&#10;y\">x "
                                             "&lt; y<bar/><string>s</string>\n\t</foo>")}}),
         "\t<foo n=\"1 &amp; &quot;2&quot;\" m=\"x&#10;y\">x &lt; y<bar/>"},
        {"in a nested array",
         "<array><array><integer>1</integer><foo>x&#13;</foo></array><integer>1</integer></array>",
         PlistValue::fromArray({PlistValue::fromArray({one, unknown("<foo>x&#13;</foo>")}), one}),
         "\t\t<foo>x&#13;</foo>\n"},
        {"where a key goes", "<dict><foo/><key>b</key><integer>1</integer><bar/></dict>",
         PlistValue::fromDict(
             {{"", unknown("<foo/>", true)}, {"b", one}, {"", unknown("<bar/>", true)}}),
         "<dict>\n\t<foo/>\n\t<key>b</key>\n\t<integer>1</integer>\n\t<bar/>\n</dict>"},
        {"inside a string: the string is kept as markup",
         "<array><string>a &amp; <b>c</b>d</string><true><i/></true></array>",
         PlistValue::fromArray(
             {unknown("<string>a &amp; <b>c</b>d</string>"), unknown("<true><i/></true>")}),
         "\t<string>a &amp; <b>c</b>d</string>\n"},
        {"inside a key: the key and its value are kept as markup",
         "<dict><key>k<i/></key><dict><key>x</key><true/></dict><key>b</key><integer>1</integer></"
         "dict>",
         PlistValue::fromDict({{"", unknown("<key>k<i/></key>", true)},
                               {"", unknown("<dict><key>x</key><true/></dict>", true)},
                               {"b", one}}),
         "\t<key>k<i/></key>\n\t<dict><key>x</key><true/></dict>\n\t<key>b</key>\n"},
    };
    PlistReader::Options lenient;
    // Only this option separates the lenient reads from the strict one at the end of the loop.
    lenient.keepInvalidValues = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto v = PlistReader::read(doc(c.body), &error, lenient);
        ASSERT_TRUE(v) << error.toStdString();
        EXPECT_EQ(*v, c.expected);
        const QByteArray written = PlistWriter::write(*v);
        // Looks for a part of the output with its tabs and newlines, so the place and indentation
        // of the kept element are checked as well as its text.
        EXPECT_TRUE(written.contains(c.written)) << written.toStdString();
        const auto back = PlistReader::read(written, &error, lenient);
        ASSERT_TRUE(back) << error.toStdString();
        // Reading back what was written must give an equal value, otherwise each save and load
        // would change the kept markup a little more.
        EXPECT_EQ(*back, *v);
        // Read strictly, such a file is refused.
        EXPECT_FALSE(readBody(c.body, &error));
        EXPECT_TRUE(error.contains("unknown element")) << error.toStdString();
    }

    // What is not a well-formed property list is refused all the same.
    const struct {
        QByteArray body;
        const char *reason;
    } refused[] = {
        {"<array><foo></array>", "mismatched tag"},
        {"<dict><key>k<i/></key></dict>", "without a value"},
        {"<dict><key>k<i/></key><key>b</key><true/></dict>", "two keys in a row"},
        {"<array><string>a<string/></string></array>", "<string> inside <string>"},
        {"<string/><foo/>", "more than one value"},
    };
    // Lenient reading keeps the structural rules. A key kept as markup still needs a value and
    // still cannot be followed by another key. <string> inside <string> is refused, although an
    // unknown <b> there is kept, because only elements outside the format count as unknown. An
    // unknown element also counts as a value, so <string/><foo/> is two values under <plist>.
    for (const auto &r : refused) {
        QString error;
        EXPECT_FALSE(PlistReader::read(doc(r.body), &error, lenient)) << r.body.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(r.reason)))
            << r.body.toStdString() << "\n  gave: " << error.toStdString();
    }
}

TEST(PlistReader, ReportsWhereTheFaultIs) {
    QString error;
    EXPECT_FALSE(readBody("<array>\n<integer>x</integer>\n</array>", &error));
    EXPECT_TRUE(error.startsWith("line 5, column ")) << error.toStdString();
    // The message has to stay on one line.
    EXPECT_FALSE(error.contains('\n'));
}

TEST(PlistReader, ReadsUtf16AndUtf32WithAndWithoutByteOrderMark) {
    // %1 takes the declared encoding name. The U+FEFF opens the string, not the file, so it must
    // survive as text in the variants with a mark and in those without.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<plist version=\"1.0\">"
                       "<array><string>\uFEFFcaf\u00e9 \U0001F600 &amp;</string></array>"
                       "</plist>\n");
    // Only the mark at the start of the file is a byte order mark.
    const PlistValue expected = PlistValue::fromArray({str(u"\uFEFFcafé \U0001F600 &")});
    // The declared names UTF-16 and UTF-32 leave the byte order open, so the same name appears for
    // both orders. The reader has to find the order from the mark or, without one, from the bytes.
    const struct {
        QStringConverter::Encoding encoding;
        const char *declared;
    } encodings[] = {
        {QStringConverter::Utf8, "UTF-8"},     {QStringConverter::Utf16LE, "UTF-16"},
        {QStringConverter::Utf16BE, "UTF-16"}, {QStringConverter::Utf32LE, "UTF-32"},
        {QStringConverter::Utf32BE, "UTF-32"}, {QStringConverter::Latin1, "ISO-8859-1"},
    };
    for (const auto &e : encodings) {
        for (bool bom : {false, true}) {
            // Latin-1 has no byte order mark, so this combination does not exist.
            if (e.encoding == QStringConverter::Latin1 && bom)
                continue;
            QString body = text.arg(e.declared);
            // Latin-1 can hold é but neither U+1F600 nor U+FEFF. Both are taken out, along with
            // the space before the emoji, which leaves "café &" as the value expected below.
            if (e.encoding == QStringConverter::Latin1)
                body.remove(QStringLiteral(" \U0001F600")).remove(QChar(0xFEFF));
            QStringEncoder encoder(e.encoding, bom ? QStringConverter::Flag::WriteBom
                                                   : QStringConverter::Flag::Default);
            const QByteArray bytes = encoder(body);
            QString error;
            const auto v = PlistReader::read(bytes, &error);
            ASSERT_TRUE(v) << e.declared << " bom " << bom << ": " << error.toStdString();
            if (e.encoding == QStringConverter::Latin1)
                EXPECT_EQ(*v, PlistValue::fromArray({str(u"café &")}));
            else
                EXPECT_EQ(*v, expected) << e.declared << " bom " << bom;
        }
    }

    // The public UTF-16 and UTF-32 samples all hold the same values.
    const QString dir = QStringLiteral(VESK_TEST_DATA_DIR "/plist-corpus/dd-plist/");
    // The little-endian UTF-16 sample with a mark serves as the reference for the others. It is
    // compared with no literal value, only required to read, and the error pointer may be null.
    const auto reference =
        PlistReader::read(readFile(dir + "test-xml-utf-16le-bom.plist"), nullptr);
    ASSERT_TRUE(reference);
    for (const char *name :
         {"test-xml-utf-16be-bom.plist", "test-xml-utf-16be.plist", "test-xml-utf-16le.plist",
          "test-xml-utf-32be-bom.plist", "test-xml-utf-32be.plist", "test-xml-utf-32le-bom.plist",
          "test-xml-utf-32le.plist"}) {
        QString error;
        const auto v = PlistReader::read(readFile(dir + name), &error);
        ASSERT_TRUE(v) << name << ": " << error.toStdString();
        EXPECT_EQ(*v, *reference) << name;
    }

    QString error;
    // Two whole big-endian UTF-32 units, < and ?, and then three of the four bytes of a third; the
    // last of them is the literal's own terminating zero. The length is passed explicitly because
    // the data begins with zeros. A cut-off unit must be an error, not dropped.
    EXPECT_FALSE(PlistReader::read(QByteArray("\0\0\0<\0\0\0?\0\0", 11), &error));
    EXPECT_EQ(error, "invalid UTF-32");
}

TEST(PlistReader, ReadsLongEntityRunsInOnePass) {
    // A quadratic reader would take minutes on this; ctest's timeout catches it.
    const QByteArray amps = QByteArray("&amp;").repeated(4 << 20);
    const auto v = readBody("<string>" + amps + "</string>");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->string(), QString(4 << 20, '&'));
}

// Big files are parsed in pieces on several threads; whatever their layout,
// the result and the reason for a fault are those of one parse.
TEST(PlistReader, ReadsBigFilesAsOneParseWould) {
    PlistArray records;
    // The titles and IDs differ from record to record, so a piece that was lost, doubled or joined
    // in the wrong order would make the comparison fail.
    for (int i = 0; i < 30000; ++i)
        records.push_back(PlistValue::fromDict(
            {{"title", PlistValue::fromString(QStringLiteral("record %1 caf\u00e9 &").arg(i))},
             {"path", PlistValue::fromString(QString(120, QChar('a' + i % 26)))},
             {"ID", PlistValue::fromInteger(i)}}));
    const PlistValue expected = PlistValue::fromArray(records);
    const QByteArray xml = PlistWriter::write(expected);
    // Keeps the input above 6291456 bytes. If the records were made smaller, the test should fail
    // here instead of passing on a file that is no longer big.
    ASSERT_GT(xml.size(), 6 << 20);

    QString error;
    const auto v = PlistReader::read(xml, &error);
    ASSERT_TRUE(v) << error.toStdString();
    EXPECT_EQ(*v, expected);

    // The layout that marks record boundaries, where it is not one.
    const QByteArray fake = "\n\t<dict><key>fake</key><string>x</string></dict>\n";
    // The first record boundary in the second half of the file, well away from both ends.
    const qsizetype middle = xml.indexOf("\n\t<dict>", xml.size() / 2);
    // Each variant edits its own copy, so xml stays intact for the ones after it.
    const QByteArray inComment = QByteArray(xml).insert(middle, "<!--" + fake + "-->");
    // Replaces the 8 characters of <string> at the first string after the boundary, which is that
    // record's title. The CDATA text then comes ahead of the old title in the same string.
    const QByteArray inCdata = QByteArray(xml).replace(xml.indexOf("<string>", middle), 8,
                                                       "<string><![CDATA[" + fake + "]]>");
    // Four dicts one level deeper than the records but indented like them. They must end up inside
    // the added array, not beside it.
    QByteArray nested =
        QByteArray(xml).insert(middle, "\n\t<array>" + fake.repeated(4) + "</array>");
    const auto withComment = PlistReader::read(inComment, &error);
    ASSERT_TRUE(withComment) << error.toStdString();
    // The comment is dropped whole, so the records are the same as without it.
    EXPECT_EQ(*withComment, expected);

    const auto withCdata = PlistReader::read(inCdata, &error);
    ASSERT_TRUE(withCdata) << error.toStdString();
    ASSERT_EQ(withCdata->array().size(), expected.array().size());
    // Exactly one record may differ, and only by a title that now starts with the fake text. The
    // equal sizes checked above make the index loop valid and show that the fake dict did not
    // become a record.
    int changed = 0;
    for (std::size_t i = 0; i < expected.array().size(); ++i) {
        if (withCdata->array()[i] != expected.array()[i]) {
            ++changed;
            EXPECT_TRUE(withCdata->array()[i].dict()[0].second.string().startsWith(
                QString::fromUtf8(fake)));
        }
    }
    EXPECT_EQ(changed, 1);

    const auto withNested = PlistReader::read(nested, &error);
    ASSERT_TRUE(withNested) << error.toStdString();
    // The array counts as one more element. Had its dicts been taken for records, the size would
    // have grown by more.
    ASSERT_EQ(withNested->array().size(), expected.array().size() + 1);
    // Finds the added array by its type, its four members and the key "fake", wherever it stands
    // among the records.
    const auto arrays = std::count_if(
        withNested->array().begin(), withNested->array().end(), [](const PlistValue &e) {
            return e.is(PlistValue::Type::Array) && e.array().size() == 4 &&
                   e.array()[0].dict()[0].first == "fake";
        });
    EXPECT_EQ(arrays, 1);

    // A fault far into the file is reported at its line.
    QByteArray bad = xml;
    // Three quarters into the file, so the reported line has to count from the start of the file
    // and not from the start of a piece.
    const qsizetype at = bad.indexOf("<integer>", bad.size() * 3 / 4);
    // Only the 9 characters of the tag are replaced, so the content becomes an x followed by the
    // old digits.
    bad.replace(at, 9, "<integer>x");
    EXPECT_FALSE(PlistReader::read(bad, &error));
    // Line numbers start at 1, so the line is the number of newlines before the tag plus one. The
    // bytes ahead of the tag are unchanged by the edit.
    EXPECT_TRUE(error.startsWith(QStringLiteral("line %1,").arg(bad.left(at).count('\n') + 1)))
        << error.toStdString();
    EXPECT_TRUE(error.contains("not an integer"));

    // A file that is not an array of records parses in one go, also when it is big.
    const QByteArray dict = PlistWriter::write(PlistValue::fromDict({{"all", expected}}));
    const auto d = PlistReader::read(dict, &error);
    ASSERT_TRUE(d) << error.toStdString();
    EXPECT_EQ(d->dict()[0].second, expected);
}

// Every public sample is either read or refused with a reason; none of them
// is an array of dicts, the shape of a data file.
TEST(PlistReader, ReadsOrRefusesEveryCorpusFile) {
    const QString root = QStringLiteral(VESK_TEST_DATA_DIR "/plist-corpus");
    // Stops early if the folder is not there; the iterator would otherwise just find no files.
    ASSERT_TRUE(QDir(root).exists()) << root.toStdString();
    int files = 0, read = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QString error;
        const auto v = PlistReader::read(readFile(path), &error);
        // A refusal is an acceptable outcome for a sample as long as it comes with a reason, so
        // the test does not list which files must read.
        if (!v) {
            EXPECT_FALSE(error.isEmpty()) << path.toStdString();
            continue;
        }
        ++read;
        // all_of is true for an empty array, so emptiness is ruled out first; an empty array is no
        // array of dicts here.
        const bool arrayOfDicts =
            v->is(PlistValue::Type::Array) && !v->array().empty() &&
            std::all_of(v->array().begin(), v->array().end(),
                        [](const PlistValue &e) { return e.is(PlistValue::Type::Dict); });
        EXPECT_FALSE(arrayOfDicts) << path.toStdString();
    }
    // Without these two lower bounds the test would pass on a nearly empty folder, or with a
    // reader that refuses everything.
    EXPECT_GT(files, 200);
    EXPECT_GT(read, 20); // the valid XML samples do read
}
