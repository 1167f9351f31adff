// Runs every benchmark and prints one table of ratios, each figure against a
// floor measured in the same run, since the machine is too noisy for absolute
// times to mean much.
//
//   bench_driver --store=PATH [--data=DIR] [--runs=N] [--repetitions=N] [--batch-runs=N]
//                [--photo-runs=N] [--queue=NAME] [--only=window]
//
// DIR (by default the store's folder) keeps the sheets and registers the
// command-line figures read (see BatchBench.h), made once and reused.
// NAME is a cups-pdf queue of the scheduler libcups finds (CUPS_SERVER), the
// dialog's default printer: the window prints one more ticket to it, and the
// bare print hands it its page. --only=window runs the process figures alone.
//
// Process figures (start-up, first start, printing, peak memory) come from
// fresh processes, each in a fresh temporary folder as its current directory,
// run in rounds of one run of each program, in an order that rotates. The
// machine's speed drifts by up to 2x within seconds, so a ratio is taken
// within each round, where a figure and its floor ran moments apart, and the
// table shows the median of those ratios beside the median figures.
// In-process figures come from bench_lookup, whose cases time tool and floor
// in pairs the same way (medians over interleaved repetitions).
#include "BatchBench.h"
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "FigureTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, long long>;

// What one child process left behind. The values are whole numbers, so a child has to report in a
// unit fine enough to need no fraction, as bench_store does with seconds_ms.
struct ChildRun {
    bool ok = false;
    long long startNs = 0;  // just before the child was spawned
    Values values;
};

// Flushes every time because the progress texts often end without a newline and would otherwise
// sit in the buffer while a long child runs.
void say(const QString& text) { std::fputs(text.toUtf8().constData(), stdout), std::fflush(stdout); }

// Gives an empty string when the log cannot be opened, so a failure message is still printed, just
// without its detail.
QString logText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts `program` in `folder` with its stderr in `log`, reads its "key=value"
// lines until it exits.
ChildRun runChild(const QString& program, const QStringList& arguments, const QString& folder,
                  const QString& log)
{
    const childprocess::Finished done = childprocess::run(program, arguments, folder, log);
    return {done.ok, done.startNs, done.values};
}

using figuretable::median;

// One kind of process run, and everything its runs reported.
struct Program {
    QString name;
    QString path;
    QStringList arguments;
    bool withRegister = false;
    bool printsToQueue = false;
    std::map<std::string, std::vector<double>> samples;
    QString linkedRegister = {};  // linked as 例子.edb into the run's folder
    QString copiedArrivals = {};  // copied as 例子.arrivals into the run's folder

    // Creates an empty vector for a key not seen before, so a misspelt key gives no samples and no
    // error here. This is also why the functions using it take a Program that is not const.
    std::vector<double>& of(const char* key) { return samples[key]; }
    double medianOf(const char* key) { return median(samples[key]); }
};

class Driver {
public:
    Driver(QString binDir, QString store, QString dataDir, int runs, int repetitions, int batchRuns,
           int photoRuns, QString queue, bool windowOnly)
        : binDir_(std::move(binDir)), store_(std::move(store)), runs_(runs),
          repetitions_(repetitions), queue_(std::move(queue)), windowOnly_(windowOnly),
          batch_(binDir_, std::move(dataDir), logs_.path(), batchRuns, photoRuns, say)
    {
        if (!queue_.isEmpty()) {
            tool_.arguments << QStringLiteral("--queue");
            barePrint_.arguments << QStringLiteral("--queue=") + queue_;
            tool_.printsToQueue = barePrint_.printsToQueue = true;
        }
    }

    int run();

    // Medians of one bench_lookup case. The ratio is the median of the pairs' ratios and need not
    // equal tool / floor: pairs 10/10, 30/20 and 40/10 give medians 30 and 10, but a median ratio
    // of 1.5. Public because inProcessFigure, outside the class, takes one.
    struct Paired {
        double tool = 0;  // ns
        double floor = 0;
        double ratio = 0;
    };

private:
    bool prepareInputs();
    bool runOnce(Program& program, bool keep);
    bool runInProcess();
    bool runCases(const QString& program, QStringList arguments, const std::vector<const char*>& names);
    bool runDoorStarts();
    bool waitForIdleQueue();
    void printTable();

    QString binDir_;
    QString store_;
    int runs_;
    int repetitions_;
    QString queue_;
    bool windowOnly_;
    // Holds the logs and the JSON, and is deleted with the driver, which is why a failure prints
    // the log's text and not its path.
    QTemporaryDir logs_;
    // Has to stay declared after binDir_ and logs_: members are initialised in the order of
    // declaration, and the constructor hands both to batch_.
    BatchBench batch_;
    QTemporaryDir templateFolder_;
    QString registerTemplate_;
    int runNumber_ = 0;
    std::map<std::string, Paired> inProcess_;  // case name -> medians
    // In milliseconds; -1 stands for a store run that reported no time.
    long long storeBuildMs_ = -1;
    bool storeBuilt_ = false;

    Program bare_{QStringLiteral("bare window"), {}, {}, false, false, {}};
    Program tool_{QStringLiteral("tool"), {}, {QStringLiteral("--mode=tool"), QStringLiteral("--print")}, true, false, {}};
    Program seed_{QStringLiteral("first start"), {}, {QStringLiteral("--mode=seed")}, false, false, {}};
    Program barePrint_{QStringLiteral("bare print"), {}, {}, false, false, {}};
    Program doorAgain_{QStringLiteral("door started again"), {}, {}, false, false, {}};
    Program doorFirst_{QStringLiteral("door's first start"), {}, {}, false, false, {}};
    Program doorBare_{QStringLiteral("bare card"), {}, {}, false, false, {}};
};

bool Driver::runOnce(Program& program, bool keep)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    if (program.withRegister &&
        !QFile::copy(registerTemplate_, folder.filePath(QStringLiteral(u"例子.edb"))))
        return false;
    if (!program.linkedRegister.isEmpty() &&
        !QFile::link(program.linkedRegister, folder.filePath(QStringLiteral(u"例子.edb"))))
        return false;
    if (!program.copiedArrivals.isEmpty() &&
        !QFile::copy(program.copiedArrivals, folder.filePath(QStringLiteral(u"例子.arrivals"))))
        return false;
    const QString log = logs_.filePath(QStringLiteral("run-%1.log").arg(++runNumber_));
    const ChildRun child = runChild(program.path, program.arguments, folder.path(), log);
    if (!child.ok || !child.values.count("paint_ns")) {
        say(QStringLiteral("\n%1 failed:\n%2\n").arg(program.name, logText(log)));
        return false;
    }
    // The queue prints each job (cups-pdf renders it) while the next program
    // would run: the next one starts once it is done.
    if (program.printsToQueue && !waitForIdleQueue())
        return false;
    if (keep) {
        program.of("start_ns").push_back(double(child.values.at("paint_ns") - child.startNs));
        for (const auto& [key, value] : child.values)
            program.of(key.c_str()).push_back(double(value));
    }
    return true;
}

bool Driver::waitForIdleQueue()
{
    for (int tries = 0; tries < 600; ++tries) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue_});
        if (!lpstat.waitForFinished(10000)) {
            say(QStringLiteral("\nlpstat -o %1 did not answer\n").arg(queue_));
            return false;
        }
        if (lpstat.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(50);
    }
    say(QStringLiteral("\nthe queue %1 did not finish its jobs within 30 s\n").arg(queue_));
    return false;
}

// Runs one program of Google Benchmark cases that time tool and floor in
// pairs and keeps each case's medians; false unless every case in `names`
// gave its figure.
bool Driver::runCases(const QString& program, QStringList arguments, const std::vector<const char*>& names)
{
    const QString json = logs_.filePath(program + QStringLiteral(".json"));
    const QString log = logs_.filePath(program + QStringLiteral(".log"));
    arguments << QStringLiteral("--benchmark_repetitions=%1").arg(repetitions_)
              << QStringLiteral("--benchmark_enable_random_interleaving=true")
              << QStringLiteral("--benchmark_report_aggregates_only=true")
              << QStringLiteral("--benchmark_out_format=json") << QStringLiteral("--benchmark_out=") + json;
    const ChildRun child = runChild(binDir_ + u'/' + program, arguments, logs_.path(), log);
    QFile file(json);
    if (!child.ok || !file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("\n%1 failed:\n%2\n").arg(program, logText(log)));
        return false;
    }
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll())[u"benchmarks"].toArray();
    for (const QJsonValue& entry : cases) {
        const QJsonObject result = entry.toObject();
        if (result[u"aggregate_name"].toString() != u"median")
            continue;
        // The counters are in seconds.
        const QString name = result[u"run_name"].toString().section(u'/', 0, 0);
        inProcess_[name.toStdString()] = {result[u"tool"].toDouble() * 1e9,
                                          result[u"floor"].toDouble() * 1e9,
                                          result[u"ratio"].toDouble()};
    }
    for (const char* name : names)
        if (!inProcess_.count(name)) {
            say(QStringLiteral("\n%1 gave no figure for %2:\n%3\n")
                    .arg(program, QString::fromLatin1(name), logText(log)));
            return false;
        }
    return true;
}

bool Driver::runInProcess()
{
    return runCases(QStringLiteral("bench_lookup"),
                    {QStringLiteral("--store=") + store_,
                     QStringLiteral("--imported=") + batch_.importedRegister()},
                    {"Lookup41", "Click41", "Lookup1M", "Lookup1MImported"}) &&
           runCases(QStringLiteral("bench_checkin"), {QStringLiteral("--register=") + batch_.doorRegister()},
                    {"ScanById", "ScanByAdmissionNumber"});
}

// The door's start in rounds of its own, each run in a fresh folder where
// 例子.edb is a link to the million-candidate register: started again (the
// arrivals file beside it holds what the first start read of the register),
// started for the first time on it, and the bare card opening it.
bool Driver::runDoorStarts()
{
    const QString sitting = QStringLiteral("--exam-time=2026-06-07 09:00-11:00");
    doorAgain_.arguments = doorFirst_.arguments = {QStringLiteral("--mode=door"), sitting};
    doorBare_.arguments = {QStringLiteral("--mode=bare"), sitting};
    doorAgain_.path = doorFirst_.path = doorBare_.path = binDir_ + QStringLiteral("/bench_checkin_start");
    doorAgain_.linkedRegister = doorFirst_.linkedRegister = doorBare_.linkedRegister = batch_.doorRegister();
    // The first start of all leaves the arrivals file every later start again is given.
    const QString first = templateFolder_.filePath(QStringLiteral("door"));
    QDir().mkpath(first);
    const QString log = logs_.filePath(QStringLiteral("door-template.log"));
    if (!QFile::link(batch_.doorRegister(), first + QStringLiteral(u"/例子.edb")) ||
        !runChild(doorFirst_.path, doorFirst_.arguments, first, log).ok) {
        say(QStringLiteral("\nthe door's first start failed:\n%1\n").arg(logText(log)));
        return false;
    }
    doorAgain_.copiedArrivals = first + QStringLiteral(u"/例子.arrivals");
    Program* order[] = {&doorBare_, &doorAgain_, &doorFirst_};
    for (Program* program : order)
        if (!runOnce(*program, false))
            return false;
    for (int round = 0; round < runs_; ++round) {
        say(QStringLiteral(" %1").arg(round + 1));
        for (size_t i = 0; i < std::size(order); ++i)
            if (!runOnce(*order[(i + static_cast<size_t>(round)) % std::size(order)], true))
                return false;
    }
    return true;
}

bool Driver::prepareInputs()
{
    say(QStringLiteral("million-record store: "));
    const ChildRun store = runChild(binDir_ + QStringLiteral("/bench_store"), {store_},
                                    logs_.path(), logs_.filePath(QStringLiteral("store.log")));
    if (!store.ok) {
        say(QStringLiteral("failed:\n%1\n").arg(logText(logs_.filePath(QStringLiteral("store.log")))));
        return false;
    }
    storeBuilt_ = store.values.count("built") && store.values.at("built") == 1;
    storeBuildMs_ = store.values.count("seconds_ms") ? store.values.at("seconds_ms") : -1;
    say(storeBuilt_ ? QStringLiteral("built in %1 s\n").arg(double(storeBuildMs_) / 1000.0, 0, 'f', 1)
                    : QStringLiteral("reused\n"));

    say(QStringLiteral("command-line inputs: "));
    if (!batch_.prepare())
        return false;
    say(QStringLiteral("ready\n"));
    return true;
}

int Driver::run()
{
    const long long begin = benchsupport::nowNs();
    bare_.path = binDir_ + QStringLiteral("/bench_bare");
    tool_.path = seed_.path = binDir_ + QStringLiteral("/bench_startup");
    barePrint_.path = binDir_ + QStringLiteral("/bench_bare_print");

    if (!windowOnly_ && !prepareInputs())
        return 1;
    // Inputs made just now are still being written back to the disk; the
    // figures that sync a file (the first start, the print) would wait for it.
    ::sync();

    // The first start of the run makes the register every later tool run is given.
    const QString seeded = templateFolder_.filePath(QStringLiteral("seeding"));
    QDir().mkpath(seeded);
    say(QStringLiteral("process runs: warm-up"));
    const QString log = logs_.filePath(QStringLiteral("template.log"));
    if (!runChild(seed_.path, seed_.arguments, seeded, log).ok) {
        say(QStringLiteral("\nfirst start failed:\n%1\n").arg(logText(log)));
        return 1;
    }
    registerTemplate_ = seeded + QStringLiteral(u"/例子.edb");
    Program* order[] = {&bare_, &tool_, &seed_, &barePrint_};
    // One unkept round first, so no figure pays for a cold file cache.
    for (Program* program : order)
        if (!runOnce(*program, false))
            return 1;
    for (int round = 0; round < runs_; ++round) {
        say(QStringLiteral(" %1").arg(round + 1));
        for (size_t i = 0; i < std::size(order); ++i)
            if (!runOnce(*order[(i + static_cast<size_t>(round)) % std::size(order)], true))
                return 1;
    }
    if (!windowOnly_) {
        say(QStringLiteral("\ncommand-line rounds:"));
        if (!batch_.run())
            return 1;
        say(QStringLiteral("\ndoor's start rounds:"));
        if (!runDoorStarts())
            return 1;
        say(QStringLiteral("\nin-process cases (%1 repetitions each) ...\n").arg(repetitions_));
        if (!runInProcess())
            return 1;
    }
    printTable();
    say(QStringLiteral("\nbench_driver took %1 s\n")
            .arg(double(benchsupport::nowNs() - begin) / 1e9, 0, 'f', 1));
    return 0;
}

using figuretable::Figure;
using figuretable::Unit;

// Both sides must have been sampled in the same rounds, since the ratio is taken pair by pair.
Figure processFigure(QString name, Program& measured, const char* key, Program& floor,
                     const char* floorKey, Unit unit, double target)
{
    return figuretable::paired(std::move(name), measured.of(key), floor.of(floorKey), unit, target);
}

Figure inProcessFigure(QString name, const Driver::Paired& paired, Unit unit, double target)
{
    return {std::move(name), paired.tool, paired.floor, paired.ratio, unit, target, false};
}

void Driver::printTable()
{
    std::vector<Figure> figures = {
        processFigure(QStringLiteral("start to first paint, register present"), tool_, "start_ns",
                      bare_, "start_ns", Unit::Milliseconds, 1.15),
        processFigure(QStringLiteral("first start, seeding the register (empty folder)"), seed_,
                      "start_ns", tool_, "start_ns", Unit::Milliseconds, 1.2),
    };
    if (!windowOnly_)
        figures.insert(
            figures.end(),
            {inProcessFigure(QStringLiteral("lookup (findCandidate), 41 records"),
                             inProcess_["Lookup41"], Unit::Microseconds, 1.5),
             inProcessFigure(QStringLiteral(u"one lookup through the window (查 找 clicked), 41 records"),
                             inProcess_["Click41"], Unit::Microseconds, 1.3),
             inProcessFigure(QStringLiteral("lookup of the last of 1,000,000 records"),
                             inProcess_["Lookup1M"], Unit::Milliseconds, 1.2),
             inProcessFigure(QStringLiteral("lookup of the last of 1,000,000 records, imported register"),
                             inProcess_["Lookup1MImported"], Unit::Microseconds, 1.2)});
    figures.insert(
        figures.end(),
        {processFigure(QStringLiteral("print dialog's Enter to the PDF file, first ticket"), tool_,
                       "print1_ns", barePrint_, "print1_ns", Unit::Milliseconds, 1.2),
         processFigure(QStringLiteral("print dialog's Enter to the PDF file, second ticket"), tool_,
                       "print2_ns", barePrint_, "print2_ns", Unit::Milliseconds, 1.2)});
    if (!queue_.isEmpty())
        figures.push_back(processFigure(QStringLiteral("print dialog's Enter to the job taken by a cups-pdf queue"),
                                        tool_, "queue_ns", barePrint_, "queue_ns", Unit::Milliseconds, 1.2));
    figures.insert(
        figures.end(),
        {processFigure(QStringLiteral("peak memory (VmHWM), window up"), tool_, "hwm_paint_kb", bare_,
                       "hwm_paint_kb", Unit::MebibytesFromKib, 1.15),
         processFigure(QStringLiteral("peak memory (VmHWM), after one print"), tool_, "hwm_print_kb",
                       bare_, "hwm_paint_kb", Unit::MebibytesFromKib, 1.15)});
    if (!windowOnly_)
        figures.insert(
            figures.end(),
            {inProcessFigure(QStringLiteral(u"door: scanner's Enter to the card's first paint, ID number, 1,000,000 "
                                            u"candidates"),
                             inProcess_["ScanById"], Unit::Milliseconds, 1.2),
             inProcessFigure(QStringLiteral(u"door: scanner's Enter to the card's first paint, admission number, "
                                            u"1,000,000 candidates"),
                             inProcess_["ScanByAdmissionNumber"], Unit::Milliseconds, 1.2),
             processFigure(QStringLiteral("door: start to first paint, 1,000,000 candidates, started again"),
                           doorAgain_, "start_ns", doorBare_, "start_ns", Unit::Milliseconds, 1.2),
             processFigure(QStringLiteral("door: start to first paint, 1,000,000 candidates, first start"),
                           doorFirst_, "start_ns", doorBare_, "start_ns", Unit::Milliseconds, 1.2)});
    if (!windowOnly_)
        for (std::vector<Figure> more : {batch_.importFigures(), batch_.ticketFigures(), batch_.photoFigures()})
            figures.insert(figures.end(), more.begin(), more.end());
    QStringList missed;
    say(QStringLiteral("\n") + figuretable::markdown(figures, missed));
    say(QStringLiteral("\nmeasured, floor: medians; ratio: median of the ratios of pairs timed "
                       "together. Window figures: %1 rounds, QT_QPA_PLATFORM=offscreen; "
                       "in-process figures: %2 interleaved Google Benchmark repetitions.\n")
            .arg(runs_)
            .arg(repetitions_));
    if (!windowOnly_) {
        say(batch_.notes());
        say(QStringLiteral(
                "Door figures: scans typed by QTest into the real check-in window shown offscreen, on the "
                "imported 1,000,000-candidate register with the photos of its first 1,000, every scan one "
                "of those and a pass (undone after its card, not timed), against BareCard (one indexed "
                "SELECT joining the photo, QImage::loadFromData, the labels set, one INSERT committed with "
                "synchronous=FULL in WAL); its start: %1 rounds of the door with --exam-time against BareCard "
                "opening the register read-only; started again, the door takes what its first start read "
                "of the register from the arrivals file (first start: %2).\n")
                .arg(runs_)
                .arg(figuretable::amount(doorFirst_.medianOf("start_ns"), Unit::Milliseconds)));
    }
    say(QStringLiteral("The bare page synced to the disk (fdatasync), as the tool publishes its PDF "
                       "file: %1 (the tool's second print: %2x of it).\n")
            .arg(figuretable::amount(barePrint_.medianOf("synced_ns"), Unit::Milliseconds))
            .arg(figuretable::pairedRatio(tool_.of("print2_ns"), barePrint_.of("synced_ns")), 0, 'f', 2));
    if (queue_.isEmpty())
        say(QStringLiteral("No cups-pdf queue was given (bench.sh sets one up when it runs as root "
                           "with CUPS and cups-pdf installed): the queue's figure is skipped.\n"));
    else
        say(QStringLiteral("The queue's figure: the third print of each run, on %1 of a private "
                           "scheduler, each run started once the queue had printed the last.\n")
                .arg(queue_));
    say(QStringLiteral("Bare print floor, for comparison: peak memory after one print %1 "
                       "(tool: %2x of it); PDF %3 KiB (tool: %4 KiB); %5 texts drawn.\n")
            .arg(figuretable::amount(barePrint_.medianOf("hwm_print_kb"), Unit::MebibytesFromKib))
            .arg(figuretable::pairedRatio(tool_.of("hwm_print_kb"), barePrint_.of("hwm_print_kb")), 0,
                 'f', 2)
            .arg(barePrint_.medianOf("pdf_bytes") / 1024.0, 0, 'f', 1)
            .arg(tool_.medianOf("pdf_bytes") / 1024.0, 0, 'f', 1)
            .arg(barePrint_.medianOf("texts"), 0, 'f', 0));
    say(missed.isEmpty() ? QStringLiteral("Every target is met.\n")
                         : QStringLiteral("Targets missed: %1.\n").arg(missed.join(QStringLiteral("; "))));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString store;
    QString dataDir;
    int runs = 15;
    int repetitions = 9;
    int batchRuns = 5;
    int photoRuns = 3;
    QString queue;
    bool windowOnly = false;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(u"--store="))
            store = argument.mid(8);
        else if (argument.startsWith(u"--runs="))
            runs = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(u"--repetitions="))
            repetitions = std::max(1, argument.mid(14).toInt());
        else if (argument.startsWith(u"--batch-runs="))
            batchRuns = std::max(1, argument.mid(13).toInt());
        else if (argument.startsWith(u"--photo-runs="))
            photoRuns = std::max(1, argument.mid(13).toInt());
        else if (argument.startsWith(u"--data="))
            dataDir = argument.mid(7);
        else if (argument.startsWith(u"--queue="))
            queue = argument.mid(8);
        else if (argument == u"--only=window")
            windowOnly = true;
        else {
            std::fprintf(stderr, "usage: bench_driver --store=PATH [--data=DIR] [--runs=N] "
                                 "[--repetitions=N] [--batch-runs=N] [--photo-runs=N] "
                                 "[--queue=NAME] [--only=window]\n");
            return 2;
        }
    }
    if (store.isEmpty()) {
        std::fprintf(stderr, "bench_driver: --store=PATH is needed\n");
        return 2;
    }
    // Every child draws its window without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString storePath = QDir(store).absolutePath();
    if (dataDir.isEmpty())
        dataDir = QFileInfo(storePath).absolutePath();
    Driver driver(QCoreApplication::applicationDirPath(), storePath, QDir(dataDir).absolutePath(),
                  runs, repetitions, batchRuns, photoRuns, queue, windowOnly);
    return driver.run();
}
