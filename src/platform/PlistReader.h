#pragma once

#include "platform/PlistValue.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads an XML property list, version 1.0, on expat. Strict: what is not a
// well-formed property list is refused with a reason; no entity is ever
// declared, expanded or fetched, so hostile files cannot grow or hang it.
class PlistReader {
public:
    // Arrays and dicts nested deeper than this are refused.
    static constexpr int maxDepth = 512;

    // The root value, or nullopt and a one-line reason in *error (may be null).
    // A big data file is parsed in pieces on several threads.
    static std::optional<PlistValue> read(QByteArrayView xml, QString *error);
    // The same, always in one parse on the calling thread; read() must agree with it.
    static std::optional<PlistValue> readInOneParse(QByteArrayView xml, QString *error);
};
