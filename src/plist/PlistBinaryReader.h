#pragma once

#include "plist/PlistValue.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads the binary form of property lists ("bplist00"). Every offset, size
// and reference is checked against the file; cycles, nesting beyond
// PlistReader::maxDepth and shared objects that would multiply the file
// (counted at their full size each time they are referenced) are refused. Values with no XML form
// (null, fill, out-of-range dates) are refused too; a UID becomes the dict {"CF$UID": n}, as the
// XML form writes it.
class PlistBinaryReader {
public:
    static std::optional<PlistValue> read(QByteArrayView bytes, QString *error);
};
