#include "platform/PlistReader.h"
#include "platform/PlistWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Any input is read or refused with a reason. What is read can be written,
// and the written file reads back to a value that writes the same bytes
// (bytes rather than values, so NaN compares equal to itself).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QString error;
    const auto v = PlistReader::read(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!v) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    const QByteArray written = PlistWriter::write(*v);
    const auto back = PlistReader::read(written, &error);
    if (!back) {
        std::fprintf(stderr, "own output refused: %s\n", qPrintable(error));
        std::abort();
    }
    if (PlistWriter::write(*back) != written) {
        std::fprintf(stderr, "value changed on a round trip\n");
        std::abort();
    }
    return 0;
}
