// Read and write speed of the plist codec on data files of 1k, 10k and 100k
// bookmarks. With VESK_PLIST_FIXTURES set (as bench/run-plist.sh does) the
// files are bookmarks-N.plist from that folder, made by make-plist-fixture.py,
// so the figures compare with plistlib's on the very same bytes; without it
// a similar file is generated here.
#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QFile>

#include <expat.h>
#ifdef VESK_BENCH_LIBPLIST
#include <plist/plist.h>
#endif

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

PlistValue generated(int count) {
    static const char *kinds[] = {"website", "file", "folder", "app", "mail", "vCard", "iTunes"};
    static const char16_t *words[] = {u"release", u"notes",  u"Zürich", u"café", u"東京",
                                      u"straße",  u"report", u"a&b",    u"<q>",  u"holiday"};
    std::mt19937 rng(1);
    PlistArray list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        QString title;
        const int length = 40 + int(rng() % 41);
        while (title.size() < length)
            title += QString::fromUtf16(words[rng() % 10]) + u' ';
        const char *kind = kinds[rng() % 7];
        PlistDict d;
        d.emplace_back("type", PlistValue::fromString(kind));
        d.emplace_back(
            "path",
            PlistValue::fromString(
                QStringLiteral("https://example.com/%1/%2").arg(title.left(12)).arg(rng())));
        d.emplace_back("title", PlistValue::fromString(title.left(length)));
        d.emplace_back("counter", PlistValue::fromInteger(qint64(rng() % 20)));
        d.emplace_back("date", PlistValue::fromDate(1230768000 + qint64(rng() % 473040000)));
        d.emplace_back("ID", PlistValue::fromInteger(qint64(i + 1)));
        if (i % 3 == 0)
            d.emplace_back("program", PlistValue::fromString("Safari"));
        list.push_back(PlistValue::fromDict(std::move(d)));
    }
    return PlistValue::fromArray(std::move(list));
}

// The file's bytes for a count, loaded or generated once.
const QByteArray &fixture(int count) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(count);
    if (it != cache.end())
        return it->second;
    QByteArray bytes;
    if (const char *dir = std::getenv("VESK_PLIST_FIXTURES")) {
        QFile f(
            QStringLiteral("%1/bookmarks-%2.plist").arg(QString::fromLocal8Bit(dir)).arg(count));
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        else
            std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
    }
    if (bytes.isEmpty())
        bytes = PlistWriter::write(generated(count));
    return cache.emplace(count, std::move(bytes)).first->second;
}

const PlistValue &tree(int count) {
    static std::map<int, PlistValue> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, *PlistReader::read(fixture(count), nullptr)).first;
    return it->second;
}

void BM_PlistRead(benchmark::State &state) {
    const QByteArray &xml = fixture(int(state.range(0)));
    for (auto _ : state) {
        QString error;
        auto v = PlistReader::read(xml, &error);
        if (!v) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * xml.size());
}

void BM_PlistWrite(benchmark::State &state) {
    const PlistValue &v = tree(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray out = PlistWriter::write(v);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * size);
}

// As a save does it: a PlistValue tree made from the records' strings, then written.
void BM_PlistBuildAndWrite(benchmark::State &state) {
    const PlistValue &v = tree(int(state.range(0)));
    for (auto _ : state) {
        PlistArray list;
        list.reserve(v.array().size());
        for (const PlistValue &record : v.array()) {
            PlistDict d;
            d.reserve(record.dict().size());
            for (const auto &[key, value] : record.dict())
                d.emplace_back(key, value);
            list.push_back(PlistValue::fromDict(std::move(d)));
        }
        QByteArray out = PlistWriter::write(PlistValue::fromArray(std::move(list)));
        benchmark::DoNotOptimize(out);
    }
}

// The CPU the codec spends reading a file, on every thread it uses, against a bare expat
// parse of the same bytes (no handlers: the floor of any expat-based reader) and, where
// the bench was built with it, libplist's reader.
void BM_PlistReadProcessCpu(benchmark::State &state) {
    const QByteArray &xml = fixture(int(state.range(0)));
    for (auto _ : state) {
        auto v = PlistReader::read(xml, nullptr);
        if (!v) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
}

void BM_BareExpatParse(benchmark::State &state) {
    const QByteArray &xml = fixture(int(state.range(0)));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        const XML_Status status = XML_Parse(parser, xml.constData(), int(xml.size()), 1);
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK)
            state.SkipWithError("expat refused the file");
    }
}

#ifdef VESK_BENCH_LIBPLIST
void BM_LibplistFromXml(benchmark::State &state) {
    const QByteArray &xml = fixture(int(state.range(0)));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
        if (!root)
            state.SkipWithError("libplist read nothing");
        plist_free(root);
    }
}
BENCHMARK(BM_LibplistFromXml)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(BM_PlistReadProcessCpu)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExpatParse)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlistRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlistWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlistBuildAndWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
