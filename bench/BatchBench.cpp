#include "BatchBench.h"

#include "BenchSheets.h"
#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

using figuretable::Figure;
using figuretable::Unit;

// The floor of the CSV import. The rowid is the record number: a column
// declared INTEGER PRIMARY KEY (as the register's recno) is only its alias,
// not stored, so the table's b-tree is the register's. Declared here, .import
// would take the file's first column for it.
const QStringList kSqliteImport = {
    QStringLiteral("-batch"),
    QStringLiteral("floor.db"),
    QStringLiteral("CREATE TABLE records (f1 BLOB, f2 BLOB, f3 BLOB, f4 BLOB, f5 BLOB);"),
    QStringLiteral(".mode csv"),
    QStringLiteral(".import --skip 1 %1 records"),
    QStringLiteral("CREATE INDEX records_f2 ON records (f2);"),
};

constexpr long long kTicketsTimed = 1000;
constexpr long long kTicketsSmall = 100;
constexpr long long kTicketsLarge = 10000;

QString registerName(long long candidates)
{
    return QStringLiteral("tickets-%1.edb").arg(candidates);
}

}  // namespace

BatchBench::BatchBench(QString binDir, QString dataDir, QString logDir, int rounds, Say say)
    : binDir_(std::move(binDir)), dataDir_(std::move(dataDir)), logDir_(std::move(logDir)),
      rounds_(rounds), parts_(std::min(4, QThread::idealThreadCount())), say_(std::move(say))
{
    tool_ = QDir(binDir_).absoluteFilePath(QStringLiteral("../admission-register"));
    sqlite3_ = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

QString BatchBench::data(const QString& name) const { return QDir(dataDir_).absoluteFilePath(name); }

QString BatchBench::log(const QString& name)
{
    return QDir(logDir_).absoluteFilePath(QStringLiteral("%1-%2.log").arg(name).arg(++logNumber_));
}

bool BatchBench::failed(const QString& what, const QString& logPath)
{
    QFile file(logPath);
    say_(QStringLiteral("\n%1 failed:\n%2\n")
             .arg(what, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000))
                                                       : QString()));
    return false;
}

QString BatchBench::importedRegister() const { return data(QStringLiteral("imported-1m.edb")); }

bool BatchBench::ensureRegister(const QString& sheet, const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    const QString logPath = log(QStringLiteral("import"));
    const auto done = childprocess::run(tool_, {QStringLiteral("import"), data(sheet),
                                                QStringLiteral("-o"), path},
                                        dataDir_, logPath, false);
    return done.ok || failed(QStringLiteral("importing %1").arg(sheet), logPath);
}

bool BatchBench::prepare()
{
    if (sqlite3_.isEmpty()) {
        say_(QStringLiteral("\nsqlite3 (the shell) is not installed; it is the import's floor\n"));
        return false;
    }
    if (!QFileInfo(tool_).isExecutable()) {
        say_(QStringLiteral("\n%1 is not built\n").arg(tool_));
        return false;
    }
    const QString logPath = log(QStringLiteral("prepare"));
    const auto prepared = childprocess::run(binDir_ + QStringLiteral("/bench_prepare"), {dataDir_},
                                            dataDir_, logPath);
    if (!prepared.ok)
        return failed(QStringLiteral("bench_prepare"), logPath);
    if (prepared.values.count("built_ms") && prepared.values.at("built_ms") > 0)
        say_(QStringLiteral("sheets written in %1 s; ")
                 .arg(double(prepared.values.at("built_ms")) / 1000.0, 0, 'f', 1));
    return ensureRegister(QStringLiteral("candidates-1m.csv"), importedRegister()) &&
           ensureRegister(QStringLiteral("candidates-100.csv"), data(registerName(kTicketsSmall))) &&
           ensureRegister(QStringLiteral("candidates-1000.csv"), data(registerName(kTicketsTimed))) &&
           ensureRegister(QStringLiteral("candidates-10000.csv"), data(registerName(kTicketsLarge)));
}

// Tool and floor, each a whole process in a fresh folder, one right after
// the other; what each wrote under `*Output` is weighed.
bool BatchBench::runPair(const char* key, const Job& tool, const Job& floor, bool toolFirst,
                         const QString& toolOutput, const QString& floorOutput)
{
    const std::string name(key);
    auto runOne = [&](const Job& job, const std::string& side, const QString& output) {
        QTemporaryDir folder(QDir(dataDir_).absoluteFilePath(QStringLiteral("run-XXXXXX")));
        const QString logPath = log(QString::fromStdString(name + "-" + side));
        const auto done = childprocess::run(job.program, job.arguments, folder.path(), logPath, false);
        if (!done.ok)
            return failed(QString::fromStdString(name + " (" + side + ")"), logPath);
        of(name + "_" + side + "_ns").push_back(double(done.wallNs()));
        of(name + "_" + side + "_kb").push_back(double(done.peakKb));
        if (!output.isEmpty()) {
            const qint64 bytes = QFileInfo(QDir(folder.path()).absoluteFilePath(output)).size();
            if (bytes <= 0)
                return failed(QString::fromStdString(name + " (" + side + ") wrote nothing: "), logPath);
            of(name + "_" + side + "_bytes").push_back(double(bytes));
        }
        return true;
    };
    return toolFirst ? runOne(tool, "tool", toolOutput) && runOne(floor, "floor", floorOutput)
                     : runOne(floor, "floor", floorOutput) && runOne(tool, "tool", toolOutput);
}

// One part alone, then all the parts at once, each process in its own folder.
bool BatchBench::runParts()
{
    const QString registerPath = data(registerName(kTicketsTimed));
    auto partJob = [&](int part) {
        return QStringList{QStringLiteral("tickets"), registerPath, QStringLiteral("-o"),
                           QStringLiteral("part.pdf"), QStringLiteral("--part"),
                           QStringLiteral("%1/%2").arg(part).arg(parts_)};
    };
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (int part = 0; part < parts_; ++part)
        folders.push_back(std::make_unique<QTemporaryDir>(
            QDir(dataDir_).absoluteFilePath(QStringLiteral("part-XXXXXX"))));
    const QString oneLog = log(QStringLiteral("part"));
    const auto one = childprocess::run(tool_, partJob(1), folders[0]->path(), oneLog, false);
    if (!one.ok)
        return failed(QStringLiteral("one part"), oneLog);
    QFile::remove(QDir(folders[0]->path()).absoluteFilePath(QStringLiteral("part.pdf")));

    std::vector<std::unique_ptr<childprocess::Child>> running;
    std::vector<QString> logs;
    for (int part = 1; part <= parts_; ++part) {
        logs.push_back(log(QStringLiteral("parts")));
        running.push_back(std::make_unique<childprocess::Child>(
            tool_, partJob(part), folders[static_cast<size_t>(part - 1)]->path(), logs.back(), false));
    }
    long long first = 0, last = 0;
    for (size_t i = 0; i < running.size(); ++i) {
        const auto done = running[i]->finish();
        if (!done.ok)
            return failed(QStringLiteral("part %1 of %2").arg(i + 1).arg(parts_), logs[i]);
        first = i == 0 ? done.startNs : std::min(first, done.startNs);
        last = std::max(last, done.endNs);
    }
    of("part_one_ns").push_back(double(one.wallNs()));
    of("part_all_ns").push_back(double(last - first));
    return true;
}

bool BatchBench::runMemory()
{
    for (const long long candidates : {kTicketsSmall, kTicketsLarge}) {
        QTemporaryDir folder(QDir(dataDir_).absoluteFilePath(QStringLiteral("run-XXXXXX")));
        const QString logPath = log(QStringLiteral("tickets-%1").arg(candidates));
        const auto done = childprocess::run(
            tool_, {QStringLiteral("tickets"), data(registerName(candidates)), QStringLiteral("-o"),
                    QStringLiteral("all.pdf")},
            folder.path(), logPath, false);
        if (!done.ok)
            return failed(QStringLiteral("%1 tickets").arg(candidates), logPath);
        of("memory_" + std::to_string(candidates) + "_kb").push_back(double(done.peakKb));
        of("memory_" + std::to_string(candidates) + "_ns").push_back(double(done.wallNs()));
    }
    return true;
}

bool BatchBench::run()
{
    const QString bareXlsx = binDir_ + QStringLiteral("/bench_bare_xlsx");
    const QString barePdf = binDir_ + QStringLiteral("/bench_bare_pdf");
    const QString pages = data(QStringLiteral("ticket-pages-1000.txt"));
    const QString csv = data(QStringLiteral("candidates-1m.csv"));
    const QString xlsx = data(QStringLiteral("candidates-100k.xlsx"));
    const QString tickets = data(registerName(kTicketsTimed));
    const QString firstId = benchsheets::row(1)[1];
    QStringList sqliteArguments = kSqliteImport;
    sqliteArguments[4] = sqliteArguments[4].arg(csv);

    for (int round = 0; round < rounds_; ++round) {
        say_(QStringLiteral(" %1").arg(round + 1));
        const bool toolFirst = round % 2 == 0;
        const QStringList importTo = {QStringLiteral("-o"), QStringLiteral("imported.edb")};
        if (!runPair("csv", {tool_, QStringList{QStringLiteral("import"), csv} + importTo},
                     {sqlite3_, sqliteArguments}, toolFirst) ||
            !runPair("xlsx", {tool_, QStringList{QStringLiteral("import"), xlsx} + importTo},
                     {bareXlsx, {xlsx}}, !toolFirst) ||
            !runPair("one",
                     {tool_, {QStringLiteral("tickets"), tickets, QStringLiteral("-o"),
                              QStringLiteral("one.pdf"), firstId}},
                     {barePdf, {pages, QStringLiteral("1"), QStringLiteral("one.pdf")}}, toolFirst,
                     QStringLiteral("one.pdf"), QStringLiteral("one.pdf")) ||
            !runPair("thousand",
                     {tool_, {QStringLiteral("tickets"), tickets, QStringLiteral("-o"),
                              QStringLiteral("all.pdf")}},
                     {barePdf, {pages, QString::number(kTicketsTimed), QStringLiteral("all.pdf")}},
                     !toolFirst, QStringLiteral("all.pdf"), QStringLiteral("all.pdf")) ||
            !runParts())
            return false;
    }
    say_(QStringLiteral(" memory"));
    return runMemory();
}

std::vector<Figure> BatchBench::importFigures()
{
    return {
        figuretable::paired(QStringLiteral("import, 1,000,000 CSV rows"), of("csv_tool_ns"),
                            of("csv_floor_ns"), Unit::Seconds, 1.5),
        {QStringLiteral("import, 1,000,000 CSV rows: peak memory (VmHWM)"),
         figuretable::median(of("csv_tool_kb")), 0, 0, Unit::MebibytesFromKib, 64 * 1024, true},
        figuretable::paired(QStringLiteral("import, 100,000-row XLSX"), of("xlsx_tool_ns"),
                            of("xlsx_floor_ns"), Unit::Seconds, 1.5),
    };
}

std::vector<Figure> BatchBench::ticketFigures()
{
    std::vector<Figure> figures = {
        figuretable::paired(QStringLiteral("tickets -o, one ticket"), of("one_tool_ns"),
                            of("one_floor_ns"), Unit::Milliseconds, 1.2),
        figuretable::paired(QStringLiteral("tickets -o, one ticket: PDF size"), of("one_tool_bytes"),
                            of("one_floor_bytes"), Unit::KibibytesFromBytes, 1.2),
        figuretable::paired(QStringLiteral("tickets -o, 1,000 tickets"), of("thousand_tool_ns"),
                            of("thousand_floor_ns"), Unit::Seconds, 1.2),
        figuretable::paired(QStringLiteral("tickets -o, 1,000 tickets: PDF size"),
                            of("thousand_tool_bytes"), of("thousand_floor_bytes"),
                            Unit::KibibytesFromBytes, 1.2),
        figuretable::paired(QStringLiteral("tickets -o: peak memory at 10,000 pages / at 100"),
                            of("memory_10000_kb"), of("memory_100_kb"), Unit::MebibytesFromKib, 1.2),
        figuretable::paired(QStringLiteral("tickets --part: %1 parts at once / one part").arg(parts_),
                            of("part_all_ns"), of("part_one_ns"), Unit::Seconds, 1.3),
    };
    return figures;
}

QString BatchBench::notes()
{
    return QStringLiteral(
               "Command-line figures: %1 rounds of whole processes (import floor: the sqlite3 "
               "shell's .import and CREATE INDEX); XLSX floor peak %2; ticket floor peak at 1,000 "
               "pages %3 (tool %4); 10,000 tickets took %5; --part with %6 processes on %7 cores.\n")
        .arg(rounds_)
        .arg(figuretable::amount(figuretable::median(of("xlsx_floor_kb")), Unit::MebibytesFromKib),
             figuretable::amount(figuretable::median(of("thousand_floor_kb")), Unit::MebibytesFromKib),
             figuretable::amount(figuretable::median(of("thousand_tool_kb")), Unit::MebibytesFromKib),
             figuretable::amount(figuretable::median(of("memory_10000_ns")), Unit::Seconds))
        .arg(parts_)
        .arg(QThread::idealThreadCount());
}
