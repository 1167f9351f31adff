// The in-process figures, as Google Benchmark cases that each time the tool
// and its floor in turns, one after the other in every iteration (which goes
// first alternates), because this machine's speed drifts by up to 2x within
// seconds and only a pair timed together shares one speed:
//   Lookup41  one lookup through the real window (search box text set, 按钮1
//             clicked, the result boxes filled), against the store's scan
//             alone (RecordStore goTo(1) + search with the same condition)
//   Lookup1M  the tool's lookup of the last of a million records, against one
//             prepared SQLite statement stepped over the same file comparing
//             the ID column
// The manual time is the tool's; the counters give, per repetition, the
// median tool time, the median floor time and the median ratio of the pairs,
// all in seconds. Emptying the result boxes between lookups is not timed.
//
//   bench_lookup [--store=PATH] [Google Benchmark flags]
#include "MillionStore.h"

#include "app/Application.h"
#include "lookup/CandidateLookup.h"
#include "platform/QtPrintService.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "register/SeedCandidates.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

QString storePath;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tool started as it starts for a user, in a folder of its own, where its
// first start seeds the 41-candidate register.
struct SeededTool {
    SeededTool() : tool(printer, clock)
    {
        QDir::setCurrent(folder.path());
        tool.start();
        QCoreApplication::processEvents();
        auto& window = tool.window();
        search = window.findChild<QLineEdit*>(QStringLiteral(u"编辑框1"));
        find = window.findChild<QPushButton*>(QStringLiteral(u"按钮1"));
        for (const char16_t* name : {u"编辑框_姓名", u"编辑框_身份证号码", u"编辑框_准考证号",
                                     u"编辑框_考试时间", u"编辑框_其他事项"})
            boxes.push_back(window.findChild<QLineEdit*>(QString::fromUtf16(name)));
        idBox = boxes[1];
        wanted = textcodec::fromText(seedCandidates().back().idNumber);
    }

    QTemporaryDir folder;
    QtPrintService printer;
    SystemClock clock;
    Application tool;
    QLineEdit* search = nullptr;
    QPushButton* find = nullptr;
    QLineEdit* idBox = nullptr;
    std::vector<QLineEdit*> boxes;
    QString wanted;
};

// Made on first use, and gone before the QApplication it needs.
std::unique_ptr<SeededTool> seeded;

SeededTool& seededTool()
{
    if (!seeded)
        seeded = std::make_unique<SeededTool>();
    return *seeded;
}

// The medians of a repetition's pairs, as its counters.
class Pairs {
public:
    void add(double tool, double floor)
    {
        tool_.push_back(tool);
        floor_.push_back(floor);
        ratio_.push_back(floor > 0 ? tool / floor : 0);
    }
    void report(benchmark::State& state)
    {
        state.counters["tool"] = median(tool_);
        state.counters["floor"] = median(floor_);
        state.counters["ratio"] = median(ratio_);
    }

private:
    static double median(std::vector<double>& values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    std::vector<double> tool_, floor_, ratio_;
};

void Lookup41(benchmark::State& state)
{
    SeededTool& tool = seededTool();
    tool.search->setText(tool.wanted);
    RecordStore store;
    if (!store.open(CandidateRegister::kFileName)) {
        state.SkipWithError("cannot open the seeded register");
        return;
    }
    const Text typed = seedCandidates().back().idNumber;
    const TextView wanted = typed;

    const auto throughWindow = [&] {
        // The boxes hold nothing before each lookup, as after a miss.
        for (QLineEdit* box : tool.boxes)
            box->clear();
        const auto start = Clock::now();
        tool.find->click();
        const double took = secondsSince(start);
        return tool.idBox->text() == tool.wanted ? took : -1;
    };
    const auto storeScan = [&] {
        const auto start = Clock::now();
        store.goTo(1);
        const bool found =
            store.search([&] { return store.readField(CandidateRegister::kIdNumber) == wanted; });
        const double took = secondsSince(start);
        return found ? took : -1;
    };

    Pairs pairs;
    long long round = 0;
    for (auto _ : state) {
        if (++round % 256 == 0)
            QCoreApplication::processEvents();
        const bool toolFirst = round % 2 == 0;
        const double floor1 = toolFirst ? 0 : storeScan();
        const double took = throughWindow();
        const double floor = toolFirst ? storeScan() : floor1;
        if (took < 0 || floor < 0) {
            state.SkipWithError(took < 0 ? "the lookup did not fill the result boxes"
                                         : "the scan found nothing");
            break;
        }
        state.SetIterationTime(took);
        pairs.add(took, floor);
    }
    pairs.report(state);
}

// The floor: one statement, stepped until the ID column holds the number.
class SqliteScan {
public:
    SqliteScan(const QString& path, Text wanted) : wanted_(std::move(wanted))
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &database_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            return;
        // f2 is the ID number field of the register's layout.
        sqlite3_prepare_v2(database_, "SELECT recno, f2 FROM records ORDER BY recno", -1, &scan_,
                           nullptr);
    }
    ~SqliteScan()
    {
        sqlite3_finalize(scan_);
        sqlite3_close(database_);
    }
    SqliteScan(const SqliteScan&) = delete;
    SqliteScan& operator=(const SqliteScan&) = delete;

    explicit operator bool() const { return scan_ != nullptr; }

    sqlite3_int64 find()
    {
        sqlite3_int64 found = 0;
        while (sqlite3_step(scan_) == SQLITE_ROW) {
            const auto* id = static_cast<const char*>(sqlite3_column_blob(scan_, 1));
            if (static_cast<size_t>(sqlite3_column_bytes(scan_, 1)) == wanted_.size() &&
                std::memcmp(id, wanted_.data(), wanted_.size()) == 0) {
                found = sqlite3_column_int64(scan_, 0);
                break;
            }
        }
        sqlite3_reset(scan_);
        return found;
    }

private:
    Text wanted_;
    sqlite3* database_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
};

void Lookup1M(benchmark::State& state)
{
    RecordStore store;
    const Text last = millionstore::idNumberOf(millionstore::kRecords);
    SqliteScan scan(storePath, last);
    if (!store.open(textcodec::toText(storePath)) || !scan) {
        state.SkipWithError("cannot open the million-record store");
        return;
    }
    // The window is only what the lookup reads the ID from and writes into.
    MainWindow window;
    CandidateLookup lookup(store, window.services());
    window.services().setText(Control::编辑框1, last);

    const auto toolLookup = [&] {
        window.services().setText(Control::编辑框_身份证号码, {});
        const auto start = Clock::now();
        lookup.findById();
        const double took = secondsSince(start);
        return window.services().text(Control::编辑框_身份证号码) == last ? took : -1;
    };
    const auto floorScan = [&] {
        const auto start = Clock::now();
        const sqlite3_int64 found = scan.find();
        const double took = secondsSince(start);
        return found == millionstore::kRecords ? took : -1;
    };

    Pairs pairs;
    long long round = 0;
    for (auto _ : state) {
        const bool toolFirst = ++round % 2 == 0;
        const double floor1 = toolFirst ? 0 : floorScan();
        const double took = toolLookup();
        const double floor = toolFirst ? floorScan() : floor1;
        if (took < 0 || floor < 0) {
            state.SkipWithError("a lookup did not find the last record");
            break;
        }
        state.SetIterationTime(took);
        pairs.add(took, floor);
    }
    pairs.report(state);
}

}  // namespace

BENCHMARK(Lookup41)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.1);
BENCHMARK(Lookup1M)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our one flag goes before Google Benchmark sees the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--store=", 8) == 0)
            storePath = QString::fromLocal8Bit(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    QApplication app(argc, argv);
    if (storePath.isEmpty())
        storePath = QCoreApplication::applicationDirPath() + QStringLiteral("/../store-1m.edb");
    storePath = QDir(storePath).absolutePath();
    bool built = false;
    if (!millionstore::ensure(storePath, &built)) {
        std::fprintf(stderr, "bench_lookup: cannot build %s\n", qPrintable(storePath));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    seeded.reset();
    benchmark::Shutdown();
    return 0;
}
