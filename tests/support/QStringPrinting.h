#pragma once

#include <QString>

#include <ostream>

// Readable failures: QString as its text.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
