#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One record split out of a script's output, key -> field text.
using ParsedRecord = QMap<QString, QString>;

// Title shortening, path pieces and the splitting of script output. Lengths
// and positions count UTF-16 units, so a cut may fall inside a surrogate pair.
class StringHandler {
public:
    // Titles longer than this are shortened.
    static constexpr qsizetype length = 42;
    // Units of the end that changeFileLength keeps.
    static constexpr qsizetype fileTail = 13;
    static inline const QString filler = QStringLiteral("...");

    // The old answer form: records and fields joined by runs of underscores,
    // which a title can hold too.
    static inline const QString recordSeparator = QStringLiteral("___&___");
    static inline const QString fieldSeparator = QStringLiteral("_______");
    // The first line of an answer in the record form: after it one record a line,
    // fields apart by tabs, and in each field "%", tabs, line breaks and the
    // other control characters written as %XX, so no text can split a field.
    static inline const QString recordsHeader = QStringLiteral("vesk-records 1");

    // The keys of card and message records, in field order.
    static const QStringList &addressKeys();
    static const QStringList &emailKeys();

    // The first 42 units and "..." when longer than 42 units, else the text.
    QString changeLength(const QString &text) const;
    // The first 29 units, "..." and the last 13 when longer than 42 units, else the text.
    QString changeFileLength(const QString &text) const;
    // The last non-empty component of a path (one trailing "/" is skipped).
    QString changeContent(const QString &path) const;
    // The path up to and including its last "/"; empty when it has none.
    QString getFolder(const QString &path) const;

    // Card records ("title", "path"); records with another field count are skipped.
    QList<ParsedRecord> getAddressArray(const QString &output) const;
    // Message records ("mail-ID", "mail-name", "mail-title", "mail-inbox",
    // "mail-server", "mail-path"); records with another field count are skipped.
    QList<ParsedRecord> getEmailArray(const QString &output) const;
    // The paths of a file-manager answer: one a record, or, in the old form,
    // the pieces between " & ". Empty items are left out.
    QStringList getFileArray(const QString &output) const;

    // The fields of each record of an answer in the record form; nothing when the
    // answer does not begin with its header line.
    static std::optional<QList<QStringList>> recordFields(const QString &output);

    // Whether changeLength(text) / changeFileLength(text) equals shown, without
    // building the shortened text; the list runs these over every Bookmark.
    static bool changeLengthEquals(QStringView text, QStringView shown);
    static bool changeFileLengthEquals(QStringView text, QStringView shown);

    // text.toCaseFolded(), the text itself (shared) when nothing folds; ASCII text,
    // as most titles are, is folded without Qt's Unicode tables.
    static QString caseFolded(const QString &text);

private:
    static QList<ParsedRecord> parse(const QString &output, const QStringList &keys);
    static QString decodeField(QStringView field);
};
