/*
 * Runs the tool's commands as separate processes next to reference programs and turns the samples
 * into figures and notes. prepare() has to succeed first: it sees to the registers and measures
 * the stored photos. run() then appends wall times, peak memory and output sizes to samples_, a
 * map of lists under string keys such as "csv_tool_ns". The figure methods and notes() work from
 * those lists and so need a completed run(). A step that fails tells say_ why and returns false,
 * which stops the chain of calls above it.
 */
#include "BatchBench.h"

#include "BenchSheets.h"
#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <memory>
#include <set>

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
    // The register indexes the ID number and the admission number.
    QStringLiteral("CREATE INDEX records_f2 ON records (f2);"),
    QStringLiteral("CREATE INDEX records_f3 ON records (f3);"),
};

// These counts go into register file names and sample keys as well as command lines.
// ticketFigures() and notes() spell keys such as "memory_10000_kb" out, so a changed count has to
// be changed there too.
constexpr long long kTicketsTimed = 1000;
constexpr long long kTicketsSmall = 100;
constexpr long long kTicketsLarge = 10000;

// 1000 gives "tickets-1000.edb". prepare() creates the registers under these names and the runs
// look them up again, so both have to go through here.
QString registerName(long long candidates)
{
    return QStringLiteral("tickets-%1.edb").arg(candidates);
}

// The 1,000-candidate register with every candidate's photo, made once by the
// tool's `photos` from the photos folder bench_prepare writes.
const QString kPhotoFolder = QStringLiteral("photos-1000");
// Kept apart from tickets-1000.edb, which has to stay without photos: the plain ticket rounds read
// it, and the photo import starts from a copy of it.
const QString kPhotoRegister = QStringLiteral("tickets-photos-1000.edb");

// Lets unique_ptr close the handle on every return path. It is not called for a null pointer.
struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
// A statement has to be finalized before its database is closed, because sqlite3_close refuses
// while one is still open. Owners of this type must therefore be declared after the database's
// owner.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The bytes of all the photos stored in a register; negative when unreadable.
double storedPhotoBytes(const QString& registerPath)
{
    sqlite3* opened = nullptr;
    // Read-only also means that a missing file is an error here, where a default open would create
    // an empty database.
    const int status = sqlite3_open_v2(QFile::encodeName(registerPath).constData(), &opened,
                                       SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed.
    // That is why ownership is taken before status is looked at.
    std::unique_ptr<sqlite3, CloseDatabase> database(opened);
    sqlite3_stmt* prepared = nullptr;
    // total() gives 0.0 for a table without rows, where sum() would give NULL. So 0 means that no
    // photos are stored, and -1 that the file, the table or the query failed.
    if (status != SQLITE_OK ||
        sqlite3_prepare_v2(opened, "SELECT total(length(jpeg)) FROM photos", -1, &prepared, nullptr) != SQLITE_OK)
        return -1;
    // Declared after database, so it is destroyed first and the close finds no open statement.
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> sum(prepared);
    return sqlite3_step(prepared) == SQLITE_ROW ? sqlite3_column_double(prepared, 0) : -1;
}

}  // namespace

// Does no work that can fail: missing programs are only noticed in prepare(). parts_ is the number
// of processors up to 4, so 2 cores give 2 parts and 16 cores give 4.
BatchBench::BatchBench(QString binDir, QString dataDir, QString logDir, int rounds, int photoRounds,
                       Say say)
    : binDir_(std::move(binDir)), dataDir_(std::move(dataDir)), logDir_(std::move(logDir)),
      rounds_(rounds), photoRounds_(photoRounds), parts_(std::min(4, QThread::idealThreadCount())), say_(std::move(say))
{
    // The tool is expected one folder above the benchmark programs. The path is made absolute
    // because children are started in other folders. findExecutable searches PATH and returns an
    // empty string when it finds nothing, which prepare() tests.
    tool_ = QDir(binDir_).absoluteFilePath(QStringLiteral("../admission-register"));
    sqlite3_ = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    pdfimages_ = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
}

// Children run in temporary folders, so paths handed to them have to be absolute; a relative name
// would be looked up there.
QString BatchBench::data(const QString& name) const { return QDir(dataDir_).absoluteFilePath(name); }

// One counter serves all names, so a step repeated in a later round gets a new file and does not
// overwrite the earlier log. The first call from prepare() on a new object gives prepare-1.log,
// and an import after it import-2.log.
QString BatchBench::log(const QString& name)
{
    return QDir(logDir_).absoluteFilePath(QStringLiteral("%1-%2.log").arg(name).arg(++logNumber_));
}

// Always returns false, so that callers can write `return failed(...)` or `ok || failed(...)`.
// Only the last 4000 bytes of the log are shown, since the reason for a failure tends to stand at
// the end. A log that cannot be opened, as when a copy failed before any child started, leaves
// that part blank.
bool BatchBench::failed(const QString& what, const QString& logPath)
{
    QFile file(logPath);
    say_(QStringLiteral("\n%1 failed:\n%2\n")
             .arg(what, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000))
                                                       : QString()));
    return false;
}

QString BatchBench::importedRegister() const { return data(QStringLiteral("imported-1m.edb")); }
QString BatchBench::doorRegister() const { return data(QStringLiteral("imported-1m-photos-1000.edb")); }

// An existing file is taken as it is, without a look inside. To have a register imported again, it
// must be deleted first.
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

// `photos` of the photos folder into a copy of `from`, published as `to`.
// `photos` replaces the register whole and keeps the old one beside it as a
// backup: both stay in a folder of their own until it is whole.
bool BatchBench::storePhotos(const QString& from, const QString& to)
{
    // The folder lies inside dataDir_, next to the final path, so the rename at the end stays
    // within one directory tree. The folder and what is left in it, such as the backup, go when
    // this object is destroyed.
    QTemporaryDir folder(QDir(dataDir_).absoluteFilePath(QStringLiteral("photos-XXXXXX")));
    const QString work = QDir(folder.path()).absoluteFilePath(QStringLiteral("register.edb"));
    const QString logPath = log(QStringLiteral("photos"));
    if (!QFile::copy(from, work))
        return failed(QStringLiteral("copying the register for the photos"), logPath);
    const auto done = childprocess::run(tool_, {QStringLiteral("photos"), work, data(kPhotoFolder)},
                                        folder.path(), logPath, false);
    // The rename comes last, so `to` appears only after the command has succeeded, and a failed
    // attempt is made again next time. QFile::rename does not overwrite, which is why callers
    // first check that `to` is absent.
    if (!done.ok || !QFile::rename(work, to))
        return failed(QStringLiteral("storing the photos"), logPath);
    return true;
}

// Needs the 1,000-candidate register and the million-row one to exist already, since both are
// copied from. It also sets storedPhotoBytes_, which runPhotos() and notes() use later.
bool BatchBench::ensurePhotoRegister()
{
    const QString path = data(kPhotoRegister);
    if (!QFileInfo::exists(path) && !storePhotos(data(registerName(kTicketsTimed)), path))
        return false;
    // The million-row sheet's first 1,000 rows are the 1,000-row sheet's,
    // whose candidates the photos are named after.
    if (!QFileInfo::exists(doorRegister()) && !storePhotos(importedRegister(), doorRegister()))
        return false;
    storedPhotoBytes_ = storedPhotoBytes(path);
    // Catches both -1 (unreadable) and 0 (no photos). Since existing files are reused, only this
    // test notices one that is of no use.
    if (storedPhotoBytes_ <= 0 || storedPhotoBytes(doorRegister()) <= 0) {
        say_(QStringLiteral("\n%1 or %2 holds no photos; delete it to make it again\n").arg(path, doorRegister()));
        return false;
    }
    return true;
}

// Looks for the programs first, so that a missing one is reported before the slow work of writing
// sheets and importing them.
bool BatchBench::prepare()
{
    if (sqlite3_.isEmpty()) {
        say_(QStringLiteral("\nsqlite3 (the shell) is not installed; it is the import's floor\n"));
        return false;
    }
    if (pdfimages_.isEmpty()) {
        say_(QStringLiteral("\npdfimages (poppler-utils) is not installed; it lists the photos in the PDF\n"));
        return false;
    }
    if (!QFileInfo(tool_).isExecutable()) {
        say_(QStringLiteral("\n%1 is not built\n").arg(tool_));
        return false;
    }
    const QString logPath = log(QStringLiteral("prepare"));
    // Unlike the other runs, this one leaves readOutput at its default, so the child's key=value
    // lines arrive in prepared.values.
    const auto prepared = childprocess::run(binDir_ + QStringLiteral("/bench_prepare"), {dataDir_},
                                            dataDir_, logPath);
    if (!prepared.ok)
        return failed(QStringLiteral("bench_prepare"), logPath);
    // built_ms may be absent or 0, and then nothing is said. 12345 is shown as 12.3 s.
    if (prepared.values.count("built_ms") && prepared.values.at("built_ms") > 0)
        say_(QStringLiteral("sheets written in %1 s; ")
                 .arg(double(prepared.values.at("built_ms")) / 1000.0, 0, 'f', 1));
    // The order matters at the end: ensurePhotoRegister() copies registers that the calls before
    // it have made. && stops at the first failure.
    return ensureRegister(QStringLiteral("candidates-1m.csv"), importedRegister()) &&
           ensureRegister(QStringLiteral("candidates-100.csv"), data(registerName(kTicketsSmall))) &&
           ensureRegister(QStringLiteral("candidates-1000.csv"), data(registerName(kTicketsTimed))) &&
           ensureRegister(QStringLiteral("candidates-10000.csv"), data(registerName(kTicketsLarge))) &&
           ensurePhotoRegister();
}

// Tool and floor, each a whole process in a fresh folder, one right after
// the other; what each wrote under `*Output` is weighed.
bool BatchBench::runPair(const char* key, const Job& tool, const Job& floor, bool toolFirst,
                         const QString& toolOutput, const QString& floorOutput, const Inspect& inspect)
{
    // key becomes the start of the sample names: "one" gives one_tool_ns, one_tool_kb and
    // one_tool_bytes, and the same with floor. The figure methods spell these names out, so both
    // sides have to agree.
    const std::string name(key);
    // Runs one side and appends one sample to each of its lists. Both sides do this once per
    // successful pair, so equal positions in the tool and floor lists come from the same round.
    auto runOne = [&](const Job& job, const std::string& side, const QString& output) {
        QTemporaryDir folder(QDir(dataDir_).absoluteFilePath(QStringLiteral("run-XXXXXX")));
        const QString logPath = log(QString::fromStdString(name + "-" + side));
        // The copy is made before the child starts and so stays out of its time. It keeps its file
        // name, by which the job's arguments can refer to it.
        if (!job.copyIn.isEmpty() &&
            !QFile::copy(job.copyIn, QDir(folder.path()).absoluteFilePath(QFileInfo(job.copyIn).fileName())))
            return failed(QString::fromStdString(name + " (" + side + "): cannot copy its input"), logPath);
        const auto done = childprocess::run(job.program, job.arguments, folder.path(), logPath, false);
        if (!done.ok)
            return failed(QString::fromStdString(name + " (" + side + ")"), logPath);
        of(name + "_" + side + "_ns").push_back(double(done.wallNs()));
        of(name + "_" + side + "_kb").push_back(double(done.peakKb));
        if (!output.isEmpty()) {
            // output is relative to the run's folder. QFileInfo gives size 0 for a missing file,
            // so one test covers both a missing and an empty output.
            const qint64 bytes = QFileInfo(QDir(folder.path()).absoluteFilePath(output)).size();
            if (bytes <= 0)
                return failed(QString::fromStdString(name + " (" + side + ") wrote nothing: "), logPath);
            of(name + "_" + side + "_bytes").push_back(double(bytes));
            // The inspection has to happen here, while the folder still exists, as it is removed
            // when the lambda returns. The child has already ended, so this adds nothing to its
            // time.
            if (inspect && side == "tool" && !inspect(QDir(folder.path()).absoluteFilePath(output)))
                return false;
        }
        return true;
    };
    // && skips the second process when the first fails, in either order.
    return toolFirst ? runOne(tool, "tool", toolOutput) && runOne(floor, "floor", floorOutput)
                     : runOne(floor, "floor", floorOutput) && runOne(tool, "tool", toolOutput);
}

// One part alone, then all the parts at once, each process in its own folder.
bool BatchBench::runParts()
{
    const QString registerPath = data(registerName(kTicketsTimed));
    // Parts are counted from 1: with four parts the arguments run from 1/4 to 4/4.
    auto partJob = [&](int part) {
        return QStringList{QStringLiteral("tickets"), registerPath, QStringLiteral("-o"),
                           QStringLiteral("part.pdf"), QStringLiteral("--part"),
                           QStringLiteral("%1/%2").arg(part).arg(parts_)};
    };
    // Declared before `running`, so that on an early return the Child objects are destroyed while
    // their folders still exist.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (int part = 0; part < parts_; ++part)
        folders.push_back(std::make_unique<QTemporaryDir>(
            QDir(dataDir_).absoluteFilePath(QStringLiteral("part-XXXXXX"))));
    const QString oneLog = log(QStringLiteral("part"));
    // The baseline is part 1 of parts_, not the whole job. It is the same amount of work that one
    // process does in the parallel run, so the comparison shows what running side by side costs.
    const auto one = childprocess::run(tool_, partJob(1), folders[0]->path(), oneLog, false);
    if (!one.ok)
        return failed(QStringLiteral("one part"), oneLog);
    // Folder 0 is used again for part 1 below, which should start without an old part.pdf, as the
    // other parts do.
    QFile::remove(QDir(folders[0]->path()).absoluteFilePath(QStringLiteral("part.pdf")));

    std::vector<std::unique_ptr<childprocess::Child>> running;
    std::vector<QString> logs;
    // All children are started before any is waited for; calling finish() inside this loop would
    // run them one after another.
    for (int part = 1; part <= parts_; ++part) {
        logs.push_back(log(QStringLiteral("parts")));
        running.push_back(std::make_unique<childprocess::Child>(
            tool_, partJob(part), folders[static_cast<size_t>(part - 1)]->path(), logs.back(), false));
    }
    // The parallel time runs from the earliest start to the latest end. Starts at 10 and 12 with
    // ends at 50 and 70 give 60, which is neither the sum nor the longest single run.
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

// Each size gets a process of its own, because peak memory is a high-water mark that never falls
// within a process. Each size is run once, so these lists hold one sample per run().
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
    // The inputs below are fixed for all rounds, so that the samples of one list measure the same
    // work.
    const QString bareXlsx = binDir_ + QStringLiteral("/bench_bare_xlsx");
    const QString barePdf = binDir_ + QStringLiteral("/bench_bare_pdf");
    const QString pages = data(QStringLiteral("ticket-pages-1000.txt"));
    const QString csv = data(QStringLiteral("candidates-1m.csv"));
    const QString xlsx = data(QStringLiteral("candidates-100k.xlsx"));
    const QString tickets = data(registerName(kTicketsTimed));
    // Rows count from 1 and field 1 is the ID number. This picks the first candidate, whose single
    // ticket is set against a floor of one page.
    const QString firstId = benchsheets::row(1)[1];
    QStringList sqliteArguments = kSqliteImport;
    // Index 4 is the .import line, the only one with a %1. Inserting an entry before it in
    // kSqliteImport means changing this index.
    sqliteArguments[4] = sqliteArguments[4].arg(csv);

    for (int round = 0; round < rounds_; ++round) {
        say_(QStringLiteral(" %1").arg(round + 1));
        // The side that goes first alternates from round to round, so that neither always profits
        // from what the other left in the caches. xlsx and thousand take the opposite order: in
        // round 0 the tool leads in csv and one, and the floor in the other two.
        const bool toolFirst = round % 2 == 0;
        // The output name is relative on purpose: it lands in the run's temporary folder and is
        // removed with it.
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
    // Photos come last because runPhotos() uses the PDF sizes that the ticket rounds have
    // recorded.
    return runMemory() && runPhotos();
}

// pdfimages -list: two header lines, then one line per image drawn on a page:
//   page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
bool BatchBench::listImages(const QString& pdfPath)
{
    // Its stdout goes to the log, which is then read.
    const QString logPath = log(QStringLiteral("pdfimages"));
    // This child runs in logDir_, not in the folder of the PDF, so pdfPath has to be absolute.
    // runPair() passes it that way.
    const auto done = childprocess::run(pdfimages_, {QStringLiteral("-list"), pdfPath}, logDir_, logPath, false);
    QFile list(logPath);
    if (!done.ok || !list.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("pdfimages -list"), logPath);
    // A set, because an image drawn on several pages is listed once for each: one object drawn
    // three times counts as three images and one object.
    std::set<QByteArray> objects;
    listedImages_ = listedJpegs_ = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Drops the header, whose third word is "type", the dashed line, which is a single field,
        // and other kinds of rows such as masks. The size test also makes indexes 8 and 10 valid.
        if (fields.size() < 12 || fields[2] != "image")
            continue;
        ++listedImages_;
        // Counting from 0, field 8 is the encoding and field 10 the object number.
        listedJpegs_ += fields[8] == "jpeg" ? 1 : 0;
        objects.insert(fields[10]);
    }
    listedObjects_ = static_cast<long long>(objects.size());
    return true;
}

// Each round: the photos stored into a copy of the 1,000-candidate register
// against the bare decode and encode, then 1,000 tickets with photos against
// the bare PDF with the same photos; the first round's PDF is listed.
bool BatchBench::runPhotos()
{
    say_(QStringLiteral(" photos:"));
    const QString photos = data(kPhotoFolder);
    const QString copied = data(registerName(kTicketsTimed));
    const QString withPhotos = data(kPhotoRegister);
    const QString pages = data(QStringLiteral("ticket-pages-1000.txt"));
    for (int round = 0; round < photoRounds_; ++round) {
        say_(QStringLiteral(" %1").arg(round + 1));
        const bool toolFirst = round % 2 == 0;
        // The command changes its register, so each round works on a fresh copy through copyIn and
        // names it by its bare file name. No output is given, so only time and memory are
        // recorded.
        if (!runPair("photos",
                     {tool_, {QStringLiteral("photos"), QFileInfo(copied).fileName(), photos}, copied},
                     {binDir_ + QStringLiteral("/bench_bare_photos"), {photos}}, toolFirst) ||
            !runPair("photo_tickets",
                     {tool_, {QStringLiteral("tickets"), withPhotos, QStringLiteral("--photos"),
                              QStringLiteral("-o"), QStringLiteral("all.pdf")}},
                     {binDir_ + QStringLiteral("/bench_bare_pdf"),
                      {pages, QString::number(kTicketsTimed), QStringLiteral("all.pdf"), withPhotos}},
                     !toolFirst, QStringLiteral("all.pdf"), QStringLiteral("all.pdf"),
                     round == 0 ? Inspect([this](const QString& pdf) { return listImages(pdf); }) : Inspect()))
            return false;
        // The size figure's floor: the same PDF without photos, as measured
        // in the ticket rounds, plus the stored photos' bytes.
        const std::vector<double>& without = of("thousand_tool_bytes");
        // The photo rounds may outnumber the ticket rounds, so the index wraps: with 2 ticket
        // sizes, round 2 takes entry 0 again. The list must not be empty. `without` stays valid
        // while of() adds a key, since std::map does not move its elements.
        of("photo_size_floor_bytes")
            .push_back(without[static_cast<size_t>(round) % without.size()] + storedPhotoBytes_);
    }
    return true;
}

// To be called after run(): of() creates an empty list for a key that was never recorded, so a
// misspelt key gives no error. The memory limit is written in KiB like the samples, 64 * 1024 =
// 65536 KiB being 64 MiB.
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
    // In the last two entries both lists come from the tool itself: 10,000 pages against 100, and
    // all parts against one. Their names have no tool or floor in them.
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

// The size entry compares with photo_size_floor_bytes, which runPhotos() calculates. The size of
// the bare PDF with photos appears only in notes().
std::vector<Figure> BatchBench::photoFigures()
{
    return {
        figuretable::paired(QStringLiteral("photos: import of 1,000 photos"), of("photos_tool_ns"),
                            of("photos_floor_ns"), Unit::Seconds, 1.5),
        figuretable::paired(QStringLiteral("tickets --photos -o, 1,000 tickets"), of("photo_tickets_tool_ns"),
                            of("photo_tickets_floor_ns"), Unit::Seconds, 1.2),
        figuretable::paired(QStringLiteral("tickets --photos -o, 1,000 tickets: PDF size / without photos + "
                                           "stored photos"),
                            of("photo_tickets_tool_bytes"), of("photo_size_floor_bytes"),
                            Unit::KibibytesFromBytes, 1.2),
    };
}

QString BatchBench::notes()
{
    // Each arg() call fills the lowest-numbered places still open, whatever their position in the
    // text. In the second string the last call fills %8 with the size and %9 with the verdict,
    // though %9 stands first. The order of the calls has to follow the numbers.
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
        .arg(QThread::idealThreadCount()) +
           QStringLiteral(
               "Photo figures: %1 rounds; 1,000 photos of 900 x 1200 (one in seven sideways with an "
               "EXIF orientation, one in ten PNG), %2 in all, stored as %3; the PDF of 1,000 tickets "
               "with photos holds %4 images (pdfimages -list), %5 of them JPEG (DCT), in %6 distinct "
               "objects, for %7 candidates (%9); the bare PDF with the same photos is %8.\n")
               .arg(photoRounds_)
               .arg(figuretable::amount(double(photoFolderBytes()), Unit::KibibytesFromBytes),
                    figuretable::amount(storedPhotoBytes_, Unit::KibibytesFromBytes))
               .arg(listedImages_)
               .arg(listedJpegs_)
               .arg(listedObjects_)
               .arg(kTicketsTimed)
               .arg(figuretable::amount(figuretable::median(of("photo_tickets_floor_bytes")),
                                        Unit::KibibytesFromBytes),
                    listedImages_ == kTicketsTimed && listedJpegs_ == kTicketsTimed &&
                            listedObjects_ == kTicketsTimed
                        ? QStringLiteral("one JPEG object each, as it should be")
                        : QStringLiteral("NOT one JPEG object per candidate"));
}

// Counts the files directly in the folder, not those in subfolders. A missing folder gives 0.
qint64 BatchBench::photoFolderBytes() const
{
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(data(kPhotoFolder)).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}
