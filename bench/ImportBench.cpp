/*
 * Times reading, importing and exporting bookmark files of 10,000 links, in a browser's HTML form
 * and in Chromium's JSON form. Two generators make the bytes, and a fixture writes each form once
 * per process to a temporary directory. The benchmarks take a fixture as a function and call it
 * before their timed loop, so generating the input is never measured. Lists are built over
 * temporary directories of their own.
 */
#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "transfer/BookmarkExport.h"
#include "transfer/BookmarkImport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A browser's export of n pages: folders of 50, each link with a date and an
// icon as Firefox writes them, which the reader must skip past.
QByteArray browserHtml(int n) {
    QByteArray out = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                     "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n";
    // Padding that gives the file a realistic bulk: 600 bytes a link come to about 6 MB over
    // 10,000 links.
    const QByteArray icon = "data:image/png;base64," + QByteArray(600, 'A');
    for (int i = 0; i < n; ++i) {
        // A new folder first closes the one before it, except at i = 0, where none is open. At i =
        // 50 this ends Folder 0 and starts Folder 1; the last folder is closed after the loop.
        if (i % 50 == 0)
            out += (i ? "    </DL><p>\n" : "") + QByteArray("    <DT><H3>Folder ") +
                   QByteArray::number(i / 50) + "</H3>\n    <DL><p>\n";
        // Hosts repeat after 997 links but the article number does not: links 0 and 997 share
        // site0 and still have different addresses, so no link repeats another's.
        out += "        <DT><A HREF=\"https://site" + QByteArray::number(i % 997) +
               ".example.org/articles/" + QByteArray::number(i) +
               "?ref=bench&amp;x=1\" ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000001\" "
               "ICON=\"" +
               icon + "\">Article " + QByteArray::number(i) +
               " &ndash; a page with a title of usual length</A>\n";
    }
    out += "    </DL><p>\n</DL>\n";
    return out;
}

// The same number of links, again with distinct addresses, but all in a single folder under the
// bookmark bar.
QByteArray chromiumJson(int n) {
    QJsonArray children;
    for (int i = 0; i < n; ++i)
        children.append(QJsonObject{
            {"type", "url"},
            {"name", QStringLiteral("Article %1 - a page with a title of usual length").arg(i)},
            {"url", QStringLiteral("https://site%1.example.org/articles/%2").arg(i % 997).arg(i)},
            {"date_added", "13253932800000000"}});
    const QJsonObject bar{{"type", "folder"}, {"children", children}};
    return QJsonDocument(QJsonObject{{"roots", QJsonObject{{"bookmark_bar", bar}}}}).toJson();
}

// The file lives as long as this object, since the temporary directory deletes itself when
// destroyed. The QFile is local to the constructor, so its buffer is flushed and closed before a
// benchmark reads the path.
struct Fixture {
    QTemporaryDir dir;
    QString file;
    explicit Fixture(const QByteArray &bytes, const char *name) {
        file = dir.path() + u'/' + QLatin1String(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

// Built at the first call and kept until exit, so a run filtered to other benchmarks never pays
// for it.
Fixture &htmlFixture() {
    static Fixture f(browserHtml(10000), "bookmarks.html");
    return f;
}

Fixture &jsonFixture() {
    static Fixture f(chromiumJson(10000), "Bookmarks");
    return f;
}

// What any import costs at least: the file's bytes in memory.
void BM_ReadFileAlone(benchmark::State &state, Fixture &(*fixture)()) {
    const QString file = fixture().file;
    for (auto _ : state)
        benchmark::DoNotOptimize(PosixFile::readRegularFile(file));
}

// Read, parse and add to an empty list, the duplicate rule included.
void BM_ImportInto(benchmark::State &state, Fixture &(*fixture)()) {
    const QString file = fixture().file;
    qsizetype added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir data;
        // Every iteration needs an empty list: with a kept one, the second would meet only
        // duplicates, which is what BM_ImportAgain measures.
        auto list = std::make_unique<ArrayHandler>(DataHandler(data.path()));
        state.ResumeTiming();
        QString error;
        const std::optional<QList<Bookmark>> read = BookmarkImport::readFile(file, &error);
        added = BookmarkImport::addTo(*list, *read).added;
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped, and while its directory still exists.
        list.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = double(added);
}

// The second import of the same file: all 10k are duplicates of 10k held.
void BM_ImportAgain(benchmark::State &state) {
    const QString file = htmlFixture().file;
    QTemporaryDir data;
    ArrayHandler list{DataHandler(data.path())};
    QString error;
    // The untimed first import fills the list. Later ones add nothing, so it needs no reset
    // between iterations.
    BookmarkImport::addTo(list, *BookmarkImport::readFile(file, &error));
    qsizetype skipped = 0;
    for (auto _ : state) {
        const std::optional<QList<Bookmark>> read = BookmarkImport::readFile(file, &error);
        skipped = BookmarkImport::addTo(list, *read).skipped;
    }
    state.counters["skipped"] = double(skipped);
}

// Measures getUpdate() and the making of the HTML together; no file is written in the loop.
void BM_ExportHtml(benchmark::State &state) {
    QTemporaryDir data;
    ArrayHandler list{DataHandler(data.path())};
    QString error;
    BookmarkImport::addTo(list, *BookmarkImport::readFile(htmlFixture().file, &error));
    for (auto _ : state)
        benchmark::DoNotOptimize(BookmarkExport::toHtml(list.getUpdate()));
}

} // namespace

// The fixture function is passed uncalled, so registering at start-up creates no files.
BENCHMARK_CAPTURE(BM_ReadFileAlone, html_10k, htmlFixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportInto, html_10k, htmlFixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFileAlone, json_10k, jsonFixture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportInto, json_10k, jsonFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);
