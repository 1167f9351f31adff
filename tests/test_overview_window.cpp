#include "checkin/ArrivalsChart.h"
#include "checkin/DoorOptions.h"
#include "checkin/OverviewWindow.h"
#include "support/MadeUpCandidates.h"
#include "support/OverviewTables.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The chief's overview in-process, on a register the built
// admission-register imported and arrivals its arrive recorded: each room's
// counts and its green, the doors, the arrivals per minute, a new arrival
// followed while the window is open, conflicts read through the store, and
// the list of the absent written to a PDF.
namespace {

// A clock the test sets: the doors are judged by how long ago they scanned.
class SetClock final : public Clock {
public:
    CalendarDate today() const override { return {moment.date().year(), moment.date().month(), moment.date().day()}; }
    TimeOfDay timeOfDay() const override
    {
        return {moment.time().hour(), moment.time().minute(), moment.time().second()};
    }
    QDateTime moment{QDate(2026, 6, 7), QTime(8, 30)};
};

struct Sitter {
    QString name;
    QString id;
    QString admissionNumber;
};

// Room 01 has three, room 02 one; 赵强 sits the afternoon.
const std::vector<Sitter>& sitters()
{
    static const std::vector<Sitter> all{
        {QStringLiteral(u"张伟"), withCheckCharacter(QStringLiteral("11010519900307123")), QStringLiteral("KSZX-01-01")},
        {QStringLiteral(u"李娜"), withCheckCharacter(QStringLiteral("31011519851111456")), QStringLiteral("KSZX-01-02")},
        {QStringLiteral(u"刘洋"), withCheckCharacter(QStringLiteral("32010219921212345")), QStringLiteral("KSZX-01-03")},
        {QStringLiteral(u"王芳"), withCheckCharacter(QStringLiteral("44030119790505780")), QStringLiteral("KSZX-02-01")},
        {QStringLiteral(u"赵强"), withCheckCharacter(QStringLiteral("51010720000229001")), QStringLiteral("KSZX-03-01")},
    };
    return all;
}

QByteArray sheet()
{
    QString text = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (const Sitter& sitter : sitters())
        text += QStringLiteral("%1,%2,%3,%4,\n")
                    .arg(sitter.name, sitter.id, sitter.admissionNumber,
                         sitter.name == QStringLiteral(u"赵强") ? kAfternoon : kMorning);
    return text.toUtf8();
}

void arriveAt(const QString& door, const QStringList& scans)
{
    const ToolRun run = runRegisterTool(QStringList{QStringLiteral("arrive"), kRegisterFile} + scans +
                                            QStringList{QStringLiteral("--door"), door},
                                        QDir::currentPath());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + QString::fromUtf8(run.out)));
}

QStringList headersOf(const QTableWidget& table)
{
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c)
        headers << table.horizontalHeaderItem(c)->text();
    return headers;
}

KeptScan keptScan(Verdict verdict, const QString& door, const QString& time, const QString& sitting = kMorning,
                  bool voided = false)
{
    KeptScan scan;
    scan.entry.verdict = verdict;
    scan.entry.door = door;
    scan.entry.time = {QStringLiteral("2026-06-07 ") + time, QStringLiteral("Asia/Shanghai +08:00")};
    scan.entry.sitting = Text::fromBytes(sitting.toLatin1().toStdString());
    scan.voided = voided;
    return scan;
}

// A store that holds one conflict and nothing else: what a server keeps
// when a door that was cut off delivers an arrival another door had taken.
class ConflictStore final : public ArrivalsStore {
public:
    bool liveArrival(TextView, TextView, std::optional<KeptArrival>* arrival, QString*) override
    {
        arrival->reset();
        return true;
    }
    AdmitOutcome admit(const ScanEntry&) override { return {}; }
    bool keepScan(const ScanEntry&, QString*) override { return false; }
    VoidOutcome voidLatest(const QString&, const ScanTime&, const QString&) override { return {}; }
    std::optional<std::map<Text, long long>> arrivalsByRoom(TextView) override { return std::map<Text, long long>{}; }
    std::optional<std::unordered_set<std::string>> arrivedIds(TextView) override
    {
        return std::unordered_set<std::string>{};
    }
    bool forEachScan(const std::function<void(const KeptScan&)>&, QString*) override { return true; }
    std::optional<std::vector<ArrivalConflict>> conflicts(QString*) override
    {
        ArrivalConflict conflict;
        conflict.idNumber = Text::fromBytes(sitters()[0].id.toStdString());
        conflict.sitting = Text::fromBytes(kMorning.toStdString());
        conflict.room = Text::fromBytes("01");
        conflict.first = {1, {QStringLiteral("2026-06-07 08:10:00"), QString()}, QStringLiteral(u"东门")};
        conflict.second = {2, {QStringLiteral("2026-06-07 08:11:30"), QString()}, QStringLiteral(u"西门")};
        return std::vector<ArrivalConflict>{conflict};
    }
};

class ConflictSource final : public OverviewSource {
public:
    explicit ConflictSource(std::unique_ptr<CheckInRegister> opened) : register_(std::move(opened)) {}
    CheckInRegister& checkInRegister() override { return *register_; }
    ArrivalsStore* arrivals() override { return &store_; }
    QString problem() const override { return {}; }

private:
    std::unique_ptr<CheckInRegister> register_;
    ConflictStore store_;
};

}  // namespace

class OverviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roomsAreCountedAndFullOnesGreen();
    void doorsAreListedAndJudgedByTheirLastScan_data();
    void doorsAreListedAndJudgedByTheirLastScan();
    void doorPresence_data();
    void doorPresence();
    void arrivalsPerMinute_data();
    void arrivalsPerMinute();
    void chartIsToldInWords();
    void newArrivalIsFollowedWithoutARestart();
    void conflictsComeFromTheStore();
    void arrivalsOfAnotherRegisterAreSaidAndLeftAlone();
    void printWritesTheAbsentToAPdf();
    void commandLine_data();
    void commandLine();

private:
    void openOverview(const QString& sitting = kMorning);
    QTableWidget* table(const QString& name) const;
    void verifyReadable() const;
    ScanTime lastScanKept();

    QTemporaryDir imported_;
    std::unique_ptr<WorkFolder> folder_;
    SetClock clock_;
    QString askedPdf_;
    std::unique_ptr<OverviewWindow> window_;
};

void OverviewWindowTest::initTestCase()
{
    QVERIFY(imported_.isValid());
    writeFile(imported_.filePath(QStringLiteral(u"考生.csv")), sheet());
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"考生.csv"), QStringLiteral("-o"),
                                         kRegisterFile},
                                        imported_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Another venue's register: its arrivals are not this one's.
    writeFile(imported_.filePath(QStringLiteral(u"别处.csv")),
              (QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n") + sitters()[0].name + u',' +
               madeUpId(7) + QStringLiteral(",KSZX-01-01,") + kMorning + QStringLiteral(",\n"))
                  .toUtf8());
    const ToolRun other = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"别处.csv"), QStringLiteral("-o"),
                                           QStringLiteral(u"别处.edb")},
                                          imported_.path());
    QVERIFY2(other.exitCode == 0, qPrintable(other.err));
}

void OverviewWindowTest::init()
{
    folder_ = std::make_unique<WorkFolder>();
    QVERIFY(QFile::copy(imported_.filePath(kRegisterFile), kRegisterFile));
    clock_.moment = QDateTime(QDate(2026, 6, 7), QTime(8, 30));
    askedPdf_.clear();
}

void OverviewWindowTest::cleanup()
{
    window_.reset();
    folder_.reset();
}

void OverviewWindowTest::openOverview(const QString& sitting)
{
    window_ = std::make_unique<OverviewWindow>(std::make_unique<ArrivalsFileSource>(openRegister()), sitting, clock_,
                                               [this](QWidget*) { return askedPdf_; });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QTableWidget* OverviewWindowTest::table(const QString& name) const { return tableIn(*window_, name); }

// Each widget a person reads is named for the screen reader, tells it what
// it shows, and no whole ID number is anywhere.
void OverviewWindowTest::verifyReadable() const
{
    for (const QString& name : {QStringLiteral(u"总览_考场"), QStringLiteral(u"总览_门"), QStringLiteral(u"总览_冲突"),
                                QStringLiteral(u"总览_图"), QStringLiteral(u"按钮_打印缺考"), QStringLiteral(u"总览_说明")})
        QVERIFY2(window_->findChild<QWidget*>(name), qPrintable(name));
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        QCOMPARE(widget->accessibleName(), widget->objectName());
        if (const auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->accessibleDescription(), label->text());
        if (const auto* shown = qobject_cast<QTableWidget*>(widget)) {
            for (int r = 0; r < shown->rowCount(); ++r)
                for (const QString& cell : rowOf(*shown, r))
                    QVERIFY2(shown->accessibleDescription().contains(cell), qPrintable(cell));
        }
        for (const Sitter& sitter : sitters())
            QVERIFY2(!widget->accessibleDescription().contains(sitter.id), qPrintable(widget->objectName()));
    }
}

ScanTime OverviewWindowTest::lastScanKept()
{
    ArrivalsFile file;
    ArrivalsProblem problem;
    CheckInRegister opened;
    if (opened.open(kRegisterFile, {}) != CheckInRegister::Problem::None ||
        !file.open(ArrivalsFile::pathFor(kRegisterFile), opened.fingerprint(), ArrivalsFile::Opening::ExistingOnly,
                   &problem))
        qFatal("the arrivals do not open");
    ScanTime last;
    QString error;
    file.forEachScan([&](const KeptScan& scan) { last = scan.entry.time; }, &error);
    return last;
}

void OverviewWindowTest::roomsAreCountedAndFullOnesGreen()
{
    arriveAt(QStringLiteral(u"1号门"), {sitters()[0].id, sitters()[1].admissionNumber});
    arriveAt(QStringLiteral(u"2号门"), {sitters()[3].id});
    openOverview();
    QTableWidget* rooms = table(QStringLiteral(u"总览_考场"));
    QCOMPARE(headersOf(*rooms), (QStringList{QStringLiteral(u"考场"), QStringLiteral(u"应到"), QStringLiteral(u"实到"),
                                             QStringLiteral(u"缺考")}));
    QCOMPARE(rooms->rowCount(), 2);
    QCOMPARE(rowOf(*rooms, 0), (QStringList{QStringLiteral("01"), QStringLiteral("3"), QStringLiteral("2"),
                                            QStringLiteral("1")}));
    QCOMPARE(rowOf(*rooms, 1), (QStringList{QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("1"),
                                            QStringLiteral("0")}));
    const auto green = [&](int row) {
        const QColor colour = rooms->item(row, 0)->background().color();
        return rooms->item(row, 0)->background().style() != Qt::NoBrush && colour.green() > colour.red() + 20 &&
               colour.green() > colour.blue() + 20;
    };
    QVERIFY(!green(0));
    QVERIFY(green(1));
    // Every sitting: the afternoon's room too, named with its sitting.
    window_.reset();
    openOverview(QString());
    QCOMPARE(table(QStringLiteral(u"总览_考场"))->rowCount(), 3);
    QCOMPARE(rowOf(*table(QStringLiteral(u"总览_考场")), 2),
             (QStringList{kAfternoon + QStringLiteral(u" · 03"), QStringLiteral("1"), QStringLiteral("0"),
                          QStringLiteral("1")}));
    verifyReadable();
}

void OverviewWindowTest::doorsAreListedAndJudgedByTheirLastScan_data()
{
    QTest::addColumn<int>("secondsAfterLastScan");
    QTest::addColumn<QString>("state");
    QTest::newRow("a minute after") << 60 << QStringLiteral(u"在线");
    QTest::newRow("five minutes after") << overview::kQuietSecondsOffline << QStringLiteral(u"在线");
    QTest::newRow("six minutes after") << 360 << QStringLiteral(u"离线");
}

void OverviewWindowTest::doorsAreListedAndJudgedByTheirLastScan()
{
    QFETCH(int, secondsAfterLastScan);
    QFETCH(QString, state);
    arriveAt(QStringLiteral(u"东门"), {sitters()[0].id});
    // A refused scan is a door at work too.
    const ToolRun refused = runRegisterTool(
        {QStringLiteral("arrive"), kRegisterFile, sitters()[0].id, QStringLiteral("--door"), QStringLiteral(u"西门")},
        QDir::currentPath());
    QCOMPARE(refused.exitCode, 1);
    const ScanTime last = lastScanKept();
    clock_.moment = overview::localMoment(last).addSecs(secondsAfterLastScan);
    openOverview();
    QTableWidget* doors = table(QStringLiteral(u"总览_门"));
    QCOMPARE(doors->rowCount(), 2);
    QCOMPARE(rowOf(*doors, 1), (QStringList{QStringLiteral(u"西门"), state, last.timeOfDay()}));
    QCOMPARE(rowOf(*doors, 0)[0], QStringLiteral(u"东门"));
    verifyReadable();
}

void OverviewWindowTest::doorPresence_data()
{
    QTest::addColumn<QString>("lastScan");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("online");
    QTest::newRow("just now") << QStringLiteral("08:12:05") << QStringLiteral("08:12:05") << true;
    QTest::newRow("at the limit") << QStringLiteral("08:12:05") << QStringLiteral("08:17:05") << true;
    QTest::newRow("a second past it") << QStringLiteral("08:12:05") << QStringLiteral("08:17:06") << false;
    QTest::newRow("a clock put back") << QStringLiteral("08:12:05") << QStringLiteral("08:02:00") << true;
    QTest::newRow("not a time we keep") << QStringLiteral("soon") << QStringLiteral("08:02:00") << false;
}

void OverviewWindowTest::doorPresence()
{
    QFETCH(QString, lastScan);
    QFETCH(QString, now);
    QFETCH(bool, online);
    const std::vector<KeptScan> scans{keptScan(Verdict::Passed, QStringLiteral(u"北门"), QStringLiteral("07:00:00")),
                                      keptScan(Verdict::NotHere, QStringLiteral(u"北门"), lastScan)};
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-06-07 ") + now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::vector<overview::DoorSeen> doors = overview::doorsSeen(scans, at, std::nullopt);
    QCOMPARE(doors.size(), size_t(1));
    QCOMPARE(doors[0].online, online);
    // A store that knows its connections is believed over the clock.
    QCOMPARE(overview::doorsSeen(scans, at, std::set<QString>{QStringLiteral(u"北门")})[0].online, true);
    QCOMPARE(overview::doorsSeen(scans, at, std::set<QString>{})[0].online, false);
}

void OverviewWindowTest::arrivalsPerMinute_data()
{
    using Counts = QList<QList<long long>>;
    QTest::addColumn<std::vector<KeptScan>>("scans");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("doors");
    QTest::addColumn<Counts>("counts");
    const QString east = QStringLiteral(u"东门"), west = QStringLiteral(u"西门");

    QTest::newRow("nobody yet") << std::vector<KeptScan>{} << QString() << QStringList{} << Counts{};
    QTest::newRow("two doors over three minutes")
        << std::vector<KeptScan>{keptScan(Verdict::Passed, east, QStringLiteral("08:00:10")),
                                 keptScan(Verdict::Passed, west, QStringLiteral("08:00:30")),
                                 keptScan(Verdict::Passed, east, QStringLiteral("08:00:59")),
                                 keptScan(Verdict::Passed, east, QStringLiteral("08:02:00"))}
        << QStringLiteral("08:00") << QStringList{east, west} << Counts{{2, 0, 1}, {1, 0, 0}};
    QTest::newRow("refusals, voided arrivals and another sitting are no arrivals")
        << std::vector<KeptScan>{keptScan(Verdict::Passed, east, QStringLiteral("08:01:00")),
                                 keptScan(Verdict::AlreadyArrived, east, QStringLiteral("08:01:10")),
                                 keptScan(Verdict::Passed, east, QStringLiteral("08:01:20"), kMorning, true),
                                 keptScan(Verdict::Undone, east, QStringLiteral("08:01:30")),
                                 keptScan(Verdict::TooLate, west, QStringLiteral("08:03:00")),
                                 keptScan(Verdict::Passed, west, QStringLiteral("08:05:00"), kAfternoon)}
        << QStringLiteral("08:01") << QStringList{east} << Counts{{1}};
    QTest::newRow("a clock put back: the earliest minute starts the chart")
        << std::vector<KeptScan>{keptScan(Verdict::Passed, east, QStringLiteral("08:10:00")),
                                 keptScan(Verdict::Passed, east, QStringLiteral("08:08:30"))}
        << QStringLiteral("08:08") << QStringList{east} << Counts{{1, 0, 1}};
}

void OverviewWindowTest::arrivalsPerMinute()
{
    using Counts = QList<QList<long long>>;
    QFETCH(std::vector<KeptScan>, scans);
    QFETCH(QString, first);
    QFETCH(QStringList, doors);
    QFETCH(Counts, counts);
    const overview::ArrivalsPerMinute counted = overview::countPerMinute(scans, kMorning);
    QCOMPARE(counted.first.isValid() ? counted.first.toString(QStringLiteral("HH:mm")) : QString(), first);
    QStringList doorsCounted;
    Counts countsCounted;
    for (const overview::DoorMinutes& door : counted.doors) {
        doorsCounted << door.door;
        countsCounted << QList<long long>(door.counts.begin(), door.counts.end());
        QCOMPARE(static_cast<int>(door.counts.size()), counted.minutes);
    }
    QCOMPARE(doorsCounted, doors);
    QCOMPARE(countsCounted, counts);
}

void OverviewWindowTest::chartIsToldInWords()
{
    arriveAt(QStringLiteral(u"东门"), {sitters()[0].id, sitters()[1].id});
    openOverview();
    auto* chart = window_->findChild<ArrivalsChart*>(QStringLiteral(u"总览_图"));
    QVERIFY(chart);
    QCOMPARE(chart->accessibleName(), QStringLiteral(u"总览_图"));
    QCOMPARE(chart->counts().doors.size(), size_t(1));
    long long total = 0;
    for (const long long count : chart->counts().doors[0].counts)
        total += count;
    QCOMPARE(total, 2LL);
    QCOMPARE(chart->accessibleDescription(), ArrivalsChart::describe(chart->counts()));
    QVERIFY2(chart->accessibleDescription().contains(QStringLiteral(u"东门 共 2 人")),
             qPrintable(chart->accessibleDescription()));
}

// No arrivals file at the start: the first door's scan makes it, and the
// scans after it are followed as they are kept.
void OverviewWindowTest::newArrivalIsFollowedWithoutARestart()
{
    openOverview();
    QTableWidget* rooms = table(QStringLiteral(u"总览_考场"));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("0"));
    QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 0);
    arriveAt(QStringLiteral(u"1号门"), {sitters()[0].id});
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(*rooms, 0)[2], QStringLiteral("1"), 20000);
    arriveAt(QStringLiteral(u"2号门"), {sitters()[1].id, sitters()[2].id});
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(*rooms, 0)[2], QStringLiteral("3"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(table(QStringLiteral(u"总览_门"))->rowCount(), 2, 20000);
    QVERIFY(rooms->item(0, 0)->background().style() != Qt::NoBrush);  // room 01 is full now
    verifyReadable();
}

void OverviewWindowTest::conflictsComeFromTheStore()
{
    openOverview();
    // A file never holds one, and the list stands empty under its header.
    QTableWidget* empty = table(QStringLiteral(u"总览_冲突"));
    QCOMPARE(empty->rowCount(), 0);
    QCOMPARE(headersOf(*empty).size(), 6);
    window_ = std::make_unique<OverviewWindow>(std::make_unique<ConflictSource>(openRegister()), kMorning, clock_);
    QTableWidget* conflicts = table(QStringLiteral(u"总览_冲突"));
    QCOMPARE(conflicts->rowCount(), 1);
    QCOMPARE(rowOf(*conflicts, 0),
             (QStringList{maskedAsExpected(sitters()[0].id), QStringLiteral("01"), QStringLiteral(u"东门"),
                          QStringLiteral("08:10:00"), QStringLiteral(u"西门"), QStringLiteral("08:11:30")}));
    verifyReadable();
}

void OverviewWindowTest::arrivalsOfAnotherRegisterAreSaidAndLeftAlone()
{
    QVERIFY(QFile::copy(imported_.filePath(QStringLiteral(u"别处.edb")), QStringLiteral(u"别处.edb")));
    const ToolRun run = runRegisterTool({QStringLiteral("arrive"), QStringLiteral(u"别处.edb"), madeUpId(7)},
                                        QDir::currentPath());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(QFile::rename(QStringLiteral(u"别处.arrivals"), ArrivalsFile::pathFor(kRegisterFile)));
    const QByteArray before = fileDigest(ArrivalsFile::pathFor(kRegisterFile));
    openOverview();
    const QString said = window_->findChild<QLabel*>(QStringLiteral(u"总览_说明"))->text();
    QVERIFY2(said.contains(QStringLiteral(u"属于另一份名册")), qPrintable(said));
    QCOMPARE(rowOf(*table(QStringLiteral(u"总览_考场")), 0)[2], QStringLiteral("0"));
    QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 0);
    window_.reset();
    QCOMPARE(fileDigest(ArrivalsFile::pathFor(kRegisterFile)), before);
}

void OverviewWindowTest::printWritesTheAbsentToAPdf()
{
    arriveAt(QStringLiteral(u"1号门"), {sitters()[0].id, sitters()[3].id});
    openOverview();
    auto* print = window_->findChild<QPushButton*>(QStringLiteral(u"按钮_打印缺考"));
    QVERIFY(print);
    // Thought better of: nothing is written.
    QTest::mouseClick(print, Qt::LeftButton);
    QVERIFY(QDir().entryList({QStringLiteral("*.pdf")}).isEmpty());

    askedPdf_ = folder_->file(QStringLiteral(u"缺考名单.pdf"));
    QTest::mouseClick(print, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(askedPdf_));
    QCOMPARE(modeOf(askedPdf_), mode_t(0600));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {askedPdf_, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains(QStringLiteral(u"考场：01")));
    QVERIFY(pages[0].contains(sitters()[1].name));
    QVERIFY(pages[0].contains(sitters()[2].name));
    QVERIFY(!pages[0].contains(sitters()[0].name));  // arrived
    QVERIFY(pages[0].contains(maskedAsExpected(sitters()[1].id)));
    QVERIFY(!pages[1].contains(sitters()[3].name));
    QVERIFY(!pages.join(QString()).contains(sitters()[4].name));  // the afternoon is not this sitting
    auto* printed = window_->findChild<QLabel*>(QStringLiteral(u"总览_打印结果"));
    QVERIFY(printed);
    QVERIFY2(printed->text().contains(QStringLiteral(u"2 名缺考")), qPrintable(printed->text()));
    verifyReadable();
}

void OverviewWindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("overview");
    QTest::addColumn<QString>("registerPath");
    QTest::addColumn<QString>("sitting");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("server");  // empty: the arrivals file beside the register
    QTest::newRow("a door") << QStringList{} << false << kRegisterFile << QString() << QString() << QString();
    QTest::newRow("the overview") << QStringList{QStringLiteral("--overview")} << true << kRegisterFile << QString()
                                  << QString() << QString();
    QTest::newRow("of a register, one sitting")
        << QStringList{QStringLiteral("--overview"), QStringLiteral("a.edb"), QStringLiteral("--exam-time"), kMorning}
        << true << QStringLiteral("a.edb") << kMorning << QString() << QString();
    QTest::newRow("with a door's option") << QStringList{QStringLiteral("--overview"), QStringLiteral("--door=1")}
                                          << true << QString() << QString()
                                          << QStringLiteral(u"--overview 只看总览，不能与 --door 同用") << QString();
    QTest::newRow("with a cut-off")
        << QStringList{QStringLiteral("--cutoff"), QStringLiteral("08:45"), QStringLiteral("--overview")} << true
        << QString() << QString() << QStringLiteral(u"--overview 只看总览，不能与 --cutoff 同用") << QString();
    const QString venue = QStringLiteral("postgresql://chief@127.0.0.1:5999/venue");
    QTest::newRow("following the venue's server")
        << QStringList{QStringLiteral("--overview"), QStringLiteral("--server"), venue, QStringLiteral("a.edb")}
        << true << QStringLiteral("a.edb") << QString() << QString() << venue;
    // Refused before anything connects, as for a door.
    QTest::newRow("a server carrying a password")
        << QStringList{QStringLiteral("--overview"),
                       QStringLiteral("--server=postgresql://chief:secret@127.0.0.1:5999/venue")}
        << true << QString() << QString()
        << QStringLiteral(u"--server 的地址含有密码；命令行上的密码别的用户用 ps 就能看到，所以不用它。"
                          u"请去掉密码，把它写进 ~/.pgpass（权限 0600）或 PGPASSFILE 指定的文件")
        << QString();
}

void OverviewWindowTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, overview);
    QFETCH(QString, registerPath);
    QFETCH(QString, sitting);
    QFETCH(QString, error);
    QString said;
    const std::optional<DoorOptions> options = parseDoorOptions(arguments, QStringLiteral("host"), &said);
    QCOMPARE(said, error);
    QCOMPARE(options.has_value(), error.isEmpty());
    if (!options)
        return;
    QCOMPARE(options->overview, overview);
    QCOMPARE(options->registerPath, registerPath);
    QCOMPARE(options->settings.sitting, sitting);
    QTEST(options->server ? options->server->text : QString(), "server");
}


QTEST_MAIN(OverviewWindowTest)
#include "test_overview_window.moc"
