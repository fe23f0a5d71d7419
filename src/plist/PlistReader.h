#pragma once

#include "plist/PlistValue.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads a property list: XML version 1.0 on expat, or the binary form
// ("bplist00"). Strict: what is not a well-formed property list is refused
// with a reason; no entity is ever declared, expanded or fetched, so hostile
// files cannot grow or hang it.
class PlistReader {
public:
    // Arrays and dicts nested deeper than this are refused.
    static constexpr int maxDepth = 512;

    struct Options {
        // An integer, real, date or data element whose text is not valid for
        // it becomes an Invalid value, and an element the format does not
        // have an Unknown one, instead of refusing the whole file.
        bool keepInvalidValues = false;
        // When the file is refused and its root is an array, the elements of
        // that array that were complete before the fault (XML only).
        PlistArray *wholeBeforeFault = nullptr;
    };

    // The root value, or nullopt and a one-line reason in *error (may be null).
    // A big XML file is parsed in pieces on several threads.
    static std::optional<PlistValue> read(QByteArrayView bytes, QString *error,
                                          const Options &options);
    static std::optional<PlistValue> read(QByteArrayView bytes, QString *error) {
        return read(bytes, error, Options());
    }
    // The same, always in one parse on the calling thread; read() must agree with it.
    static std::optional<PlistValue> readInOneParse(QByteArrayView bytes, QString *error,
                                                    const Options &options);
    static std::optional<PlistValue> readInOneParse(QByteArrayView bytes, QString *error) {
        return readInOneParse(bytes, error, Options());
    }

    // Whether the bytes are in the binary form.
    static bool isBinary(QByteArrayView bytes) { return bytes.startsWith("bplist"); }
};
