// Makes the sheets and photos the import and batch benchmarks read, once, into a folder
// (kept there and reused), and writes the pages file of the batch floor,
// which carries today's date, every time.
//   bench_prepare FOLDER     reports built_ms (0 when everything was there)
#include "BenchPhotos.h"
#include "BenchSheets.h"
#include "BenchSupport.h"
#include "TicketPages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_prepare FOLDER\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    const long long start = benchsupport::nowNs();
    struct Sheet {
        const char* name;
        long long rows;
    };
    constexpr Sheet kSheets[] = {
        {"candidates-1m.csv", benchsheets::kMillion},
        {"candidates-100k.xlsx", benchsheets::kXlsxRows},
        {"candidates-100.csv", 100},
        {"candidates-1000.csv", 1000},
        {"candidates-10000.csv", 10000},
    };
    bool built = false;
    for (const Sheet& sheet : kSheets) {
        const QString path = folder.absoluteFilePath(QString::fromLatin1(sheet.name));
        const bool xlsx = path.endsWith(u".xlsx");
        built = built || !QFileInfo::exists(path);
        if (!(xlsx ? benchsheets::ensureXlsx(path, sheet.rows) : benchsheets::ensureCsv(path, sheet.rows))) {
            std::fprintf(stderr, "bench_prepare: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString photos = folder.absoluteFilePath(QStringLiteral("photos-1000"));
    built = built || !QFileInfo::exists(photos);
    if (!benchphotos::ensurePhotos(photos, 1000)) {
        std::fprintf(stderr, "bench_prepare: cannot write the photos\n");
        return 1;
    }
    const long long sheetsMs = (benchsupport::nowNs() - start) / 1'000'000;
    if (!writeTicketPages(folder.absoluteFilePath(QStringLiteral("ticket-pages-1000.txt")), 1000)) {
        std::fprintf(stderr, "bench_prepare: cannot write the pages file\n");
        return 1;
    }
    benchsupport::report("built_ms", built ? sheetsMs : 0);
    return 0;
}
