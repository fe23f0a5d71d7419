#include "text/StringHandler.h"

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
    return text.left(length) + filler;
}

QString StringHandler::changeFileLength(const QString &text) const {
    if (text.size() <= length)
        return text;
    return text.left(length - fileTail) + filler + text.right(fileTail);
}

QString StringHandler::changeContent(const QString &path) const {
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

QList<ParsedRecord> StringHandler::parse(const QString &output, const QStringList &keys) {
    QList<ParsedRecord> records;
    for (const QString &piece : output.split(recordSeparator)) {
        const QStringList fields = piece.split(fieldSeparator);
        // A separator inside a captured title shifts every later field; such a
        // record would carry the wrong values under its keys, so it is dropped.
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
    return shown.size() == length + filler.size() && shown.left(length) == text.left(length) &&
           shown.sliced(length) == QStringView(filler);
}

bool StringHandler::changeFileLengthEquals(QStringView text, QStringView shown) {
    if (text.size() <= length)
        return text == shown;
    const qsizetype head = length - fileTail;
    return shown.size() == length + filler.size() && shown.left(head) == text.left(head) &&
           shown.sliced(head, filler.size()) == QStringView(filler) &&
           shown.right(fileTail) == text.right(fileTail);
}
