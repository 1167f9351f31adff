// Runs every benchmark and prints one table of ratios, each figure against a
// floor measured in the same run, since the machine is too noisy for absolute
// times to mean much.
//
//   bench_driver --store=PATH [--runs=N] [--repetitions=N]
//
// Process figures (start-up, first start, printing, peak memory) come from
// fresh processes, each in a fresh temporary folder as its current directory,
// run in rounds of one run of each program, in an order that rotates. The
// machine's speed drifts by up to 2x within seconds, so a ratio is taken
// within each round, where a figure and its floor ran moments apart, and the
// table shows the median of those ratios beside the median figures.
// In-process figures come from bench_lookup, whose cases time tool and floor
// in pairs the same way (medians over interleaved repetitions).
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Values = std::map<std::string, long long>;

struct ChildRun {
    bool ok = false;
    long long startNs = 0;  // just before the child was spawned
    Values values;
};

void say(const QString& text) { std::fputs(text.toUtf8().constData(), stdout), std::fflush(stdout); }

QString logText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts `program` in `folder` with its stderr in `log`, reads its "key=value"
// lines until it exits. posix_spawn keeps what lies between the start mark and
// the child's exec as small as the system allows.
ChildRun runChild(const QString& program, const QStringList& arguments, const QString& folder,
                  const QString& log)
{
    ChildRun run;
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray logName = QFile::encodeName(log);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folderName.constData());
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logName.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    run.startNs = benchsupport::nowNs();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
    ::close(output[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0 && line.find(' ') == std::string::npos)
            run.values[line.substr(0, equals)] = std::atoll(line.c_str() + equals + 1);
        at = end + 1;
    }
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One kind of process run, and everything its runs reported.
struct Program {
    QString name;
    QString path;
    QStringList arguments;
    bool withRegister = false;
    std::map<std::string, std::vector<double>> samples;

    std::vector<double>& of(const char* key) { return samples[key]; }
    double medianOf(const char* key) { return median(samples[key]); }
};

class Driver {
public:
    Driver(QString binDir, QString store, int runs, int repetitions)
        : binDir_(std::move(binDir)), store_(std::move(store)), runs_(runs),
          repetitions_(repetitions)
    {
    }

    int run();

private:
    bool runOnce(Program& program, bool keep);
    bool runInProcess();
    void printTable();

    QString binDir_;
    QString store_;
    int runs_;
    int repetitions_;
    QTemporaryDir logs_;
    QTemporaryDir templateFolder_;
    QString registerTemplate_;
    int runNumber_ = 0;
    struct Paired {
        double tool = 0;  // ns
        double floor = 0;
        double ratio = 0;
    };
    std::map<std::string, Paired> inProcess_;  // case name -> medians
    long long storeBuildMs_ = -1;
    bool storeBuilt_ = false;

    Program bare_{QStringLiteral("bare window"), {}, {}, false, {}};
    Program tool_{QStringLiteral("tool"), {}, {QStringLiteral("--mode=tool"), QStringLiteral("--print")}, true, {}};
    Program seed_{QStringLiteral("first start"), {}, {QStringLiteral("--mode=seed")}, false, {}};
    Program barePrint_{QStringLiteral("bare print"), {}, {}, false, {}};
};

bool Driver::runOnce(Program& program, bool keep)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    if (program.withRegister &&
        !QFile::copy(registerTemplate_, folder.filePath(QStringLiteral(u"例子.edb"))))
        return false;
    const QString log = logs_.filePath(QStringLiteral("run-%1.log").arg(++runNumber_));
    const ChildRun child = runChild(program.path, program.arguments, folder.path(), log);
    if (!child.ok || !child.values.count("paint_ns")) {
        say(QStringLiteral("\n%1 failed:\n%2\n").arg(program.name, logText(log)));
        return false;
    }
    if (keep) {
        program.of("start_ns").push_back(double(child.values.at("paint_ns") - child.startNs));
        for (const auto& [key, value] : child.values)
            program.of(key.c_str()).push_back(double(value));
    }
    return true;
}

bool Driver::runInProcess()
{
    const QString json = logs_.filePath(QStringLiteral("lookup.json"));
    const QString log = logs_.filePath(QStringLiteral("lookup.log"));
    const ChildRun child = runChild(
        binDir_ + QStringLiteral("/bench_lookup"),
        {QStringLiteral("--store=") + store_,
         QStringLiteral("--benchmark_repetitions=%1").arg(repetitions_),
         QStringLiteral("--benchmark_enable_random_interleaving=true"),
         QStringLiteral("--benchmark_report_aggregates_only=true"),
         QStringLiteral("--benchmark_out_format=json"), QStringLiteral("--benchmark_out=") + json},
        logs_.path(), log);
    QFile file(json);
    if (!child.ok || !file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("\nbench_lookup failed:\n%1\n").arg(logText(log)));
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
    for (const char* name : {"Lookup41", "Click41", "Lookup1M"})
        if (!inProcess_.count(name)) {
            say(QStringLiteral("\nbench_lookup gave no figure for %1:\n%2\n")
                    .arg(QString::fromLatin1(name), logText(log)));
            return false;
        }
    return true;
}

int Driver::run()
{
    const long long begin = benchsupport::nowNs();
    bare_.path = binDir_ + QStringLiteral("/bench_bare");
    tool_.path = seed_.path = binDir_ + QStringLiteral("/bench_startup");
    barePrint_.path = binDir_ + QStringLiteral("/bench_bare_print");

    say(QStringLiteral("million-record store: "));
    const ChildRun store = runChild(binDir_ + QStringLiteral("/bench_store"), {store_},
                                    logs_.path(), logs_.filePath(QStringLiteral("store.log")));
    if (!store.ok) {
        say(QStringLiteral("failed:\n%1\n").arg(logText(logs_.filePath(QStringLiteral("store.log")))));
        return 1;
    }
    storeBuilt_ = store.values.count("built") && store.values.at("built") == 1;
    storeBuildMs_ = store.values.count("seconds_ms") ? store.values.at("seconds_ms") : -1;
    say(storeBuilt_ ? QStringLiteral("built in %1 s\n").arg(double(storeBuildMs_) / 1000.0, 0, 'f', 1)
                    : QStringLiteral("reused\n"));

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
    say(QStringLiteral("\nin-process cases (%1 repetitions each) ...\n").arg(repetitions_));
    if (!runInProcess())
        return 1;
    printTable();
    say(QStringLiteral("\nbench_driver took %1 s\n")
            .arg(double(benchsupport::nowNs() - begin) / 1e9, 0, 'f', 1));
    return 0;
}

struct Row {
    QString figure;
    double measured;  // medians, in ns or KiB
    double floor;
    double ratio;     // median of the paired ratios
    QString unit;     // how to show measured and floor: "ms", "µs" or "MiB"
    double target;
};

QString amount(double value, const QString& unit)
{
    if (unit == u"ms")
        return QStringLiteral("%1 ms").arg(value / 1e6, 0, 'f', 1);
    if (unit == u"µs")
        return QStringLiteral(u"%1 µs").arg(value / 1e3, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(value / 1024.0, 0, 'f', 1);
}

// The median over the rounds of one program's figure against another's.
double pairedRatio(Program& measured, const char* key, Program& floor, const char* floorKey)
{
    const std::vector<double>& top = measured.of(key);
    const std::vector<double>& bottom = floor.of(floorKey);
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(top.size(), bottom.size()); ++i)
        if (bottom[i] > 0)
            ratios.push_back(top[i] / bottom[i]);
    return median(ratios);
}

Row processRow(QString figure, Program& measured, const char* key, Program& floor,
               const char* floorKey, QString unit, double target)
{
    return {std::move(figure), measured.medianOf(key), floor.medianOf(floorKey),
            pairedRatio(measured, key, floor, floorKey), std::move(unit), target};
}

void Driver::printTable()
{
    const Paired& lookup41 = inProcess_["Lookup41"];
    const Paired& click41 = inProcess_["Click41"];
    const Paired& lookup1M = inProcess_["Lookup1M"];
    const Row rows[] = {
        processRow(QStringLiteral("start to first paint, register present"), tool_, "start_ns",
                   bare_, "start_ns", QStringLiteral("ms"), 1.15),
        processRow(QStringLiteral("first start, seeding the register (empty folder)"), seed_,
                   "start_ns", tool_, "start_ns", QStringLiteral("ms"), 1.2),
        {QStringLiteral("lookup (findCandidate), 41 records"), lookup41.tool, lookup41.floor,
         lookup41.ratio, QStringLiteral(u"µs"), 1.5},
        {QStringLiteral(u"one lookup through the window (查 找 clicked), 41 records"), click41.tool,
         click41.floor, click41.ratio, QStringLiteral(u"µs"), 1.3},
        {QStringLiteral("lookup of the last of 1,000,000 records"), lookup1M.tool, lookup1M.floor,
         lookup1M.ratio, QStringLiteral("ms"), 1.2},
        processRow(QStringLiteral("print to PDF, first ticket"), tool_, "print1_ns", barePrint_,
                   "print1_ns", QStringLiteral("ms"), 1.2),
        processRow(QStringLiteral("print to PDF, second ticket"), tool_, "print2_ns", barePrint_,
                   "print2_ns", QStringLiteral("ms"), 1.2),
        processRow(QStringLiteral("peak memory (VmHWM), window up"), tool_, "hwm_paint_kb", bare_,
                   "hwm_paint_kb", QStringLiteral("MiB"), 1.15),
        processRow(QStringLiteral("peak memory (VmHWM), after one print"), tool_, "hwm_print_kb",
                   bare_, "hwm_paint_kb", QStringLiteral("MiB"), 1.15),
    };
    QStringList missed;
    say(QStringLiteral("\n| figure | measured | floor | ratio | target | ok? |\n"
                       "|---|---|---|---|---|---|\n"));
    for (const Row& row : rows) {
        const bool ok = row.ratio > 0 && row.ratio <= row.target;
        if (!ok)
            missed << row.figure;
        say(QStringLiteral(u"| %1 | %2 | %3 | %4× | ≤ %5× | %6 |\n")
                .arg(row.figure, amount(row.measured, row.unit), amount(row.floor, row.unit))
                .arg(row.ratio, 0, 'f', 2)
                .arg(row.target, 0, 'f', 2)
                .arg(ok ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    say(QStringLiteral("\nmeasured, floor: medians; ratio: median of the ratios of pairs timed "
                       "together. Process figures: %1 rounds, QT_QPA_PLATFORM=offscreen; "
                       "in-process figures: %2 interleaved Google Benchmark repetitions.\n")
            .arg(runs_)
            .arg(repetitions_));
    say(QStringLiteral("Bare print floor, for comparison: peak memory after one print %1 "
                       "(tool: %2x of it); PDF %3 KiB (tool: %4 KiB); %5 texts drawn.\n")
            .arg(amount(barePrint_.medianOf("hwm_print_kb"), QStringLiteral("MiB")))
            .arg(pairedRatio(tool_, "hwm_print_kb", barePrint_, "hwm_print_kb"), 0, 'f', 2)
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
    int runs = 15;
    int repetitions = 9;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(u"--store="))
            store = argument.mid(8);
        else if (argument.startsWith(u"--runs="))
            runs = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(u"--repetitions="))
            repetitions = std::max(1, argument.mid(14).toInt());
        else {
            std::fprintf(stderr, "usage: bench_driver --store=PATH [--runs=N] [--repetitions=N]\n");
            return 2;
        }
    }
    if (store.isEmpty()) {
        std::fprintf(stderr, "bench_driver: --store=PATH is needed\n");
        return 2;
    }
    // Every child draws its window without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Driver driver(QCoreApplication::applicationDirPath(), QDir(store).absolutePath(), runs,
                  repetitions);
    return driver.run();
}
