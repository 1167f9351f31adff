// The door's in-process figures, as Google Benchmark cases that time the
// check-in window and its floor in pairs (TimedPairs.h):
//   ScanById       from the Enter key event that ends a scan of an ID number
//                  to the first paint of the card's verdict, in the real
//                  CheckInWindow shown offscreen, on the million-candidate
//                  register whose first 1,000 candidates have photos; the
//                  number typed into the input first by QTest::keyClicks
//                  (not timed), as a scanner types it
//   ScanByAdmissionNumber  the same, the admission number scanned
// against BareCard (BareCard.h) on the same register, timed the same way.
// Every scan is of one of the 1,000 with photos, going through all of them,
// and every one is a pass: two windows, one per sitting of the register, as
// two doors of one venue sharing its arrivals file, and the arrival undone
// after each card (not timed), so the next scan of that candidate passes
// again. The floor's card is emptied instead (not timed either), so that
// each scan changes its verdict as each of the window's does; the floor
// keeps its scans in a WAL file of its own beside the doors' arrivals.
//
//   bench_checkin --register=PATH [Google Benchmark flags]
#include "BareCard.h"
#include "BenchSheets.h"
#include "BenchSupport.h"
#include "TimedPairs.h"

#include "checkin/CheckInWindow.h"
#include "checkin/DoorSounds.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

QString registerPath;
constexpr long long kWithPhotos = 1000;

// The moment the watched label is next painted.
class NextPaint final : public QObject {
public:
    void watch(QObject* label)
    {
        label_ = label;
        paintNs_ = 0;
    }
    long long paintNs() const { return paintNs_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && paintNs_ == 0 && event->type() == QEvent::Paint)
            paintNs_ = benchsupport::nowNs();
        return QObject::eventFilter(watched, event);
    }

private:
    QObject* label_ = nullptr;
    long long paintNs_ = 0;
};

NextPaint* nextPaint = nullptr;

// Types `scan` into `input`, lets the window draw it, then times the Enter
// to the next paint of `verdict`; -1 when no paint came.
double timedEnter(QLineEdit& input, QLabel& verdict, const QString& scan)
{
    QTest::keyClicks(&input, scan);
    QCoreApplication::processEvents();
    nextPaint->watch(&verdict);
    const long long start = benchsupport::nowNs();
    QTest::keyClick(&input, Qt::Key_Return);
    for (int rounds = 0; nextPaint->paintNs() == 0 && rounds < 100000; ++rounds)
        QCoreApplication::processEvents();
    return nextPaint->paintNs() ? double(nextPaint->paintNs() - start) / 1e9 : -1;
}

// One door checking one sitting, over the register in a folder of its own
// (through a link, so its arrivals file is made there).
struct Door {
    Door(const QString& linked, const QString& sitting)
    {
        DoorSettings settings;
        settings.door = QStringLiteral(u"1号门");
        settings.sitting = sitting;
        CheckInProblem problem;
        std::unique_ptr<CheckIn> checkIn = CheckIn::open(linked, settings, clock, {}, &problem);
        window = std::make_unique<CheckInWindow>(std::move(checkIn), describe(problem), *sounds);
        window->show();
        input = window->findChild<QLineEdit*>(QStringLiteral(u"扫描框"));
        verdict = window->findChild<QLabel*>(QStringLiteral(u"卡片_结论"));
        name = window->findChild<QLabel*>(QStringLiteral(u"卡片_姓名"));
        undo = window->findChild<QPushButton*>(QStringLiteral(u"按钮_撤销"));
        if (verdict)
            verdict->installEventFilter(nextPaint);
    }
    bool ready() const { return input && verdict && name && undo && problemFree(); }
    bool problemFree() const { return verdict->text() != QStringLiteral(u"不能签到"); }

    SystemClock clock;
    std::unique_ptr<DoorSounds> sounds = makeToneSounds();
    std::unique_ptr<CheckInWindow> window;
    QLineEdit* input = nullptr;
    QLabel* verdict = nullptr;
    QLabel* name = nullptr;
    QPushButton* undo = nullptr;
};

struct Doors {
    Doors()
    {
        const QString linked = folder.filePath(QStringLiteral("register.edb"));
        QFile::link(registerPath, linked);
        morning = std::make_unique<Door>(linked, benchsheets::row(1)[3]);
        afternoon = std::make_unique<Door>(linked, benchsheets::row(31)[3]);
        bare = std::make_unique<BareCard>(registerPath, folder.filePath(QStringLiteral("floor.arrivals")));
        bare->verdict().installEventFilter(nextPaint);
        bare->window().show();
        QCoreApplication::processEvents();
    }
    bool ready() const { return morning->ready() && afternoon->ready() && *bare; }
    Door& doorOf(const benchsheets::Row& row) { return row[3] == benchsheets::row(1)[3] ? *morning : *afternoon; }

    QTemporaryDir folder;
    std::unique_ptr<Door> morning, afternoon;
    std::unique_ptr<BareCard> bare;
};

std::unique_ptr<Doors> doors;

// The next candidate with a photo: a stride through the thousand that
// visits every one and every room in turn.
long long nextCandidate()
{
    static long long step = 0;
    return (step++ * 383) % kWithPhotos + 1;
}

void scanEach(benchmark::State& state, int column)
{
    if (!doors)
        doors = std::make_unique<Doors>();
    if (!doors->ready()) {
        state.SkipWithError("the doors or the floor did not open the register");
        return;
    }
    benchsheets::Row row;
    const auto door = [&]() -> Door& { return doors->doorOf(row); };
    timedpairs::timePairs(
        state,
        [&] {
            const double took = timedEnter(*door().input, *door().verdict, row[static_cast<size_t>(column)]);
            const bool passed = door().verdict->text() == QStringLiteral(u"通过") && door().name->text() == row[0];
            door().undo->click();
            QCoreApplication::processEvents();
            return passed ? took : -1;
        },
        [&] {
            BareCard& bare = *doors->bare;
            bare.clear();
            const double took = timedEnter(bare.input(), bare.verdict(), row[static_cast<size_t>(column)]);
            return bare.name().text() == row[0] ? took : -1;
        },
        {}, [&] { row = benchsheets::row(nextCandidate()); });
}

void ScanById(benchmark::State& state) { scanEach(state, 1); }
void ScanByAdmissionNumber(benchmark::State& state) { scanEach(state, 2); }

}  // namespace

BENCHMARK(ScanById)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(ScanByAdmissionNumber)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    registerPath = timedpairs::ownFlags(argc, argv, {"--register="})[0];
    if (!registerPath.isEmpty())
        registerPath = QDir(registerPath).absolutePath();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    if (registerPath.isEmpty()) {
        std::fprintf(stderr, "bench_checkin: --register=PATH is needed\n");
        return 2;
    }
    QApplication app(argc, argv);
    NextPaint watch;
    nextPaint = &watch;
    benchmark::RunSpecifiedBenchmarks();
    doors.reset();
    benchmark::Shutdown();
    return 0;
}
