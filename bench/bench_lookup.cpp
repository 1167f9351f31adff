// The in-process figures, as Google Benchmark cases that each time the tool
// and its floor in pairs (TimedPairs.h):
//   Lookup41  findCandidate on the seeded 41-candidate register, opened as the
//             window opens it, against BareLookup (one prepared statement that
//             finds the ID, one that reads the record's five columns) on the
//             same file; no window
//   Click41   one lookup through the real window (search button clicked, the
//             result boxes filled), against BareLookup plus the five values
//             decoded and set into the five QLineEdits of a bare window
//   Lookup1M  findCandidate for the last of a million records, against the
//             statement that finds the ID alone, on the same file
//   Lookup1MImported  the same on the register `admission-register import`
//             made of the million-row sheet, which has the ID's index
// The manual time is the tool's; the counters give, per repetition, the
// median tool time, the median floor time and the median ratio of the pairs,
// all in seconds. What comes between lookups (emptying the boxes) is not timed.
//
//   bench_lookup [--store=PATH] [--imported=PATH] [Google Benchmark flags]
#include "BareDecoder.h"
#include "BareLookup.h"
#include "BareWindow.h"
#include "BenchSheets.h"
#include "MillionStore.h"
#include "TimedPairs.h"

#include "app/Application.h"
#include "app/ControlTable.h"
#include "lookup/CandidateLookup.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "app/QtPrintService.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "register/SeedCandidates.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

QString storePath;
QString importedPath;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString registerPathIn(const QTemporaryDir& folder)
{
    return folder.filePath(textcodec::fromText(CandidateRegister::fileName()));
}

// The register as the tool's first start leaves it, made in a folder of its
// own without any window, and open for reading as the window's store is.
struct SeededRegister {
    SeededRegister()
    {
        QDir::setCurrent(folder.path());
        CandidateRegister(store, files).openOrCreate();
    }

    QTemporaryDir folder;
    FileSystem files;
    RecordStore store;
};

// The tool started as it starts for a user, in a folder of its own, where its
// first start seeds the 41-candidate register.
struct SeededTool {
    SeededTool() : tool(printer, clock)
    {
        QDir::setCurrent(folder.path());
        tool.start();
        QCoreApplication::processEvents();
        search = control<QLineEdit>(Control::SearchBox);
        find = control<QPushButton>(Control::SearchButton);
        for (const Control box : {Control::NameBox, Control::IdNumberBox,
                                  Control::AdmissionNumberBox, Control::ExamTimeBox,
                                  Control::RemarksBox})
            boxes.push_back(control<QLineEdit>(box));
        idBox = boxes[1];
    }

    template <typename Widget>
    Widget* control(Control which)
    {
        return tool.window().findChild<Widget*>(QString::fromUtf16(controlRow(which).objectName));
    }

    QTemporaryDir folder;
    QtPrintService printer;
    SystemClock clock;
    Application tool;
    QLineEdit* search = nullptr;
    QPushButton* find = nullptr;
    QLineEdit* idBox = nullptr;
    std::vector<QLineEdit*> boxes;
};

// The bare window on screen beside the tool's, for the click's floor.
struct BareScreen {
    BareScreen() : edits(buildBareWindow(window))
    {
        window.show();
        QCoreApplication::processEvents();
        results.assign(edits.begin() + 1, edits.end());
    }

    QWidget window;
    std::vector<QLineEdit*> edits;
    std::vector<QLineEdit*> results;
};

// Made on first use, and gone before the QApplication they need.
std::unique_ptr<SeededRegister> seededRegister;
std::unique_ptr<SeededTool> seededTool;
std::unique_ptr<BareScreen> bareScreen;

template <typename Made>
Made& madeOnce(std::unique_ptr<Made>& made)
{
    if (!made)
        made = std::make_unique<Made>();
    return *made;
}

using timedpairs::timePairs;

const Text& lastSeededId()
{
    static const Text id = Text::fromBytes(seedCandidates().back().idNumber);
    return id;
}

void Lookup41(benchmark::State& state)
{
    SeededRegister& seeded = madeOnce(seededRegister);
    BareLookup bare(registerPathIn(seeded.folder));
    if (!seeded.store.isOpen() || !bare) {
        state.SkipWithError("cannot open the seeded register");
        return;
    }
    const Text& wanted = lastSeededId();
    timePairs(
        state,
        [&] {
            const auto start = Clock::now();
            const auto found = findCandidate(seeded.store, wanted);
            const double took = secondsSince(start);
            return found && found->values[1] == wanted ? took : -1;
        },
        [&] {
            const auto start = Clock::now();
            const auto found = bare.find(wanted.bytes());
            const double took = secondsSince(start);
            return found && (*found)[1] == wanted.bytes() ? took : -1;
        });
}

void Click41(benchmark::State& state)
{
    SeededTool& tool = madeOnce(seededTool);
    BareScreen& screen = madeOnce(bareScreen);
    BareLookup bare(registerPathIn(tool.folder));
    if (!tool.tool.store().isOpen() || !bare || !tool.search || !tool.find || !tool.idBox) {
        state.SkipWithError("the seeded tool or its register is not there");
        return;
    }
    BareDecoder decoder;
    const std::string wanted(lastSeededId().bytes());
    const QString typed = QString::fromLatin1(wanted);
    const QString missing = QStringLiteral("000000000000000000");

    timePairs(
        state,
        [&] {
            // The window as a miss leaves it: the result boxes empty, the save
            // button disabled.
            tool.search->setText(missing);
            tool.find->click();
            tool.search->setText(typed);
            const auto start = Clock::now();
            tool.find->click();
            const double took = secondsSince(start);
            return tool.idBox->text() == typed ? took : -1;
        },
        [&] {
            for (QLineEdit* box : screen.results)
                box->clear();
            const auto start = Clock::now();
            if (const auto found = bare.find(wanted))
                for (size_t box = 0; box < screen.results.size(); ++box)
                    screen.results[box]->setText(decoder.decode((*found)[box]));
            const double took = secondsSince(start);
            return screen.results[1]->text() == typed ? took : -1;
        },
        [] { QCoreApplication::processEvents(); });
}

// findCandidate of `last`, the record numbered `record` of the file at
// `path`, against the bare statement on the same file.
void lookUpLast(benchmark::State& state, const QString& path, const Text& last, long long record)
{
    RecordStore store;
    BareLookup bare(path);
    if (!store.open(textcodec::toText(path)) || !bare) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot open %1").arg(path)));
        return;
    }
    timePairs(
        state,
        [&] {
            const auto start = Clock::now();
            const auto found = findCandidate(store, last);
            const double took = secondsSince(start);
            return found && found->values[1] == last ? took : -1;
        },
        [&] {
            const auto start = Clock::now();
            const long long found = bare.firstRecord(last.bytes());
            const double took = secondsSince(start);
            return found == record ? took : -1;
        });
}

void Lookup1M(benchmark::State& state)
{
    lookUpLast(state, storePath, millionstore::idNumberOf(millionstore::kRecords), millionstore::kRecords);
}

void Lookup1MImported(benchmark::State& state)
{
    if (importedPath.isEmpty()) {
        state.SkipWithError("no imported register given (--imported=PATH)");
        return;
    }
    lookUpLast(state, importedPath, textcodec::toText(benchsheets::row(benchsheets::kMillion)[1]),
               benchsheets::kMillion);
}

}  // namespace

BENCHMARK(Lookup41)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.1);
BENCHMARK(Click41)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.1);
BENCHMARK(Lookup1M)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Lookup1MImported)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::vector<QString> flags = timedpairs::ownFlags(argc, argv, {"--store=", "--imported="});
    storePath = flags[0];
    if (!flags[1].isEmpty())
        importedPath = QDir(flags[1]).absolutePath();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    QApplication app(argc, argv);
    if (storePath.isEmpty())
        storePath = QCoreApplication::applicationDirPath() + QStringLiteral("/../store-1m.edb");
    storePath = QDir(storePath).absolutePath();
    if (!millionstore::ensure(storePath)) {
        std::fprintf(stderr, "bench_lookup: cannot build %s\n", qPrintable(storePath));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    seededTool.reset();
    bareScreen.reset();
    seededRegister.reset();
    benchmark::Shutdown();
    return 0;
}
