/*
 * Turns a tree of property list values into indented UTF-8 XML, appended to one growing buffer
 * whose used length is tracked apart from its size. A document is started, filled by calls for
 * values and containers, then finished, which hands the buffer over and resets the state. A dict
 * key is only remembered when given; the indentation step of the next value writes it out first.
 * The nesting level sets the number of tabs, and the position recorded after an opening tag lets
 * an empty container shrink to a self-closing one.
 */
#include "plist/PlistWriter.h"

#include "plist/PlistDate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n";

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether XML 1.0 can carry the BMP code unit c as a character (surrogates aside).
bool xmlAllowsBmp(char16_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

char *putReplacement(char *p) {
    *p++ = char(0xEF);
    *p++ = char(0xBF);
    *p++ = char(0xBD);
    return p;
}

char *putLiteral(char *p, const char *s, std::size_t n) {
    std::memcpy(p, s, n);
    return p + n;
}

// The shortest text that reads back as the same double, laid out as Python's
// repr() does, so files match what plistlib writes.
int formatReal(double v, char *out) {
    // NaN and the infinities go first because their text has no exponent for the code below to
    // find.
    if (std::isnan(v))
        return int(putLiteral(out, "nan", 3) - out);
    if (std::isinf(v))
        return v > 0 ? int(putLiteral(out, "inf", 3) - out) : int(putLiteral(out, "-inf", 4) - out);
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char *e = std::find(sci, r.ptr, 'e');
    int exp = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over: "e+16" gives
    // 16 and "e-05" gives -5.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
    // Exponents from -4 to 15 get fixed notation; outside that range the scientific text is used
    // as it is, so 1e16 gives "1e+16".
    if (exp < -4 || exp >= 16) {
        std::memcpy(out, sci, std::size_t(r.ptr - sci));
        return int(r.ptr - sci);
    }
    // Fixed notation from the mantissa's digits.
    char *p = out;
    const char *s = sci;
    if (*s == '-')
        *p++ = *s++;
    char digits[24];
    int nd = 0;
    for (; s < e; ++s)
        if (*s != '.')
            digits[nd++] = *s;
    // 0.00123 arrives as "1.23e-03": digits "123" and exponent -3 give "0.", two zeros, then the
    // digits.
    if (exp < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -exp - 1; ++i)
            *p++ = '0';
        p = putLiteral(p, digits, std::size_t(nd));
    } else {
        // The whole part takes exp + 1 digits, padded with zeros when they run out: 1234.5 has
        // digits "12345" and exponent 3, giving "1234" and then ".5", while 100 has the single
        // digit "1" and becomes "100.0".
        for (int i = 0; i <= exp; ++i)
            *p++ = i < nd ? digits[i] : '0';
        *p++ = '.';
        if (nd > exp + 1)
            p = putLiteral(p, digits + exp + 1, std::size_t(nd - exp - 1));
        else
            *p++ = '0';
    }
    return int(p - out);
}

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes four characters for each started group of three bytes, with no terminator, and returns
// the new end. The caller must have made the room.
char *putBase64(char *p, const quint8 *in, qsizetype n) {
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *p++ = base64Alphabet[v >> 18];
        *p++ = base64Alphabet[v >> 12 & 63];
        *p++ = base64Alphabet[v >> 6 & 63];
        *p++ = base64Alphabet[v & 63];
    }
    // One byte left over gives two characters and two pads: 0x4D becomes "TQ==".
    if (n - i == 1) {
        const quint32 v = quint32(in[i]) << 16;
        *p++ = base64Alphabet[v >> 18];
        *p++ = base64Alphabet[v >> 12 & 63];
        *p++ = '=';
        *p++ = '=';
    } else if (n - i == 2) {
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8;
        *p++ = base64Alphabet[v >> 18];
        *p++ = base64Alphabet[v >> 12 & 63];
        *p++ = base64Alphabet[v >> 6 & 63];
        *p++ = '=';
    }
    return p;
}

} // namespace

QByteArray PlistWriter::write(const PlistValue &root) {
    PlistWriter w;
    w.start();
    w.value(root);
    return w.finish();
}

// Grows the buffer but not the text in it, so a caller that knows the rough size can avoid
// repeated resizing. It never shrinks the buffer.
void PlistWriter::reserve(qsizetype bytes) {
    if (bytes > buf_.size())
        buf_.resize(bytes);
}

// Returns where the next byte goes, with at least n bytes available there. len_ is left alone, so
// the caller adds what it really wrote. A later call may move the buffer, so the pointer must not
// be kept across one. Doubling the size keeps the number of resizes low.
char *PlistWriter::room(qsizetype n) {
    if (len_ + n > buf_.size())
        buf_.resize(std::max({len_ + n, buf_.size() * 2, qsizetype(4096)}));
    return buf_.data() + len_;
}

void PlistWriter::raw(const char *s, qsizetype n) {
    std::memcpy(room(n), s, std::size_t(n));
    len_ += n;
}

// Starts the line of every element, and first writes a waiting key on a line of its own. The flag
// must be cleared before the nested call, or that call would find the key still waiting and
// recurse without end.
void PlistWriter::indent() {
    if (keyPending_) {
        keyPending_ = false;
        indent();
        raw("<key>");
        text(pendingKey_);
        raw("</key>\n");
    }
    std::memset(room(level_), '\t', std::size_t(level_));
    len_ += level_;
}

void PlistWriter::start() {
    len_ = 0;
    level_ = 0;
    // -1 can equal no text length, so close() cannot mistake the header for an opening tag.
    openedAt_ = -1;
    keyPending_ = false;
    raw(header);
}

// tagLine must end in ">\n", since close() cuts exactly those two bytes from an empty container.
// The level rises only after the tag is written, so the tag lines up with its siblings.
void PlistWriter::open(const char *tagLine, qsizetype n) {
    indent();
    raw(tagLine, n);
    ++level_;
    openedAt_ = len_;
}

void PlistWriter::close(const char *tag, qsizetype n) {
    --level_;
    // Any output since open() has moved len_. Shrinking a tag also leaves the text one byte longer
    // than openedAt_, so an enclosing container closed next is not taken for empty.
    if (openedAt_ == len_) {
        // Nothing since the opening tag: "<array>\n" becomes "<array/>\n".
        len_ -= 2;
        raw("/>\n");
    } else {
        indent();
        raw(tag, n);
    }
}

void PlistWriter::beginArray() {
    open("<array>\n", 8);
}
void PlistWriter::endArray() {
    close("</array>\n", 9);
}
void PlistWriter::beginDict() {
    open("<dict>\n", 7);
}
void PlistWriter::endDict() {
    close("</dict>\n", 8);
}

// Appends the text as escaped UTF-8. Room for the worst case is taken once up front, so the loop
// writes without checks and len_ advances only at the end.
void PlistWriter::text(QStringView s) {
    const char16_t *u = s.utf16();
    const qsizetype n = s.size();
    // At most five bytes per code unit ("&amp;", "&#13;").
    char *const begin = room(n * 5);
    char *p = begin;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '&' && c != '<' && c != '>') {
                *p++ = char(c);
                continue;
            }
            switch (c) {
            case '&':
                p = putLiteral(p, "&amp;", 5);
                break;
            case '<':
                p = putLiteral(p, "&lt;", 4);
                break;
            case '>':
                p = putLiteral(p, "&gt;", 4);
                break;
            case '\r':
                // A raw CR would read back as LF.
                p = putLiteral(p, "&#13;", 5);
                break;
            case '\t':
            case '\n':
                *p++ = char(c);
                break;
            default:
                // XML 1.0 cannot carry the other control characters, even escaped, so each becomes
                // U+FFFD.
                p = putReplacement(p);
            }
        } else if (c < 0x800) {
            *p++ = char(0xC0 | c >> 6);
            *p++ = char(0x80 | (c & 0x3F));
        } else if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Its four bytes stand
            // for two code units, well within the room taken.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
            *p++ = char(0xF0 | cp >> 18);
            *p++ = char(0x80 | (cp >> 12 & 0x3F));
            *p++ = char(0x80 | (cp >> 6 & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (isHigh(c) || isLow(c) || !xmlAllowsBmp(c)) {
            p = putReplacement(p);
        } else {
            *p++ = char(0xE0 | c >> 12);
            *p++ = char(0x80 | (c >> 6 & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    len_ += p - begin;
}

// Makes the same replacements as text() but does no escaping, so the result shows which characters
// a written string would keep. Each code unit yields exactly one, so the length does not change.
QString PlistWriter::sanitized(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.utf16()[i];
        if (isHigh(c) && i + 1 < s.size() && isLow(s.utf16()[i + 1])) {
            out.append(QChar(c));
            out.append(s[++i]);
        } else if (isHigh(c) || isLow(c) || !xmlAllowsBmp(c)) {
            out.append(QChar(0xFFFD));
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

// Writes nothing yet: the next indent() puts the key out ahead of its value. A second key given
// before any value replaces the first.
void PlistWriter::key(QStringView k) {
    pendingKey_ = k;
    keyPending_ = true;
}

void PlistWriter::string(QStringView s) {
    indent();
    raw("<string>");
    text(s);
    raw("</string>\n");
}

void PlistWriter::integer(qint64 v) {
    const quint64 m = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    integer(PlistValue::Integer{v < 0, m});
}

void PlistWriter::integer(PlistValue::Integer v) {
    char digits[24];
    int n = 0;
    quint64 m = v.magnitude;
    // Digits come out lowest first and are copied in reverse below. Testing at the end of the loop
    // makes zero yield one digit.
    do {
        digits[n++] = char('0' + m % 10);
        m /= 10;
    } while (m);
    // This must come before room(), because writing a key or tabs can resize the buffer and move
    // len_.
    indent();
    char *const begin = room(9 + 1 + n + 11);
    char *p = putLiteral(begin, "<integer>", 9);
    // A zero marked negative is written as plain 0.
    if (v.negative && v.magnitude != 0)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    p = putLiteral(p, "</integer>\n", 11);
    len_ += p - begin;
}

void PlistWriter::real(double v) {
    char num[48];
    const int n = formatReal(v, num);
    indent();
    raw("<real>");
    raw(num, n);
    raw("</real>\n");
}

void PlistWriter::boolean(bool v) {
    indent();
    if (v)
        raw("<true/>\n");
    else
        raw("<false/>\n");
}

void PlistWriter::date(qint64 secs) {
    indent();
    char *const begin = room(6 + PlistDate::length + 8);
    char *p = putLiteral(begin, "<date>", 6);
    PlistDate::format(secs, p);
    p = putLiteral(p + PlistDate::length, "</date>\n", 8);
    len_ += p - begin;
}

void PlistWriter::data(QByteArrayView bytes) {
    // As plistlib: base64 lines at the element's own indentation, no longer
    // than 76 columns counting a tab as eight.
    indent();
    raw("<data>\n");
    // At level 1 a line has 68 characters, holding 51 bytes; from level 8 on it stays at 16
    // characters, holding 12. The chunk is always a multiple of three, so padding can appear only
    // on the last line.
    const int lineLength = std::max(16, 76 - 8 * level_);
    const qsizetype chunk = lineLength / 4 * 3;
    const auto *in = reinterpret_cast<const quint8 *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); i += chunk) {
        const qsizetype n = std::min(chunk, bytes.size() - i);
        indent();
        // Four characters for each started group of three bytes, plus the newline: 4 bytes need 8
        // + 1.
        char *const begin = room((n + 2) / 3 * 4 + 1);
        char *p = putBase64(begin, in + i, n);
        *p++ = '\n';
        len_ += p - begin;
    }
    indent();
    raw("</data>\n");
}

// Writes one value and, for containers, everything below it by recursion, so stack use grows with
// the nesting depth.
void PlistWriter::value(const PlistValue &v) {
    switch (v.type()) {
    case PlistValue::Type::String:
        return string(v.string());
    case PlistValue::Type::Integer:
        return integer(v.integer());
    case PlistValue::Type::Real:
        return real(v.real());
    case PlistValue::Type::Boolean:
        return boolean(v.boolean());
    case PlistValue::Type::Date:
        return date(v.date().secsSinceEpoch);
    case PlistValue::Type::Data:
        return data(v.bytes());
    case PlistValue::Type::Array:
        beginArray();
        for (const PlistValue &item : v.array())
            value(item);
        return endArray();
    case PlistValue::Type::Dict:
        beginDict();
        for (const auto &[k, item] : v.dict()) {
            // The key has to be set before the value, whose first indent() writes it. For an
            // unknown element standing in a key's place, unknown() drops it again.
            key(k);
            value(item);
        }
        return endDict();
    case PlistValue::Type::Invalid:
        return invalid(v.invalid());
    case PlistValue::Type::Unknown:
        return unknown(v.unknown());
    }
}

// Writes the kept text back under its original element name, escaped like any string. An element
// type other than real, date or data falls back to the integer tag.
void PlistWriter::invalid(const PlistValue::Invalid &v) {
    const char *tag = "integer";
    switch (v.element) {
    case PlistValue::Type::Real:
        tag = "real";
        break;
    case PlistValue::Type::Date:
        tag = "date";
        break;
    case PlistValue::Type::Data:
        tag = "data";
        break;
    default:
        break;
    }
    const qsizetype n = qsizetype(std::strlen(tag));
    indent();
    raw("<", 1);
    raw(tag, n);
    raw(">", 1);
    text(v.text);
    raw("</", 2);
    raw(tag, n);
    raw(">\n", 2);
}

void PlistWriter::unknown(const PlistValue::Unknown &v) {
    // Dropping the key must happen before indent(), which would otherwise write an empty key
    // element.
    if (v.inPlaceOfKey)
        keyPending_ = false;
    indent();
    // The markup bypasses text(), since escaping would turn its tags into plain characters.
    const QByteArray markup = v.markup.toUtf8();
    raw(markup.constData(), markup.size());
    raw("\n");
}

QByteArray PlistWriter::finish() {
    raw("</plist>\n");
    // Cuts off the spare room beyond the text, so the caller gets only written bytes.
    buf_.resize(len_);
    len_ = 0;
    level_ = 0;
    openedAt_ = -1;
    keyPending_ = false;
    // The buffer is handed over and an empty one left behind, so a further document needs start()
    // again and grows its own buffer.
    return std::exchange(buf_, QByteArray());
}
