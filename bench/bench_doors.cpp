// The doors' load test: many door processes (bench_door) against one
// PostgreSQL server on this machine, each with its own connection,
// scanning its own queue of candidates at a fixed rate, some scans of one
// candidate at two doors at the same moment; against the floor, timed in
// the same run by the same processes in slices that take turns with the
// doors' (DoorSchedule.h): the bare INSERT of the arrival on a connection
// of its own, and the write and fsync of a small file where the door keeps
// the arrival in its own. Prints the figures as ratios against the floor
// (the median over the pairs of slices of the ratio within each pair), and
// checks what the server kept: no candidate with two live arrivals in a
// sitting, every pass a door showed there, one pass at each scan of one
// candidate at two doors.
//
//   bench_doors --admin=CONNINFO --data=DIR [--doors=N] [--seconds=N] [--rate=N]
//
// CONNINFO: the cluster's superuser ("host=SOCKET port=N user=NAME", no
// dbname), for the database, the login and the checks. DIR keeps the
// register the doors read (doors-120000.edb, made once from a sheet of the
// benchmarks' generated candidates). --seconds is each side's time in all.
#include "BenchSheets.h"
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "DoorFleet.h"
#include "DoorScan.h"
#include "DoorSchedule.h"
#include "FigureTable.h"
#include "LoadServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

using doorschedule::Schedule;
using figuretable::Figure;
using figuretable::Unit;

// Both the number of candidates in the register and a part of its file name, so another value
// makes its own sheet and register beside the old ones. A schedule that needs more candidates than
// this is refused in main.
constexpr long long kCandidates = 120'000;
// The notes under the table spell this limit out as 2.5 s, so the two change together.
constexpr long long kLongestNs = 2'500'000'000;  // no scan may take longer, Enter to verdict
// Verdict codes as the doors' scans files carry them. The floor's scans use the same ones: an
// INSERT that went in counts as kPassed, one refused by the key as kAlreadyArrived, a failed one
// as kNotSaved.
constexpr int kPassed = 7, kAlreadyArrived = 4, kNotSaved = 8;

// Flushed at once so that a line shows before the long wait that follows it, also when stdout is a
// pipe or a file.
void say(const QString& text) { std::fputs(text.toUtf8().constData(), stdout), std::fflush(stdout); }

using Scan = DoorScan;

// Sorts its own copy, so the caller's values keep their order, and picks one measured value
// without interpolating. Of 10 values, q = 0.5 takes index 5, the sixth smallest. No values give
// 0, which in the report looks like a time of zero.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // q = 1.0 would point one past the end; the clamp turns it into the last value, which is how
    // the report asks for a maximum.
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * double(values.size())));
    return values[at];
}

// Appends one door's scans, one to a line. The door's number comes from the caller, set after the
// line is parsed. An empty file reads as no scans and succeeds; a line that fails to parse stops
// the reading, with the scans before it already appended, so the caller must drop the lot on
// false.
bool readScans(const QString& path, int door, std::vector<Scan>* scans)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        Scan scan;
        if (!scan.read(file.readLine()))
            return false;
        scan.door = door;
        scans->push_back(scan);
    }
    return true;
}

// Existence is the only test: a register already there is used whatever it holds, so delete it
// after a change to the generated candidates or to the import. The path is set before the test, so
// the caller has it on either way to true.
bool ensureRegister(const QString& tool, const QString& dataDir, QString* registerPath, const QString& logDir)
{
    const QString sheet = QDir(dataDir).absoluteFilePath(QStringLiteral("doors-%1.csv").arg(kCandidates));
    *registerPath = QDir(dataDir).absoluteFilePath(QStringLiteral("doors-%1.edb").arg(kCandidates));
    if (QFileInfo::exists(*registerPath))
        return true;
    if (!benchsheets::ensureCsv(sheet, kCandidates)) {
        say(QStringLiteral("cannot write %1\n").arg(sheet));
        return false;
    }
    const QString log = QDir(logDir).filePath(QStringLiteral("import.log"));
    if (!childprocess::run(tool, {QStringLiteral("import"), sheet, QStringLiteral("-o"), *registerPath}, dataDir,
                           log, false)
             .ok) {
        // The log lies in the run's temporary directory and goes with it, so what the importer
        // said is printed now.
        QFile said(log);
        said.open(QIODevice::ReadOnly);
        say(QStringLiteral("importing %1 failed:\n%2\n").arg(sheet, QString::fromUtf8(said.readAll())));
        return false;
    }
    return true;
}

// One side's scans, and their round trips by slice pair.
struct SideTimes {
    std::vector<double> all;
    // Keyed by the number of the slice pair, the same for a doors' slice and the floor's slice it
    // is compared with.
    std::map<int, std::vector<double>> byPair;
};

// Splits the scans by side: 0 is the doors, 1 the floor, 2 and 3 the doors' and the floor's scans
// before the clock. The constructor gathers the round trips of sides 0 and 1 for the quantiles and
// ratios; the other methods walk all the scans again and pick by side, which is how the checks can
// still count sides 2 and 3.
class Report {
public:
    Report(const Schedule& schedule, const std::vector<Scan>& scans) : schedule_(schedule), scans_(scans)
    {
        for (const Scan& scan : scans) {
            // Without this skip the scans before the clock would land among the floor's, since the
            // line below takes whatever is not side 0 for the floor.
            if (scan.side > 1)
                continue;  // before the clock
            SideTimes& side = scan.side == 0 ? doors_ : floor_;
            side.all.push_back(double(scan.tookNs));
            side.byPair[schedule.slicePair(scan.tick)].push_back(double(scan.tookNs));
        }
    }

    // The ratio is taken inside each pair before the median, so a slow spell of the machine that
    // covers a whole pair cancels out. Pairs of 3 ms against 2, 6 against 4 and 5 against 2 give
    // 1.5, 1.5 and 2.5, so the figure is 1.5. The two times shown beside it are quantiles over all
    // slices together, and their quotient need not equal that ratio.
    Figure quantileFigure(const QString& name, double q) const
    {
        std::vector<double> ratios;
        for (const auto& [pair, doorTimes] : doors_.byPair) {
            // A pair in which the floor has no scans is left out, as a quantile of nothing is 0
            // and would be the divisor.
            const auto floorTimes = floor_.byPair.find(pair);
            if (floorTimes != floor_.byPair.end())
                ratios.push_back(quantile(doorTimes, q) / quantile(floorTimes->second, q));
        }
        return {name, quantile(doors_.all, q), quantile(floor_.all, q), figuretable::median(ratios),
                Unit::Milliseconds, 1.2, false};
    }
    double longest(int side) const { return quantile(side == 0 ? doors_.all : floor_.all, 1.0); }

    // Looks at every scan, those before the clock included, so `side` alone decides whether they
    // count.
    long long count(int side, const std::function<bool(const Scan&)>& which) const
    {
        return std::count_if(scans_.begin(), scans_.end(),
                             [&](const Scan& scan) { return scan.side == side && which(scan); });
    }

    // Scans a second the side held: its scans over its slices' time, each
    // from its start to its last verdict, or to its end if that came first.
    double held(int side) const
    {
        // Tick numbers run through both sides' slices, so a slice's number times this length is
        // its start on the scale that dueNs uses.
        const long long sliceNs = schedule_.ticksPerSlice() * schedule_.periodNs();
        std::map<int, std::pair<long long, long long>> slices;  // slice: scans, last verdict
        for (const Scan& scan : scans_) {
            if (scan.side != side)
                continue;
            auto& [scans, last] = slices[scan.tick / schedule_.ticksPerSlice()];
            ++scans;
            // tookNs runs from the moment the scan was due, its lateness included, so this sum is
            // the moment of the verdict. Adding lateNs here would count the wait twice.
            last = std::max(last, schedule_.dueNs(scan.door, scan.tick) + scan.tookNs);
        }
        double scans = 0, seconds = 0;
        for (const auto& [slice, counted] : slices) {
            scans += double(counted.first);
            // A side that falls behind is charged for its overrun, and one that finishes early
            // gains nothing. With slices of 10 s, slice 2 starts at 20 s: a last verdict at 30.5 s
            // makes it count 10.5 s, one at 29.9 s the full 10 s. So 1050 scans in the first case
            // are 100 a second, not 105.
            seconds += double(std::max(sliceNs, counted.second - static_cast<long long>(slice) * sliceNs)) / 1e9;
        }
        return seconds > 0 ? scans / seconds : 0;
    }

    // Medians over the side's passes of its parts, in ns.
    double medianOf(int side, long long Scan::*part, bool passesOnly = true) const
    {
        // The same field holds a different step on each side: firstNs is liveArrival at a door and
        // the INSERT on the floor, secondNs is the admit at a door and the write and fsync on the
        // floor.
        std::vector<double> values;
        for (const Scan& scan : scans_)
            if (scan.side == side && (!passesOnly || scan.verdict == kPassed))
                values.push_back(double(scan.*part));
        return figuretable::median(values);
    }
    // Subtracts within each pass and takes the median last, because medians of parts do not add up
    // to the median of the whole. A pass of 9 ms that began 1 ms late, with parts of 2, 4 and 0
    // ms, leaves 2 ms.
    double restOfPass() const
    {
        std::vector<double> values;
        for (const Scan& scan : scans_)
            if (scan.side == 0 && scan.verdict == kPassed)
                values.push_back(double(scan.tookNs - scan.lateNs - scan.firstNs - scan.secondNs - scan.thirdNs));
        return figuretable::median(values);
    }
    // The side's round trips of the scans with `verdict`.
    double verdictQuantile(int side, int verdict, double q) const
    {
        std::vector<double> values;
        for (const Scan& scan : scans_)
            if (scan.side == side && scan.verdict == verdict)
                values.push_back(double(scan.tookNs));
        // A verdict that no scan of the side got comes out as 0 here.
        return quantile(values, q);
    }
    // Takes scans of every verdict, since a refused scan can also have waited for the one before
    // it; q = 1.0 gives the latest start.
    double lateQuantile(int side, double q) const
    {
        std::vector<double> values;
        for (const Scan& scan : scans_)
            if (scan.side == side)
                values.push_back(double(scan.lateNs));
        return quantile(values, q);
    }

private:
    // Borrowed, like the scans below, so both must outlive the report and stay unchanged while it
    // is in use.
    const Schedule& schedule_;
    const std::vector<Scan>& scans_;
    SideTimes doors_, floor_;
};

QString ms(double ns) { return figuretable::amount(ns, Unit::Milliseconds); }

// Each duel falls into exactly one of onePass, twoPasses and noPass, so the three add up to count.
// One pass is the right outcome.
struct Duels {
    long long count = 0, onePass = 0, twoPasses = 0, noPass = 0;
};

// Each scan of one candidate at the two doors of a pair at once.
Duels duelsOf(const Schedule& schedule, const std::vector<Scan>& scans, int side)
{
    // Doors 2n and 2n + 1 form a pair, so doors 4 and 5 at tick 30 share the key (2, 30). Verdicts
    // 7 and 4 there sum to one pass, 4 and 4 to none.
    std::map<std::pair<int, int>, int> passes;  // (pair, tick): passes
    // The sum adds 0 for a scan that did not pass instead of skipping it, because that creates the
    // entry: a duel that nobody won must still be counted. isDuel is asked with the side's own
    // tick, while the key keeps the tick of the whole run.
    for (const Scan& scan : scans)
        if (scan.side == side && schedule.isDuel(scan.door, schedule.sideTick(scan.tick)))
            passes[{scan.door / 2, scan.tick}] += scan.verdict == kPassed ? 1 : 0;
    Duels duels;
    for (const auto& [duel, passed] : passes) {
        ++duels.count;
        duels.onePass += passed == 1;
        duels.twoPasses += passed > 1;
        duels.noPass += passed == 0;
    }
    return duels;
}

// The table, the notes under it, the checks; false when a check failed.
bool printReport(const Schedule& schedule, const std::vector<Scan>& scans, const LoadServer::Kept& kept,
                 long long tookNs)
{
    const Report report(schedule, scans);
    const QString doors = QStringLiteral("%1 doors at %2 scans/s").arg(schedule.doors).arg(schedule.rate);
    // Held to a fixed time and not to the floor, so its floor and ratio stay 0; the floor's
    // longest scan is given in the notes instead.
    Figure longest{QStringLiteral("door: longest scan, Enter to verdict, ") + doors, report.longest(0), 0, 0,
                   Unit::Milliseconds, double(kLongestNs), true};
    const std::vector<Figure> figures = {
        report.quantileFigure(QStringLiteral("door: scan's Enter to verdict over the server, p50, ") + doors, 0.5),
        report.quantileFigure(QStringLiteral("door: scan's Enter to verdict over the server, p99, ") + doors, 0.99),
        longest,
    };
    // Filled by markdown and named in the last line of the report. A missed target does not change
    // the result of this function; only the checks do.
    QStringList missed;
    say(QStringLiteral("\n") + figuretable::markdown(figures, missed));

    const auto is = [](int verdict) { return [verdict](const Scan& scan) { return scan.verdict == verdict; }; };
    const auto over = [](const Scan& scan) { return scan.tookNs > kLongestNs; };
    say(QStringLiteral("\nmeasured, floor: p50 / p99 / max of every scan of the side; ratio: the median over the %1 "
                       "pairs of slices of the ratio within each pair. Floor: the same processes, each on a "
                       "connection of its own, the bare INSERT of the arrival (PQexecParams, "
                       "synchronous_commit=on) and, for each one the key took, a write and fsync of the door's "
                       "own small file.\n")
            .arg(schedule.slices));
    say(QStringLiteral("Scans/s held: doors %1, floor %2; asked %3. The latest a scan began after its moment "
                       "(the one before it at that door still running): doors %4, floor %5. Scans over 2.5 s: "
                       "doors %6, floor %7; the floor's longest %8.\n")
            .arg(report.held(0), 0, 'f', 0)
            .arg(report.held(1), 0, 'f', 0)
            .arg(schedule.doors * schedule.rate)
            .arg(ms(report.lateQuantile(0, 1.0)), ms(report.lateQuantile(1, 1.0)))
            .arg(report.count(0, over))
            .arg(report.count(1, over))
            .arg(ms(report.longest(1))));
    // Side 0 alone, so passes before the clock are not in it; the checks add them, because the
    // server kept those as well.
    const long long passes = report.count(0, is(kPassed));
    const long long offline = report.count(0, [](const Scan& scan) { return scan.offline != 0; });
    say(QStringLiteral("Door scans: %1, passes %2 (offline %3), 已签到 %4, not saved %5, other %6. Floor: inserts "
                       "%7, refused by the key %8, failed %9.\n")
            .arg(report.count(0, [](const Scan&) { return true; }))
            .arg(passes)
            .arg(offline)
            .arg(report.count(0, is(kAlreadyArrived)))
            .arg(report.count(0, is(kNotSaved)))
            .arg(report.count(0, [](const Scan& scan) {
                return scan.verdict != kPassed && scan.verdict != kAlreadyArrived && scan.verdict != kNotSaved;
            }))
            .arg(report.count(1, is(kPassed)))
            .arg(report.count(1, is(kAlreadyArrived)))
            .arg(report.count(1, is(kNotSaved))));
    // The steps are medians over passes only, while lateness covers all scans of the side.
    say(QStringLiteral("Where a pass's time goes (medians): doors: liveArrival %1, admit (the server's function "
                       "and the copy into the door's file) %2, the rest (reading the scan, judging) %3, late "
                       "from the schedule %4 (p99 %5); floor: INSERT %6, write and fsync %7, late %8 (p99 %9).\n")
            .arg(ms(report.medianOf(0, &Scan::firstNs)), ms(report.medianOf(0, &Scan::secondNs)),
                 ms(report.restOfPass()), ms(report.medianOf(0, &Scan::lateNs, false)),
                 ms(report.lateQuantile(0, 0.99)), ms(report.medianOf(1, &Scan::firstNs)),
                 ms(report.medianOf(1, &Scan::secondNs)), ms(report.medianOf(1, &Scan::lateNs, false)),
                 ms(report.lateQuantile(1, 0.99))));

    say(QStringLiteral("By verdict, p50 / p99: doors' passes %1 / %2, their 已签到 (the second door of a pair "
                       "scanning one candidate) %3 / %4; floor's inserts %5 / %6, its refusals by the key %7 / %8.\n")
            .arg(ms(report.verdictQuantile(0, kPassed, 0.5)), ms(report.verdictQuantile(0, kPassed, 0.99)),
                 ms(report.verdictQuantile(0, kAlreadyArrived, 0.5)),
                 ms(report.verdictQuantile(0, kAlreadyArrived, 0.99)), ms(report.verdictQuantile(1, kPassed, 0.5)),
                 ms(report.verdictQuantile(1, kPassed, 0.99)), ms(report.verdictQuantile(1, kAlreadyArrived, 0.5)),
                 ms(report.verdictQuantile(1, kAlreadyArrived, 0.99))));

    // What the server kept against what the doors showed, the scans before
    // the clock among them.
    const long long warmUpPasses = report.count(2, is(kPassed));
    // Looks up each pass a door showed by the door's name on the server, 门 and its number, and the
    // second column of the candidate's row. The name built here must stay the one the doors
    // register under, or every pass counts as missing.
    long long missing = 0;
    for (const Scan& scan : scans)
        if ((scan.side == 0 || scan.side == 2) && scan.verdict == kPassed &&
            !kept.passes.count({QStringLiteral(u"门%1").arg(scan.door).toStdString(),
                                benchsheets::row(scan.candidate)[1].toStdString()}))
            ++missing;
    const Duels duels = duelsOf(schedule, scans, 0);
    const Duels floorDuels = duelsOf(schedule, scans, 1);
    // `missing` finds passes shown but not kept; the equal sizes find the reverse, a pass kept
    // that no door showed. If the doors showed 500 passes on the clock and 20 before it, the
    // server must hold 520. The floor's rows are matched in the same way from sides 1 and 3. The
    // conflicts and the floor's duels are printed but decide nothing.
    const bool ok = kept.liveTwice == 0 && missing == 0 && duels.twoPasses == 0 && duels.noPass == 0 &&
                    static_cast<long long>(kept.passes.size()) == passes + warmUpPasses &&
                    kept.floorRows == report.count(1, is(kPassed)) + report.count(3, is(kPassed));
    // QString::arg fills the lowest marker still open, so the values go in by number and not by
    // place in the text: %13 stands in the middle, yet warmUpPasses must be the last arg.
    say(QStringLiteral("Checks: candidates with two live arrivals in a sitting on the server %1; passes shown and "
                       "not on the server %2 (server: %3 passes, doors: %4, of which %13 before the clock; conflicts %5); scans of one "
                       "candidate at two doors at once %6, one pass each %7, two %8, none %9 (floor: %10 of %11 "
                       "with one insert). %12\n")
            .arg(kept.liveTwice)
            .arg(missing)
            .arg(kept.passes.size())
            .arg(passes + warmUpPasses)
            .arg(kept.conflicts)
            .arg(duels.count)
            .arg(duels.onePass)
            .arg(duels.twoPasses)
            .arg(duels.noPass)
            .arg(floorDuels.onePass)
            .arg(floorDuels.count)
            .arg(ok ? QStringLiteral("Every check holds.") : QStringLiteral("A CHECK FAILED."))
            .arg(warmUpPasses));
    say(QStringLiteral("On %1 cores; bench_doors took %2 s. %3\n")
            .arg(QThread::idealThreadCount())
            .arg(double(tookNs) / 1e9, 0, 'f', 0)
            .arg(missed.isEmpty() ? QStringLiteral("Every target is met.")
                                  : QStringLiteral("Targets missed: %1.").arg(missed.join(QStringLiteral("; ")))));
    return ok;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when a step or a check fails and 0 otherwise, also when a
// target was missed. The steps depend on each other: the server is prepared from the register, the
// doors need the server and their folders, and the checks need every door finished.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString admin, dataDir;
    Schedule schedule;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        // Everything after the first equals sign, so a CONNINFO with its own stays whole:
        // --admin=host=/tmp port=5432 gives host=/tmp port=5432.
        const QString value = argument.section(u'=', 1);
        // For the three numbers below, toInt gives 0 for text that is no number, and the max turns
        // that, a zero or a negative value into 1.
        if (argument.startsWith(u"--admin="))
            admin = value;
        else if (argument.startsWith(u"--data="))
            dataDir = QDir(value).absolutePath();
        else if (argument.startsWith(u"--doors="))
            schedule.doors = std::max(1, value.toInt());
        else if (argument.startsWith(u"--seconds="))
            schedule.seconds = std::max(1, value.toInt());
        else if (argument.startsWith(u"--rate="))
            schedule.rate = std::max(1, value.toInt());
        else {
            std::fprintf(stderr, "usage: bench_doors --admin=CONNINFO --data=DIR [--doors=N] [--seconds=N] [--rate=N]\n");
            return 2;
        }
    }
    if (admin.isEmpty() || dataDir.isEmpty()) {
        std::fprintf(stderr, "bench_doors: --admin and --data are needed\n");
        return 2;
    }
    // Slices of about 10 s: long enough for a p99 of their own, short
    // enough that the machine's speed is one within a pair of them.
    schedule.slices = std::max(1, (schedule.seconds + 5) / 10);
    // Tested before the register is made or the server touched, so a run that is too large costs
    // nothing.
    if (schedule.candidatesNeeded() > kCandidates) {
        say(QStringLiteral("%1 doors scanning %2 s at %3 a second need %4 candidates; the register has %5\n")
                .arg(schedule.doors)
                .arg(schedule.seconds)
                .arg(schedule.rate)
                .arg(schedule.candidatesNeeded())
                .arg(kCandidates));
        return 1;
    }
    // Taken before the register is made, so on the first run with a data directory the time
    // reported includes the import.
    const long long begin = benchsupport::nowNs();
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString tool = QDir(binDir).absoluteFilePath(QStringLiteral("../admission-register"));
    // Removed with all its contents when main returns, so logs worth seeing are printed before
    // each early return. Declared ahead of the server and the fleet, it is destroyed after them
    // and their files stay in place until they are done.
    QTemporaryDir run;
    QString registerPath;
    if (!run.isValid() || !ensureRegister(tool, dataDir, &registerPath, run.path()))
        return 1;

    // %3 stands twice in the text and one arg fills both, as each side runs for the same time.
    say(QStringLiteral("doors' load test: %1 doors, %2 scans/s each, %3 s of doors and %3 s of floor in slices "
                       "of %4 s; ")
            .arg(schedule.doors)
            .arg(schedule.rate)
            .arg(schedule.seconds)
            .arg(double(schedule.ticksPerSlice()) / schedule.rate));
    LoadServer server;
    QString error;
    // Each process holds a door's connection and the floor's; the checks one more.
    if (!server.prepare(admin, tool, registerPath, run.path(), 2 * schedule.doors + 1, &error)) {
        say(QStringLiteral("\nthe server: %1\n").arg(error));
        return 1;
    }
    const auto folderOf = [&](int door) { return run.filePath(QStringLiteral("door-%1").arg(door)); };
    // Made before the fleet starts, because each door's log and its scans file go into its folder.
    for (int door = 0; door < schedule.doors; ++door)
        QDir().mkpath(folderOf(door));
    const QString startFile = run.filePath(QStringLiteral("start"));
    DoorFleet fleet;
    // The numbers of the schedule are handed to each process, since the report sorts ticks into
    // slices, pairs and duels with the Schedule of this one. A new field there that changes the
    // timing must be passed here too, or the two sides disagree on what a tick was.
    const auto arguments = [&](int door) {
        return QStringList{QStringLiteral("--index=%1").arg(door),
                           QStringLiteral("--folder=") + folderOf(door),
                           QStringLiteral("--register=") + registerPath,
                           QStringLiteral("--service=") + LoadServer::service(),
                           QStringLiteral("--doors=%1").arg(schedule.doors),
                           QStringLiteral("--rate=%1").arg(schedule.rate),
                           QStringLiteral("--seconds=%1").arg(schedule.seconds),
                           QStringLiteral("--slices=%1").arg(schedule.slices),
                           QStringLiteral("--start-file=") + startFile,
                           QStringLiteral("--out=") + folderOf(door) + QStringLiteral("/scans")};
    };
    const auto logOf = [&](int door) { return folderOf(door) + QStringLiteral("/log"); };
    // The last 2000 bytes, enough for the final messages; a log that cannot be opened gives an
    // empty text.
    const auto tailOf = [&](int door) {
        QFile log(logOf(door));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
    };
    const long long startedNs = benchsupport::nowNs();
    long long startNs = 0;
    if (!fleet.start(binDir + QStringLiteral("/bench_door"), schedule.doors, arguments, logOf, &error) ||
        !fleet.go(startFile, 2'000'000'000, 180, &startNs, &error)) {
        say(QStringLiteral("\n%1\n%2\n").arg(error, tailOf(0)));
        return 1;
    }
    // The 2 taken off is the lead of 2'000'000'000 ns given to go above, so the two change
    // together. A start moment 14.5 s after startedNs prints as 12.5 s.
    say(QStringLiteral("all connected and warmed up in %1 s; running %2 s\n")
            .arg(double(startNs - startedNs) / 1e9 - 2, 0, 'f', 1)
            .arg(double(schedule.ticks()) / schedule.rate, 0, 'f', 0));
    // One failed door ends the run without a report: its scans would be lacking from the figures,
    // and arrivals it left on the server would break the checks.
    const std::vector<int> failedDoors = fleet.wait();
    if (!failedDoors.empty()) {
        say(QStringLiteral("%1 doors failed; the first, %2:\n%3\n")
                .arg(failedDoors.size())
                .arg(failedDoors.front())
                .arg(tailOf(failedDoors.front())));
        return 1;
    }
    std::vector<Scan> scans;
    for (int door = 0; door < schedule.doors; ++door)
        if (!readScans(folderOf(door) + QStringLiteral("/scans"), door, &scans)) {
            say(QStringLiteral("door %1 left no scans file that reads\n").arg(door));
            return 1;
        }
    LoadServer::Kept kept;
    // Read only after the fleet has finished, so no arrival can still be added between this count
    // and the doors' own.
    if (!server.readBack(&kept, &error)) {
        say(QStringLiteral("reading the server back: %1\n").arg(error));
        return 1;
    }
    // The time is taken before printReport is entered, so it covers the reading back but not the
    // report itself.
    return printReport(schedule, scans, kept, benchsupport::nowNs() - begin) ? 0 : 1;
}
