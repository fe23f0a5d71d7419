#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

// Reading as the data file does: bad values kept, and on a fault what was
// whole before it. Both must write and read back as they are.
void checkLenient(QByteArrayView xml, bool strictReads) {
    PlistArray whole, wholeInOneParse;
    PlistReader::Options options;
    options.keepInvalidValues = true;
    options.wholeBeforeFault = &whole;
    QString error;
    const auto v = PlistReader::read(xml, &error, options);
    options.wholeBeforeFault = &wholeInOneParse;
    const auto oneParse = PlistReader::readInOneParse(xml, &error, options);
    if (v.has_value() != oneParse.has_value())
        fault("lenient: pieces and one parse disagree on whether the input reads");
    if (strictReads && !v)
        fault("lenient read refuses what the strict one reads");
    const QByteArray written = PlistWriter::write(v ? *v : PlistValue::fromArray(std::move(whole)));
    if (PlistWriter::write(oneParse ? *oneParse
                                    : PlistValue::fromArray(std::move(wholeInOneParse))) != written)
        fault("lenient: pieces and one parse read different values");
    options.wholeBeforeFault = nullptr;
    const auto back = PlistReader::read(written, &error, options);
    if (!back)
        fault("lenient: own output refused");
    if (PlistWriter::write(*back) != written)
        fault("lenient: value changed on a round trip");
}

// Any input is read or refused with a reason, and reading in pieces (which
// this build does for small inputs too) agrees with one parse. What is read
// can be written, and the written file reads back to a value that writes the
// same bytes (bytes rather than values, so NaN compares equal to itself).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView xml(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error, oneParseError;
    const auto v = PlistReader::read(xml, &error);
    const auto oneParse = PlistReader::readInOneParse(xml, &oneParseError);
    checkLenient(xml, v.has_value());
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
