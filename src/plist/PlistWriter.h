#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Writes an XML property list into memory, in the layout other plist writers
// use: XML declaration, the Apple DOCTYPE, one tab per level, one element a
// line. Every string is made safe for XML: code points XML 1.0 cannot carry
// (C0 controls but tab, LF and CR; lone surrogates; U+FFFE, U+FFFF) become
// U+FFFD, and CR is written as a character reference so it reads back as CR.
//
// Streaming use: start(), then exactly one value (begin/end of containers,
// key before every dict value), then finish().
class PlistWriter {
public:
    PlistWriter() = default;

    static QByteArray write(const PlistValue &root);

    // Room for about this many bytes of output, to spare regrowth.
    void reserve(qsizetype bytes);

    void start();
    void beginArray();
    void endArray();
    void beginDict();
    void endDict();
    // The key is written with the value that follows, unless that value is
    // an unknown element that stood in place of a key; it must stay valid till then.
    void key(QStringView key);
    void value(const PlistValue &v);
    void string(QStringView s);
    void integer(qint64 v);
    void integer(PlistValue::Integer v);
    void real(double v);
    void boolean(bool v);
    void date(qint64 secsSinceEpoch);
    void data(QByteArrayView bytes);
    // The element with its text exactly as it was read.
    void invalid(const PlistValue::Invalid &v);
    void unknown(const PlistValue::Unknown &v);
    // Closes the document and hands over the bytes; the writer is empty afterwards.
    QByteArray finish();

    // The string as the writer stores it, and as it reads back.
    static QString sanitized(QStringView s);

private:
    char *room(qsizetype n);
    void indent();
    void raw(const char *s, qsizetype n);
    template <qsizetype N> void raw(const char (&s)[N]) { raw(s, N - 1); }
    void text(QStringView s);
    void open(const char *tagLine, qsizetype n);
    void close(const char *tag, qsizetype n);

    QByteArray buf_;
    qsizetype len_ = 0;
    int level_ = 0;
    // Where the last opening tag ended: a container closed right there is empty.
    qsizetype openedAt_ = -1;
    QStringView pendingKey_;
    bool keyPending_ = false;
};
