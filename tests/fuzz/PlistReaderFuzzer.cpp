#include "platform/PlistReader.h"
#include "platform/PlistWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

// Any input is read or refused with a reason, and reading in pieces (which
// this build does for small inputs too) agrees with one parse. What is read
// can be written, and the written file reads back to a value that writes the
// same bytes (bytes rather than values, so NaN compares equal to itself).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView xml(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error, oneParseError;
    const auto v = PlistReader::read(xml, &error);
    const auto oneParse = PlistReader::readInOneParse(xml, &oneParseError);
    if (v.has_value() != oneParse.has_value())
        fault("pieces and one parse disagree on whether the input reads");
    if (!v) {
        if (error.isEmpty())
            fault("refused without a reason");
        if (error != oneParseError)
            fault("pieces and one parse give different reasons");
        return 0;
    }
    const QByteArray written = PlistWriter::write(*v);
    if (PlistWriter::write(*oneParse) != written)
        fault("pieces and one parse read different values");
    const auto back = PlistReader::read(written, &error);
    if (!back)
        fault("own output refused");
    if (PlistWriter::write(*back) != written)
        fault("value changed on a round trip");
    return 0;
}
