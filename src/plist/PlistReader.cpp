/*
 * Turns the bytes of a property list into a tree of PlistValue. readAll passes binary input to
 * PlistBinaryReader, rewrites UTF-32 as UTF-8, tries to parse pieces on several threads, and
 * otherwise runs one Parser over the whole text. In Parser, expat's callbacks drive a few stacks:
 * a start tag opens an element, its end tag converts the collected text and delivers a value, and
 * a closing container takes its values off the top. With keepInvalid set, unknown elements are
 * captured as markup and unreadable scalars keep their text. The first fault ends a parse.
 */
#include "plist/PlistReader.h"

#include "plist/PlistBinaryReader.h"
#include "plist/PlistDate.h"

#include <QStringDecoder>
#include <QThread>

#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// nameOf indexes its table of names by these values, so the two lists must keep the same order.
enum class Kind : quint8 {
    Plist,
    Array,
    Dict,
    Key,
    String,
    Integer,
    Real,
    Date,
    Data,
    True,
    False,
    Unknown
};

// The first character picks the candidates, so a name costs two comparisons at most. The match is
// on the whole name and its case: "Array" and "arrays" are both Unknown.
Kind kindOf(const char *name) {
    switch (name[0]) {
    case 'a':
        return std::strcmp(name, "array") == 0 ? Kind::Array : Kind::Unknown;
    case 'd':
        if (std::strcmp(name, "dict") == 0)
            return Kind::Dict;
        if (std::strcmp(name, "date") == 0)
            return Kind::Date;
        return std::strcmp(name, "data") == 0 ? Kind::Data : Kind::Unknown;
    case 'f':
        return std::strcmp(name, "false") == 0 ? Kind::False : Kind::Unknown;
    case 'i':
        return std::strcmp(name, "integer") == 0 ? Kind::Integer : Kind::Unknown;
    case 'k':
        return std::strcmp(name, "key") == 0 ? Kind::Key : Kind::Unknown;
    case 'p':
        return std::strcmp(name, "plist") == 0 ? Kind::Plist : Kind::Unknown;
    case 'r':
        return std::strcmp(name, "real") == 0 ? Kind::Real : Kind::Unknown;
    case 's':
        return std::strcmp(name, "string") == 0 ? Kind::String : Kind::Unknown;
    case 't':
        return std::strcmp(name, "true") == 0 ? Kind::True : Kind::Unknown;
    default:
        return Kind::Unknown;
    }
}

const char *nameOf(Kind k) {
    static constexpr const char *names[] = {"plist", "array", "dict", "key",  "string", "integer",
                                            "real",  "date",  "data", "true", "false",  "?"};
    return names[int(k)];
}

// The elements whose characters are collected in text_. Inside the others, characters() accepts
// nothing but white space.
bool holdsText(Kind k) {
    return k == Kind::Key || k == Kind::String || k == Kind::Integer || k == Kind::Real ||
           k == Kind::Date || k == Kind::Data;
}

// Just the four characters XML counts as white space; isspace would depend on the locale and also
// take vertical tab and form feed.
bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// QString::fromUtf8 takes a leading U+FEFF for a byte order mark and drops
// it; inside a document it is a character like any other.
QString textOf(const char *s, std::size_t n) {
    if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0)
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
            .decode(QByteArrayView(s, qsizetype(n)));
    return QString::fromUtf8(s, qsizetype(n));
}

// The few strings that repeat in every record (keys, kinds, program names)
// are shared instead of allocated again each time.
class Interner {
public:
    // A table of 64 slots with no chaining: two strings that hash to one slot replace each other,
    // which costs a new allocation but gives no wrong result, as the bytes are compared before a
    // hit. A hit returns a QString that shares its characters with the stored one.
    QString get(const std::string &s) {
        if (s.size() > maxLength)
            return textOf(s.data(), s.size());
        quint32 h = 2166136261u;
        for (unsigned char c : s)
            h = (h ^ c) * 16777619u;
        Slot &slot = slots_[h % slots_.size()];
        // Without the used flag, an empty string would match a fresh slot and get its null QString
        // instead of an empty one.
        if (!slot.used || slot.bytes != s) {
            slot.used = true;
            slot.bytes = s;
            slot.value = textOf(s.data(), s.size());
        }
        return slot.value;
    }

private:
    static constexpr std::size_t maxLength = 24;
    struct Slot {
        bool used = false;
        std::string bytes;
        QString value;
    };
    std::array<Slot, 64> slots_;
};

// Takes optional white space, one sign, then decimal digits or 0x and hex digits, so "-0x10" is
// -16. A bare "0x" stays in base 10 and is refused at the x. Sign and magnitude are kept apart,
// which gives the range -2^63 to 2^64-1.
std::optional<PlistValue::Integer> parseInteger(std::string_view s) {
    s = trimmed(s);
    PlistValue::Integer v;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        v.negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    quint64 m = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        // Tested before the multiplication, which would wrap. In base 10 with m at
        // 1844674407370955161, a next digit of 5 gives exactly 2^64-1 and passes; with 6 the limit
        // drops to 1844674407370955160 and the text is refused.
        if (m > (~quint64(0) - d) / unsigned(base))
            return std::nullopt;
        m = m * unsigned(base) + d;
    }
    // A negative magnitude may reach 2^63, so negative values fit a signed 64-bit integer.
    if (v.negative && m > (quint64(1) << 63))
        return std::nullopt;
    v.magnitude = m;
    // "-0" becomes plain zero, so zero has a single form.
    if (m == 0)
        v.negative = false;
    return v;
}

std::optional<double> parseReal(std::string_view s) {
    s = trimmed(s);
    // from_chars takes no '+'; plistlib and Cocoa may write "+infinity".
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        // from_chars would accept the minus in "+-1" once the plus is gone, so a second sign is
        // refused here.
        if (!s.empty() && (s[0] == '+' || s[0] == '-'))
            return std::nullopt;
    }
    if (s.empty())
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text: "1.5x" stops at the x and is refused. For a value out
    // of range, end still points past the number, so this test holds for that case too.
    if (end != s.data() + s.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow to infinity, underflow to zero, as other readers do; the
        // C locale keeps the decimal point a point whatever the user's locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod_l needs a terminating NUL, which the view does not promise. from_chars left v
        // untouched, so the text is read again: "1e999" becomes infinity.
        const std::string copy(s);
        return strtod_l(copy.c_str(), nullptr, c);
    }
    if (ec != std::errc())
        return std::nullopt;
    return v;
}

// Collects six bits per symbol in acc and writes three bytes for each full group of four. White
// space may stand anywhere, even inside a group.
std::optional<QByteArray> parseBase64(std::string_view s) {
    static const std::array<qint8, 256> table = [] {
        std::array<qint8, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[quint8(alphabet[i])] = qint8(i);
        return t;
    }();
    QByteArray out;
    out.reserve(qsizetype(s.size() / 4 * 3 + 3));
    quint32 acc = 0;
    int n = 0, pad = 0;
    for (char c : s) {
        if (isXmlSpace(c))
            continue;
        if (c == '=') {
            if (++pad > 2)
                return std::nullopt;
            continue;
        }
        // The cast keeps bytes above 127 from becoming negative indexes. A symbol after "=" is
        // refused, so padding can only end the data.
        const qint8 v = table[quint8(c)];
        if (v < 0 || pad > 0)
            return std::nullopt;
        acc = acc << 6 | quint32(v);
        if (++n == 4) {
            out.append(char(acc >> 16));
            out.append(char(acc >> 8));
            out.append(char(acc));
            acc = 0;
            n = 0;
        }
    }
    // A last group of 2 or 3 symbols, padded or not; padding without such a group is wrong.
    if (n == 1 || (pad > 0 && n + pad != 4))
        return std::nullopt;
    // Two symbols carry 12 bits, of which the low 4 are dropped: "TQ==" gives 19 and 16, acc is
    // 1232, and 1232 >> 4 is 77, "M". Three symbols carry 18 bits and lose the low 2, so "TWE="
    // gives "Ma".
    if (n == 2) {
        out.append(char(acc >> 4));
    } else if (n == 3) {
        out.append(char(acc >> 10));
        out.append(char(acc >> 2));
    }
    return out;
}

// expat reads UTF-8, UTF-16 and Latin-1 but not UTF-32, which some writers
// produce; such input is turned into UTF-8 first.
bool looksLikeUtf32(QByteArrayView in, bool *bigEndian, qsizetype *skip) {
    if (in.size() < 4)
        return false;
    const auto b = [&](int i) {
        return quint8(in[i]);
    };
    // FF FE also starts UTF-16, but there two zero bytes would be U+0000, which XML does not
    // allow, so all four bytes settle it. Without a mark, "<" must come with three zero bytes; in
    // UTF-16 it has one. bigEndian and skip are set only when the answer is true.
    if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        *bigEndian = true;
        *skip = 4;
    } else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        *bigEndian = false;
        *skip = 4;
    } else if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == '<') {
        *bigEndian = true;
        *skip = 0;
    } else if (b(0) == '<' && b(1) == 0 && b(2) == 0 && b(3) == 0) {
        *bigEndian = false;
        *skip = 0;
    } else {
        return false;
    }
    return true;
}

// Expects input without its byte order mark. On false, out may already hold the characters
// converted before the bad one.
bool utf32ToUtf8(QByteArrayView in, bool bigEndian, QByteArray *out) {
    if (in.size() % 4 != 0)
        return false;
    // One byte per character is enough for ASCII; other text makes the array grow.
    out->reserve(in.size() / 4 + 16);
    const auto *p = reinterpret_cast<const quint8 *>(in.data());
    for (qsizetype i = 0; i < in.size(); i += 4, p += 4) {
        const quint32 c =
            bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                      : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
        // Surrogates and numbers above 0x10FFFF are not characters and have no valid UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c < 0x80) {
            out->append(char(c));
        } else if (c < 0x800) {
            out->append(char(0xC0 | c >> 6));
            out->append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // The lead byte holds the top bits and each byte after it six more: U+20AC gives E2,
            // 82, AC.
            out->append(char(0xE0 | c >> 12));
            out->append(char(0x80 | (c >> 6 & 0x3F)));
            out->append(char(0x80 | (c & 0x3F)));
        } else {
            out->append(char(0xF0 | c >> 18));
            out->append(char(0x80 | (c >> 12 & 0x3F)));
            out->append(char(0x80 | (c >> 6 & 0x3F)));
            out->append(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Parses one document and is then spent. Children of all open containers share values_ and keys_,
// the inner containers' entries lying above the outer ones', and each Container remembers where
// its own begin. expat holds a pointer to this object, which is why it cannot be copied.
class Parser {
public:
    Parser(const char *encoding, bool keepInvalid)
        : parser_(XML_ParserCreate(encoding)), keepInvalid_(keepInvalid) {
        if (!parser_)
            return;
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Parser::onStart, &Parser::onEnd);
        XML_SetCharacterDataHandler(parser_, &Parser::onText);
        // Any entity declaration ends the parse, so a document can use just the built-in entities
        // and character references.
        XML_SetEntityDeclHandler(parser_, &Parser::onEntityDecl);
        XML_SetSkippedEntityHandler(parser_, &Parser::onSkippedEntity);
        // Never read the external DTD nor any parameter entity.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        open_.reserve(64);
        containers_.reserve(64);
        values_.reserve(1024);
        keys_.reserve(64);
        text_.reserve(256);
    }
    ~Parser() {
        if (parser_)
            XML_ParserFree(parser_);
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // False when expat could not allocate its parser; check it before calling parse.
    bool ok() const { return parser_ != nullptr; }

    // Parses the concatenation of the parts as one document. On a fault, the
    // root array's elements completed so far go to *wholeBeforeFault (may be null).
    std::optional<PlistValue> parse(std::initializer_list<QByteArrayView> parts, QString *error,
                                    PlistArray *wholeBeforeFault = nullptr) {
        // expat takes an int length: feed big input in slices.
        constexpr qsizetype slice = qsizetype(1) << 26;
        // parts must not be empty.
        const QByteArrayView *lastPart = parts.end() - 1;
        for (const QByteArrayView *part = parts.begin(); part != parts.end(); ++part) {
            qsizetype offset = 0;
            // The body runs once even for an empty part, so that the last part always makes the
            // call that tells expat the document is over. expat keeps its state between calls, so
            // a slice or a part may end in the middle of a tag or a character.
            do {
                const qsizetype n = std::min(slice, part->size() - offset);
                const bool last = part == lastPart && offset + n == part->size();
                if (XML_Parse(parser_, part->data() + offset, int(n), last) != XML_STATUS_OK) {
                    // If a handler called fail, error_ already holds the reason, while expat's own
                    // code would just say that parsing was aborted.
                    if (!failed_)
                        fail(XML_ErrorString(XML_GetErrorCode(parser_)));
                    if (error)
                        *error = error_;
                    if (wholeBeforeFault)
                        takeWholeItems(wholeBeforeFault);
                    return std::nullopt;
                }
                offset += n;
            } while (offset < part->size());
        }
        if (!root_) {
            // expat reports a document without a root element itself; this is a safety net.
            if (error)
                *error = QStringLiteral("no value in the property list");
            return std::nullopt;
        }
        return std::move(root_);
    }

private:
    void takeWholeItems(PlistArray *out) {
        if (root_) {
            // The fault came after the root value had closed.
            if (root_->is(PlistValue::Type::Array))
                *out = std::move(root_->array());
            return;
        }
        // A root dict has no whole items to hand over, and without an open container there is
        // nothing yet; out is left as it was.
        if (containers_.empty() || containers_.front().dict)
            return;
        // Values from containers_[1].firstValue up belong to an element that is still open. With
        // three finished records and a fault in the fourth after two of its values, values_ holds
        // five entries and firstValue is 3, so three records are returned.
        const std::size_t end = containers_.size() > 1 ? containers_[1].firstValue : values_.size();
        out->assign(std::make_move_iterator(values_.begin()),
                    std::make_move_iterator(values_.begin() + qsizetype(end)));
    }

    // An open array or dict. Its values wait on values_ (and a dict's keys on
    // keys_) until it closes, so each container is allocated once at its size.
    struct Container {
        bool dict;
        // The sizes of values_ and keys_ when the container opened; entries from these indexes up
        // are its own or those of containers inside it.
        std::size_t firstValue;
        std::size_t firstKey;
        // A <key> holding an element was kept as markup: so is the next value.
        bool keptKeyWaits = false;
    };

    // An element kept as markup: while depth > 0 every event adds to it.
    struct Capture {
        int depth = 0;
        std::string markup;
        // Where the last start tag ended: an element closed right there is empty.
        std::size_t openedAt = std::string::npos;
        // The markup stands where a key belongs, so it is stored with an empty key of its own.
        bool inPlaceOfKey = false;
        // The captured element is itself a <key>, so the value after it must be captured too.
        bool isKey = false;
    };

    // An element the format does not have, kept so the values around it
    // are too. Where text or nothing must be, the element around it is kept.
    void keepUnknown(const char *name, const char **attributes) {
        const Kind parent = open_.back();
        if (holdsText(parent) || parent == Kind::True || parent == Kind::False) {
            // The surrounding element was opened as an ordinary one and now becomes the outer
            // level of the capture: its start tag and the text so far are written out, then the
            // child goes inside. <string>a<b/>c</string> is thus kept whole. Since it has left
            // open_, its end tag is handled by captureEnd.
            open_.pop_back();
            beginCapture(nameOf(parent), nullptr, parent == Kind::Key, parent == Kind::Key);
            appendEscaped(capture_.markup, text_, false);
            return captureStart(name, attributes);
        }
        if (parent == Kind::Plist && root_)
            return fail("more than one value in <plist>");
        // In a dict the element is the value of a waiting ordinary key. If there is none, or the
        // key before it was kept as markup, it takes an entry of its own.
        const bool inPlaceOfKey =
            parent == Kind::Dict && (containers_.back().keptKeyWaits || !awaitingValue());
        if (parent == Kind::Dict)
            containers_.back().keptKeyWaits = false;
        beginCapture(name, attributes, inPlaceOfKey, false);
    }

    void beginCapture(const char *name, const char **attributes, bool inPlaceOfKey, bool isKey) {
        capture_.markup.clear();
        capture_.inPlaceOfKey = inPlaceOfKey;
        capture_.isKey = isKey;
        captureStart(name, attributes);
    }

    void captureStart(const char *name, const char **attributes) {
        std::string &m = capture_.markup;
        m += '<';
        m += name;
        // expat gives names and values in turn, ending with null; a null list means no attributes.
        for (const char **a = attributes; a && *a; a += 2) {
            m += ' ';
            m += a[0];
            m += "=\"";
            appendEscaped(m, a[1], true);
            m += '"';
        }
        m += '>';
        capture_.openedAt = m.size();
        ++capture_.depth;
    }

    void captureEnd(const char *name) {
        std::string &m = capture_.markup;
        // Nothing was added since the start tag, so its ">" is turned into "/>". <b></b> therefore
        // comes out as <b/>.
        if (capture_.openedAt == m.size()) {
            m.back() = '/';
            m += '>';
        } else {
            m += "</";
            m += name;
            m += '>';
        }
        capture_.openedAt = std::string::npos;
        // Still inside the outermost captured element, so there is nothing to deliver yet.
        if (--capture_.depth > 0)
            return;
        // end pairs keys with values by index, so a value without a key of its own needs this
        // empty one to keep the two stacks in step.
        if (capture_.inPlaceOfKey)
            keys_.emplace_back();
        deliver(PlistValue::fromUnknown(textOf(m.data(), m.size()), capture_.inPlaceOfKey));
        // isKey is set only for a <key>, which start accepts only in a dict, so the innermost
        // container is that dict.
        if (capture_.isKey)
            containers_.back().keptKeyWaits = true;
    }

    // Text as markup that reads back to the same characters; CR and, in
    // attributes, tab and LF as references, since a reader would change them.
    static void appendEscaped(std::string &out, std::string_view s, bool attribute) {
        for (char c : s) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                // Escaped so that the text cannot contain "]]>", which XML forbids in character
                // data.
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            default:
                out += c;
            }
        }
    }

    // True when the innermost dict has a key whose value has not come: after two pairs and a third
    // key, 3 > 2. Needs an open container.
    bool awaitingValue() const {
        const Container &c = containers_.back();
        return keys_.size() - c.firstKey > values_.size() - c.firstValue;
    }

    // Keeps the first reason and ignores later ones. expat may still make a few callbacks after
    // XML_StopParser, such as the end of an empty element, so the handlers test failed_ before
    // doing anything. expat counts columns from 0, the message from 1.
    void fail(const QString &reason) {
        if (failed_)
            return;
        failed_ = true;
        error_ = QStringLiteral("line %1, column %2: %3")
                     .arg(XML_GetCurrentLineNumber(parser_))
                     .arg(XML_GetCurrentColumnNumber(parser_) + 1)
                     .arg(reason);
        XML_StopParser(parser_, XML_FALSE);
    }
    void fail(const char *reason) { fail(QString::fromUtf8(reason)); }

    // expat calls plain functions, so these static ones pass each event to the object given to
    // XML_SetUserData.
    static void onStart(void *self, const XML_Char *name, const XML_Char **attributes) {
        static_cast<Parser *>(self)->start(name, attributes);
    }
    static void onEnd(void *self, const XML_Char *name) { static_cast<Parser *>(self)->end(name); }
    static void onText(void *self, const XML_Char *s, int len) {
        static_cast<Parser *>(self)->characters(s, len);
    }
    static void onEntityDecl(void *self, const XML_Char *, int, const XML_Char *, int,
                             const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
        static_cast<Parser *>(self)->fail("entity declarations are not allowed");
    }
    // expat comes here for an unknown entity when the document refers to an external DTD that was
    // not read; without one it reports the fault itself.
    static void onSkippedEntity(void *self, const XML_Char *name, int) {
        static_cast<Parser *>(self)->fail(QStringLiteral("undefined entity &%1;").arg(name));
    }

    void start(const char *name, const char **attributes) {
        if (failed_)
            return;
        // Comes before any look at the name, so that known elements inside captured markup stay
        // markup.
        if (capture_.depth > 0)
            return captureStart(name, attributes);
        const Kind kind = kindOf(name);
        // An unknown root element goes on to the root check below, and is refused even with
        // keepInvalid_.
        if (kind == Kind::Unknown && !open_.empty()) {
            if (!keepInvalid_)
                return fail(QStringLiteral("unknown element <%1>").arg(name));
            return keepUnknown(name, attributes);
        }
        if (open_.empty()) {
            if (kind != Kind::Plist)
                return fail(QStringLiteral("the root element is <%1>, not <plist>").arg(name));
            open_.push_back(kind);
            return;
        }
        const Kind parent = open_.back();
        // A known element inside a scalar is a fault even with keepInvalid_, unlike an unknown
        // one, which turns the scalar into markup.
        if (kind == Kind::Plist || parent == Kind::True || parent == Kind::False ||
            holdsText(parent))
            return fail(QStringLiteral("<%1> inside <%2>").arg(name, nameOf(parent)));
        if (parent == Kind::Plist && root_)
            return fail("more than one value in <plist>");
        if (kind == Kind::Key && parent != Kind::Dict)
            return fail(QStringLiteral("<key> inside <%1>").arg(nameOf(parent)));
        if (parent == Kind::Dict && containers_.back().keptKeyWaits) {
            // The value of a key kept as markup is kept with it.
            if (kind == Kind::Key)
                return fail("two keys in a row in <dict>");
            containers_.back().keptKeyWaits = false;
            return beginCapture(name, attributes, true, false);
        }
        // Keys and values must alternate. Captured entries add one of each, so the count stays
        // right after them.
        if (parent == Kind::Dict) {
            const bool hasKey = awaitingValue();
            if (kind == Kind::Key && hasKey)
                return fail("two keys in a row in <dict>");
            if (kind != Kind::Key && !hasKey)
                return fail(QStringLiteral("<%1> without a key in <dict>").arg(name));
        }
        if (kind == Kind::Array || kind == Kind::Dict) {
            // Counts open arrays and dicts, not <plist>: with maxDepth of them open, one more is
            // refused.
            if (containers_.size() >= std::size_t(PlistReader::maxDepth))
                return fail(
                    QStringLiteral("nested deeper than %1 levels").arg(PlistReader::maxDepth));
            containers_.push_back({kind == Kind::Dict, values_.size(), keys_.size()});
        } else {
            // end leaves the text in place, so what the element before collected is dropped here.
            text_.clear();
        }
        open_.push_back(kind);
    }

    void end(const char *name) {
        if (failed_)
            return;
        if (capture_.depth > 0)
            return captureEnd(name);
        // expat has already checked that the tags match, so the top of open_ is the element that
        // ends. A captured element is not on open_ and was dealt with above.
        const Kind kind = open_.back();
        open_.pop_back();
        switch (kind) {
        case Kind::Plist:
            if (!root_)
                fail("no value in <plist>");
            return;
        case Kind::Array:
        case Kind::Dict: {
            // A copy, because the entry is popped before its indexes are last needed for good.
            const Container c = containers_.back();
            const std::size_t n = values_.size() - c.firstValue;
            if (c.dict) {
                if (c.keptKeyWaits)
                    return fail("a key kept as markup without a value");
                if (awaitingValue())
                    return fail(QStringLiteral("key \"%1\" without a value").arg(keys_.back()));
                PlistDict d;
                d.reserve(n);
                // Pairs are added in document order, and a repeated key is not looked for here.
                for (std::size_t i = 0; i < n; ++i)
                    d.emplace_back(std::move(keys_[c.firstKey + i]),
                                   std::move(values_[c.firstValue + i]));
                keys_.resize(c.firstKey);
                values_.resize(c.firstValue);
                // Popped before deliver, which must see the outer container, or none when this was
                // the root value. values_ was cut back first, so the new value lands right after
                // its earlier siblings.
                containers_.pop_back();
                return deliver(PlistValue::fromDict(std::move(d)));
            }
            PlistArray a(std::make_move_iterator(values_.begin() + qsizetype(c.firstValue)),
                         std::make_move_iterator(values_.end()));
            values_.resize(c.firstValue);
            containers_.pop_back();
            return deliver(PlistValue::fromArray(std::move(a)));
        }
        case Kind::Key:
            // A key waits on keys_ until its dict closes.
            keys_.push_back(keyNames_.get(text_));
            return;
        case Kind::String:
            // Strings and keys keep their white space, while numbers and dates are trimmed before
            // they are read.
            return deliver(PlistValue::fromString(strings_.get(text_)));
        case Kind::Integer:
            if (const auto i = parseInteger(text_))
                return deliver(PlistValue::fromInteger(*i));
            // The text is kept as it was written, white space included, together with the type it
            // failed to be.
            if (keepInvalid_)
                return deliverInvalid(PlistValue::Type::Integer);
            return fail(QStringLiteral("not an integer: \"%1\"").arg(shown()));
        case Kind::Real:
            if (const auto r = parseReal(text_))
                return deliver(PlistValue::fromReal(*r));
            if (keepInvalid_)
                return deliverInvalid(PlistValue::Type::Real);
            return fail(QStringLiteral("not a real number: \"%1\"").arg(shown()));
        case Kind::Date:
            if (const auto d = PlistDate::parse(trimmed(text_)))
                return deliver(PlistValue::fromDate(*d));
            if (keepInvalid_)
                return deliverInvalid(PlistValue::Type::Date);
            return fail(
                QStringLiteral("not a date of the form YYYY-MM-DDTHH:MM:SSZ: \"%1\"").arg(shown()));
        case Kind::Data:
            if (auto d = parseBase64(text_))
                return deliver(PlistValue::fromData(std::move(*d)));
            if (keepInvalid_)
                return deliverInvalid(PlistValue::Type::Data);
            return fail("<data> is not valid base64");
        case Kind::True:
        case Kind::False:
            return deliver(PlistValue::fromBool(kind == Kind::True));
        // start does not put Unknown on open_; the case completes the switch.
        case Kind::Unknown:
            return;
        }
    }

    void characters(const char *s, int len) {
        if (failed_)
            return;
        // CDATA sections arrive here as plain characters, so they are kept as escaped text.
        if (capture_.depth > 0)
            return appendEscaped(capture_.markup, std::string_view(s, std::size_t(len)), false);
        if (open_.empty())
            return;
        const Kind kind = open_.back();
        if (holdsText(kind)) {
            // expat may deliver one run of text in several calls, so it is added up until the end
            // tag.
            text_.append(s, std::size_t(len));
            return;
        }
        // Between elements only the white space of the layout may appear.
        for (int i = 0; i < len; ++i) {
            if (!isXmlSpace(s[i]))
                return fail(QStringLiteral("text inside <%1>").arg(nameOf(kind)));
        }
    }

    // Hands a finished value to whatever encloses it: the innermost open container, or the
    // document itself.
    void deliver(PlistValue v) {
        if (containers_.empty())
            root_ = std::move(v);
        else
            values_.push_back(std::move(v));
    }

    void deliverInvalid(PlistValue::Type element) {
        deliver(PlistValue::fromInvalid(element, textOf(text_.data(), text_.size())));
    }

    // The offending text, cut short for the message.
    QString shown() const { return textOf(text_.data(), std::min<std::size_t>(text_.size(), 40)); }

    XML_Parser parser_;
    bool keepInvalid_;
    bool failed_ = false;
    QString error_;
    // The open elements from <plist> inwards, without captured ones.
    std::vector<Kind> open_;
    std::vector<Container> containers_;
    std::vector<PlistValue> values_;
    std::vector<QString> keys_;
    std::optional<PlistValue> root_;
    std::string text_;
    Capture capture_;
    // Two tables, so that keys and string values do not push each other out of the slots.
    Interner keyNames_;
    Interner strings_;
};

// Whether the document is UTF-8 by its declaration (or for want of one).
bool declaredUtf8(QByteArrayView xml) {
    if (xml.startsWith("\xEF\xBB\xBF"))
        xml = xml.sliced(3);
    // With no declaration the text must start with "<" and a byte that is not zero, which rules
    // out UTF-16 without a mark.
    if (!xml.startsWith("<?xml"))
        return xml.size() > 1 && xml[0] == '<' && xml[1] != '\0';
    // A declaration that does not end within 256 bytes counts as doubt, and the file is parsed in
    // one go.
    const qsizetype end = xml.first(std::min<qsizetype>(xml.size(), 256)).indexOf("?>");
    if (end < 0)
        return false;
    const QByteArrayView decl = xml.first(end);
    const qsizetype at = decl.indexOf("encoding");
    // A declaration without an encoding means UTF-8 in XML.
    if (at < 0)
        return true;
    const QByteArrayView rest = decl.sliced(at + 8).trimmed();
    return rest.startsWith("=") && (rest.sliced(1).trimmed().startsWith("\"UTF-8") ||
                                    rest.sliced(1).trimmed().startsWith("'UTF-8") ||
                                    rest.sliced(1).trimmed().startsWith("\"utf-8") ||
                                    rest.sliced(1).trimmed().startsWith("'utf-8"));
}

// A data file of many records is split between the records of its root
// array ("\n\t<dict>", as plist writers lay them out) and the pieces are
// parsed at once on several threads, each as <plist><array>PIECE</array></plist>.
// A piece parses only if it is whole content of the root array, so when all
// of them do, the joined array is what one parse would give. Any doubt (an
// encoding other than UTF-8, no such layout, a split inside a comment, CDATA
// or a deeper container, any fault) gives nullopt and the caller parses the
// file in one go, which also words the reason for a fault exactly.
std::optional<PlistValue> readInPieces(QByteArrayView xml, bool keepInvalid) {
#ifdef VESK_PLIST_PIECE_BYTES
    // The fuzzer splits its small inputs too.
    constexpr qsizetype minPiece = VESK_PLIST_PIECE_BYTES;
#else
    constexpr qsizetype minPiece = qsizetype(128) << 10;
#endif
    // A thread for each core this process may run on, not for each the machine has: more
    // would only take turns, and starve the thread that puts the tray icon up meanwhile.
    // A few pieces each, taken in turn, so that a thread held up holds up no piece but its own.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    constexpr int piecesPerThread = 4;
    // A piece is at least minPiece long on average: with 128 KiB, a 1 MiB file on four threads
    // gives min(16, 8) = 8 pieces, and a file below 256 KiB is not split.
    const int wanted = int(std::min<qsizetype>(threads * piecesPerThread, xml.size() / minPiece));
    if (threads < 2 || wanted < 2 || !declaredUtf8(xml))
        return std::nullopt;

    // Piece i runs from cuts[i] to cuts[i + 1]. Each cut is the first record start at or after its
    // even share of the file; starting past the previous cut keeps the cuts rising even when one
    // record is longer than a share.
    std::vector<qsizetype> cuts{0};
    for (int i = 1; i < wanted; ++i) {
        const qsizetype at =
            xml.indexOf("\n\t<dict>", std::max(cuts.back() + 1, xml.size() / wanted * i));
        // No record starts beyond this point, so the last piece takes the rest.
        if (at < 0)
            break;
        cuts.push_back(at);
    }
    cuts.push_back(xml.size());
    const std::size_t pieces = cuts.size() - 1;
    if (pieces < 2)
        return std::nullopt;

    std::vector<std::optional<PlistValue>> results(pieces);
    auto parsePiece = [&](std::size_t i) {
        const QByteArrayView piece = xml.sliced(cuts[i], cuts[i + 1] - cuts[i]);
        // The first piece carries the document's own declaration; the others begin in mid-document
        // and are told their encoding.
        Parser parser(i == 0 ? nullptr : "UTF-8", keepInvalid);
        if (!parser.ok())
            return;
        // The first piece has the real opening tags and the last the real closing ones, so each is
        // given only what it lacks.
        if (i == 0)
            results[i] = parser.parse({piece, "</array></plist>"}, nullptr);
        else if (i + 1 == pieces)
            results[i] = parser.parse({"<plist><array>", piece}, nullptr);
        else
            results[i] = parser.parse({"<plist><array>", piece, "</array></plist>"}, nullptr);
    };
    // Hands out each index once. A thread writes only to the results of the indexes it drew, and
    // the vector does not change size, so no lock is needed.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < pieces; i = next++)
            parsePiece(i);
    };
    std::vector<std::thread> workers;
    // One fewer than the threads wanted, because the calling thread works too.
    const std::size_t helpers = std::min(pieces, std::size_t(threads)) - 1;
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i)
        workers.emplace_back(work);
    work();
    // The workers use locals of this function by reference, and results may be read only once they
    // have ended.
    for (std::thread &t : workers)
        t.join();

    std::size_t total = 0;
    // One piece that failed, or had no parser, discards them all. Joining by index restores the
    // document's order whichever thread finished first.
    for (const auto &r : results) {
        if (!r || !r->is(PlistValue::Type::Array))
            return std::nullopt;
        total += r->array().size();
    }
    PlistArray all;
    all.reserve(total);
    for (auto &r : results)
        std::move(r->array().begin(), r->array().end(), std::back_inserter(all));
    return PlistValue::fromArray(std::move(all));
}

} // namespace

namespace {

std::optional<PlistValue> readAll(QByteArrayView xml, QString *error,
                                  const PlistReader::Options &options, bool mayUsePieces) {
    auto refuse = [error](const QString &why) -> std::optional<PlistValue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The options do not reach the binary reader: it keeps no invalid values and fills no
    // wholeBeforeFault.
    if (PlistReader::isBinary(xml))
        return PlistBinaryReader::read(xml, error);

    bool bigEndian = false;
    qsizetype bom = 0;
    // xml becomes a view of this array after a conversion, so it has to live until the parse is
    // done.
    QByteArray converted;
    const char *encoding = nullptr;
    if (looksLikeUtf32(xml, &bigEndian, &bom)) {
        if (!utf32ToUtf8(xml.sliced(bom), bigEndian, &converted))
            return refuse(QStringLiteral("invalid UTF-32"));
        xml = converted;
        // Overrides the document's own declaration, which still says UTF-32.
        encoding = "UTF-8";
    }

    // Converted text is left out, since the first piece would go by the declaration that the
    // encoding here overrides.
    if (!encoding && mayUsePieces) {
        if (auto v = readInPieces(xml, options.keepInvalidValues))
            return v;
    }
    // Starts again from the first byte after a failed attempt in pieces, so line numbers in the
    // error and wholeBeforeFault refer to the whole document.
    Parser parser(encoding, options.keepInvalidValues);
    if (!parser.ok())
        return refuse(QStringLiteral("out of memory"));
    return parser.parse({xml}, error, options.wholeBeforeFault);
}

} // namespace

std::optional<PlistValue> PlistReader::read(QByteArrayView bytes, QString *error,
                                            const Options &options) {
    return readAll(bytes, error, options, true);
}

// The same steps as read, without the attempt on several threads.
std::optional<PlistValue> PlistReader::readInOneParse(QByteArrayView bytes, QString *error,
                                                      const Options &options) {
    return readAll(bytes, error, options, false);
}
