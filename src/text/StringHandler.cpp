/*
 * Shortens titles, cuts paths, splits script output into records and folds case, keeping no state
 * between calls except two constant key lists. Script output comes in two forms: recordFields()
 * accepts the one with a header line and decodes its fields; when it returns nothing, parse() and
 * getFileArray() split at fixed separators instead. The two Equals methods repeat the rules of the
 * shortening methods, so both sides must change together.
 */
#include "text/StringHandler.h"

#include <algorithm>

// The order matters: parse() pairs keys with fields by position and takes the number of keys as
// the required field count.
const QStringList &StringHandler::addressKeys() {
    static const QStringList keys{QStringLiteral("title"), QStringLiteral("path")};
    return keys;
}

const QStringList &StringHandler::emailKeys() {
    static const QStringList keys{QStringLiteral("mail-ID"),     QStringLiteral("mail-name"),
                                  QStringLiteral("mail-title"),  QStringLiteral("mail-inbox"),
                                  QStringLiteral("mail-server"), QStringLiteral("mail-path")};
    return keys;
}

QString StringHandler::changeLength(const QString &text) const {
    if (text.size() <= length)
        return text;
    // The result has 42 + 3 = 45 units, so a text of 43 units comes out longer than it was.
    return text.left(length) + filler;
}

QString StringHandler::changeFileLength(const QString &text) const {
    if (text.size() <= length)
        return text;
    // Of a 43-unit text, 29 + 13 = 42 units are kept and only the one at index 29 gives way to the
    // filler.
    return text.left(length - fileTail) + filler + text.right(fileTail);
}

QString StringHandler::changeContent(const QString &path) const {
    // split() gives at least one piece, even for an empty path, so last() is valid. "a/b/" gives
    // "b", but "a/b//" gives an empty string.
    const QStringList pieces = path.split(u'/');
    if (!pieces.last().isEmpty())
        return pieces.last();
    // Only the one empty piece after a trailing "/" is skipped.
    return pieces.size() >= 2 ? pieces.at(pieces.size() - 2) : QString();
}

QString StringHandler::getFolder(const QString &path) const {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

QList<ParsedRecord> StringHandler::getAddressArray(const QString &output) const {
    return parse(output, addressKeys());
}

QList<ParsedRecord> StringHandler::getEmailArray(const QString &output) const {
    return parse(output, emailKeys());
}

QStringList StringHandler::getFileArray(const QString &output) const {
    QStringList items;
    if (const std::optional<QList<QStringList>> records = recordFields(output)) {
        // A record with more than one field is not a path and is left out.
        for (const QStringList &fields : *records)
            if (fields.size() == 1 && !fields.first().isEmpty())
                items << fields.first();
        return items;
    }
    // Two separators in a row, or one at either end: nothing to bookmark.
    for (const QString &item : output.split(QStringLiteral(" & ")))
        if (!item.isEmpty())
            items << item;
    return items;
}

std::optional<QList<QStringList>> StringHandler::recordFields(const QString &output) {
    const qsizetype end = output.indexOf(u'\n');
    // The whole first line has to match, so a longer line that merely starts with the header does
    // not count.
    if (QStringView(output).left(end < 0 ? output.size() : end) != recordsHeader)
        return std::nullopt;
    QList<QStringList> records;
    // A header alone is an answer without records. The empty list differs from nullopt, which
    // would send the callers to the old form.
    if (end < 0)
        return records;
    for (const QStringView line : QStringView(output).sliced(end + 1).split(u'\n')) {
        // A line break after the last record leaves an empty piece here.
        if (line.isEmpty())
            continue;
        QStringList fields;
        // Split before decoding: a "%09" inside a field turns into a tab only once the fields are
        // apart.
        for (const QStringView field : line.split(u'\t'))
            fields << decodeField(field);
        records << fields;
    }
    return records;
}

namespace {
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}
} // namespace

QString StringHandler::decodeField(QStringView field) {
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Both digits must lie inside the field, so a cut-off "%4" at its end is kept as text. low
        // is read only after a valid first digit.
        const int high = field[i] == u'%' && i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
        // The encoder writes only ASCII as %XX; anything else stays as it is.
        if (low >= 0 && high < 8) {
            // "%41" gives 4 * 16 + 1 = 65, an "A". Skipping the digits keeps decoding to a single
            // pass: "%2509" becomes "%09", not a tab.
            text += QChar(char16_t(high * 16 + low));
            i += 2;
        } else {
            text += field[i];
        }
    }
    return text;
}

QList<ParsedRecord> StringHandler::parse(const QString &output, const QStringList &keys) {
    const std::optional<QList<QStringList>> versioned = recordFields(output);
    // In the old form an empty output still yields one record with one empty field, which the
    // count check below drops.
    const QList<QStringList> pieces = versioned ? *versioned : [&output] {
        QList<QStringList> old;
        for (const QString &piece : output.split(recordSeparator))
            old << piece.split(fieldSeparator);
        return old;
    }();
    QList<ParsedRecord> records;
    for (const QStringList &fields : pieces) {
        // In the old form a separator inside a captured title shifts every later
        // field; such a record would carry the wrong values under its keys.
        if (fields.size() != keys.size())
            continue;
        ParsedRecord record;
        for (qsizetype k = 0; k < keys.size(); ++k)
            record.insert(keys.at(k), fields.at(k));
        records.append(record);
    }
    return records;
}

bool StringHandler::changeLengthEquals(QStringView text, QStringView shown) {
    if (text.size() <= length)
        return text == shown;
    // The size test comes first because sliced() needs a valid range; a match has 45 units.
    return shown.size() == length + filler.size() && shown.left(length) == text.left(length) &&
           shown.sliced(length) == QStringView(filler);
}

bool StringHandler::changeFileLengthEquals(QStringView text, QStringView shown) {
    if (text.size() <= length)
        return text == shown;
    // shown is compared as 29 + 3 + 13 units, which the size test makes the whole of it.
    const qsizetype head = length - fileTail;
    return shown.size() == length + filler.size() && shown.left(head) == text.left(head) &&
           shown.sliced(head, filler.size()) == QStringView(filler) &&
           shown.right(fileTail) == text.right(fileTail);
}

QString StringHandler::caseFolded(const QString &text) {
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < n; ++i) {
        // Beyond ASCII, folding is not a shift of A-Z alone.
        if (units[i] >= 0x80)
            return text.toCaseFolded();
        // The scan goes on after the first capital, since a later non-ASCII unit still hands the
        // whole text to Qt.
        if (firstUpper < 0 && units[i] >= u'A' && units[i] <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return text;
    // The buffer starts uninitialized, so the copy and the loop together must write all n units.
    // For "abC" the copy writes "ab" and the loop turns 67 into 99, a "c".
    QString folded(n, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    std::copy(units, units + firstUpper, out);
    for (qsizetype i = firstUpper; i < n; ++i) {
        const char16_t c = units[i];
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    return folded;
}
