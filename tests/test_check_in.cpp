/*
 * Runs a door's check-in against a register file of five made-up people and compares its answers
 * with what lands in the arrivals file. init() writes that register into a new work folder before
 * each test run, each data row included, and door() opens a CheckIn over it with a clock the test
 * may move while the door is open. Stored scans are read back through openKept() on a second
 * connection. Where a rule belongs to a lower layer, the test drives readScan(), ArrivalsFile or
 * CheckInRegister directly. Several tests close a door by ending its scope before they digest or
 * overwrite its files.
 */
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "support/ChildProcess.h"
#include "support/MadeUpCandidates.h"
#include "support/PlainJpeg.h"
#include "support/SmallDisk.h"
#include "support/WorkFolder.h"
#include "venue/AbsentList.h"
#include "venue/ArrivalsFile.h"
#include "venue/CheckIn.h"
#include "venue/ScanReader.h"

#include <QTest>

#include <memory>

// The door's check-in in-process: what a scan names, the verdicts and
// their order, and the arrivals file that several doors share, against
// registers made here and a clock the test sets.
namespace {

// The date is fixed and the time starts at 08:00:00. A test that sets the time after opening a
// door expects the next scan to carry it, so the clock must be declared before the door and
// outlive it.
class SetClock final : public Clock {
public:
    CalendarDate today() const override { return {2026, 6, 7}; }
    TimeOfDay timeOfDay() const override { return time; }
    TimeOfDay time{8, 0, 0};
};

struct Person {
    QString name;
    QString id;
    QString admissionNumber;
    QString examTime;
};

// Each literal is the first 17 characters of an ID number and the helper adds the 18th. Characters
// 7 to 14 are the birth date, 19900307 here. kSun begins with the same 14 characters as kZhang, so
// that much of a number cannot tell the two apart.
const QString kZhang = withCheckCharacter(QStringLiteral("11010519900307123"));
const QString kLi = withCheckCharacter(QStringLiteral("31011519851111456"));
const QString kWang = withCheckCharacter(QStringLiteral("44030119790505780"));  // ends in X
const QString kZhao = withCheckCharacter(QStringLiteral("51010720000229001"));
const QString kSun = withCheckCharacter(QStringLiteral("11010519900307555"));

// Room 01 and room 05 in the morning, room 02 in the afternoon; 赵 and 孙
// share an admission number, as a register the import warned about may.
std::vector<Person> people()
{
    // Order and rooms matter to the tests: they alter entries 0 and 2 by index, and they expect
    // two candidates in room 01, one in 05 and two in 02.
    return {
        {QStringLiteral(u"张伟"), kZhang, QStringLiteral("KSZX-01-01"), kMorning},
        {QStringLiteral(u"李娜"), kLi, QStringLiteral("KSZX-01-02"), kMorning},
        {QStringLiteral(u"王芳"), kWang, QStringLiteral("KSZX-05-03"), kMorning},
        {QStringLiteral(u"赵强"), kZhao, QStringLiteral("KSZX-02-07"), kAfternoon},
        {QStringLiteral(u"孙丽"), kSun, QStringLiteral("KSZX-02-07"), kAfternoon},
    };
}

// Returns the path when the register was written in full and an empty string when any step failed,
// so callers check isEmpty().
QString makeRegister(const QString& path, const std::vector<Person>& candidates)
{
    // Tests call this again over an existing register to stand for a new import. Only the register
    // is replaced; an arrivals file beside it stays, which is what those tests go on to examine.
    QFile::remove(path);
    RecordStore store;
    if (!store.create(textcodec::toText(path), CandidateRegister::layout()) ||
        !store.open(textcodec::toText(path), RecordStore::Access::ReadWrite))
        return {};
    // The exam time is wider than the layout's first guess, as an import finds.
    if (!store.setFieldWidth(fieldName(CandidateField::ExamTime), 40))
        return {};
    // The values go in the order of the layout's fields, and the last field is left empty for all
    // candidates.
    for (const Person& person : candidates)
        if (!store.append({textcodec::toText(person.name), textcodec::toText(person.id),
                           textcodec::toText(person.admissionNumber), textcodec::toText(person.examTime), Text()}))
            return {};
    // A failed close counts as a failed register, so a test does not start on a file that was not
    // finished.
    return store.close() ? path : QString();
}

// A door over the register in the current folder.
std::unique_ptr<CheckIn> door(const SetClock& clock, DoorSettings settings = {}, CheckInProblem* problem = nullptr)
{
    // Tests that give no name get this one, and reimportedRegisterKeepsArrivals() expects to find
    // it in the note of a repeated scan.
    if (settings.door.isEmpty())
        settings.door = QStringLiteral(u"1号门");
    // Tests that don't ask for the reason of a failure still need somewhere for it to be written.
    CheckInProblem ignored;
    return CheckIn::open(kRegisterFile, settings, clock, {}, problem ? problem : &ignored);
}

// Builds the entry that goes straight to ArrivalsFile::admit() without a CheckIn to judge it
// first. The room and sitting are those of kLi, and the time is fixed rather than taken from a
// clock.
ScanEntry passing(const QString& id, const QString& desk)
{
    ScanEntry entry;
    entry.verdict = Verdict::Passed;
    entry.token = id;
    entry.time = {QStringLiteral("2026-06-07 08:00:00"), QStringLiteral("Asia/Shanghai +08:00")};
    entry.door = desk;
    entry.desk = desk;
    entry.idNumber = textcodec::toText(id);
    entry.sitting = textcodec::toText(kMorning);
    entry.room = Text::fromBytes("01");
    return entry;
}

// The door's arrivals file through a connection of its own, as another door
// or the office reads it.
bool openKept(ArrivalsFile& file, CheckIn& checkIn)
{
    // ExistingOnly keeps this check from creating the very file it is meant to inspect. The
    // fingerprint comes from the door's own register, since a file kept for another register is
    // refused.
    ArrivalsProblem problem;
    return file.open(ArrivalsFile::pathFor(kRegisterFile), checkIn.checkInRegister().fingerprint(),
                     ArrivalsFile::Opening::ExistingOnly, &problem);
}

}  // namespace

// Needed at global scope before the enum can be the type of a test data column and be fetched from
// it.
Q_DECLARE_METATYPE(ScanReading::Kind)
Q_DECLARE_METATYPE(Verdict)

class CheckInTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row as well as each plain test, so no row sees arrivals
    // left by the one before. The folder must exist before the register is written into it.
    void init()
    {
        folder_ = std::make_unique<WorkFolder>();
        QVERIFY(!makeRegister(kRegisterFile, people()).isEmpty());
    }
    // By now the test function has returned, so the doors and files it held as locals are closed
    // before the folder goes.
    void cleanup() { folder_.reset(); }

    void scanReading_data();
    void scanReading();
    void verdictOrder_data();
    void verdictOrder();
    void twoConnectionsAdmitOnce();
    void doorsStartingTogetherMakeOneFile();
    void otherRegistersFileIsRefused();
    void damagedFileIsRefused_data();
    void damagedFileIsRefused();
    void reimportedRegisterKeepsArrivals();
    void undoThenPassAgain();
    void clockGoingBackKeepsOrder();
    void notARegisterIsSaidOnce();
    void filesArePrivate();
    void absentPerRoom();
    void fullDiskIsNoPass();
    void laterDoorsTakeWhatTheFirstRead();
    void cardsPhoto();

private:
    std::unique_ptr<WorkFolder> folder_;
};

// For a scan that names someone, the expected text is the number as the register has it. For one
// that names nobody it is what may be shown of the scan, with long digit runs masked.
void CheckInTest::scanReading_data()
{
    QTest::addColumn<QString>("scan");
    QTest::addColumn<ScanReading::Kind>("kind");
    QTest::addColumn<QString>("taken");
    using Kind = ScanReading::Kind;
    const QString zhangMasked = maskedAsExpected(kZhang);
    QTest::newRow("ID number") << kZhang << Kind::IdNumber << kZhang;
    QTest::newRow("admission number") << QStringLiteral("KSZX-01-02") << Kind::AdmissionNumber
                                      << QStringLiteral("KSZX-01-02");
    QTest::newRow("ID with a reader's Enter") << kZhang + QStringLiteral("\r\n") << Kind::IdNumber << kZhang;
    // The birth date stands before the ID number as a token of its own. It names no one, so
    // reading must go on to the next token instead of stopping at the first number.
    QTest::newRow("reader's line, commas") << QStringLiteral(u"张伟,男,汉,19900307,") + kZhang + QStringLiteral(u",北京市朝阳区")
                                           << Kind::IdNumber << kZhang;
    QTest::newRow("reader's line, tabs") << QStringLiteral(u"张伟\t") + kZhang + QStringLiteral(u"\t北京市")
                                         << Kind::IdNumber << kZhang;
    QTest::newRow("reader's line, spaces") << QStringLiteral(u"张伟  ") + kZhang + QStringLiteral(u" 北京市")
                                           << Kind::IdNumber << kZhang;
    // An ideographic space in front and a zero-width space behind: neither may become part of the
    // token, or the lookup would miss.
    QTest::newRow("full-width blanks") << QStringLiteral(u"\u3000") + kZhang + QStringLiteral(u"\u200B")
                                       << Kind::IdNumber << kZhang;
    // The admission number is 王芳's and the ID number 张伟's. One scan may name only one person, and
    // the order in the line decides which.
    QTest::newRow("first naming token wins") << QStringLiteral("KSZX-05-03,") + kZhang << Kind::AdmissionNumber
                                             << QStringLiteral("KSZX-05-03");
    // Readers may send the check character in lower case; the result must still be the register's
    // own spelling, with a capital X.
    QTest::newRow("lowercase x") << kWang.left(17) + QStringLiteral("x") << Kind::IdNumber << kWang;
    // Two candidates hold this number, so the scan is neither a match nor unknown and gets a kind
    // of its own.
    QTest::newRow("shared admission number") << QStringLiteral("KSZX-02-07") << Kind::SharedNumber
                                             << QStringLiteral("KSZX-02-07");
    // Masking keeps the last four characters: 14 digits give ten asterisks and 0307. The number is
    // a true beginning of 张伟's, which must not count as naming him.
    QTest::newRow("partial number") << kZhang.left(14) << Kind::Nobody << QStringLiteral("**********0307");
    QTest::newRow("stray prefix character") << QStringLiteral("a") + kZhang << Kind::Nobody
                                            << QStringLiteral("a") + zhangMasked;
    // The extra digit makes one run of 19, masked as a whole: 15 asterisks, then the last three
    // characters of the ID number and the 7. A letter, as in the rows around this one, stays
    // outside the masked run.
    QTest::newRow("stray suffix digit") << kZhang + QStringLiteral("7") << Kind::Nobody
                                        << QString(15, u'*') + kZhang.right(3) + QStringLiteral("7");
    QTest::newRow("stray suffix letter") << kZhang + QStringLiteral("q") << Kind::Nobody
                                         << zhangMasked + QStringLiteral("q");
    // KSZX-01-02 is a prefix of this token and belongs to 李娜, so the row fails if the lookup
    // accepts a partial match.
    QTest::newRow("admission number with a suffix") << QStringLiteral("KSZX-01-021") << Kind::Nobody
                                                    << QStringLiteral("KSZX-01-021");
    // A short number is shown as it was read, so the operator can see what the reader sent.
    QTest::newRow("a number of no one") << QStringLiteral("12345") << Kind::Nobody << QStringLiteral("12345");
    QTest::newRow("doubled Enter") << QStringLiteral("\n") << Kind::Empty << QString();
    QTest::newRow("empty") << QString() << Kind::Empty << QString();
    // The third separator is the full-width Chinese comma, which must split tokens just as the
    // ASCII one does.
    QTest::newRow("separators only") << QStringLiteral(" ,\t， ") << Kind::Empty << QString();
}

void CheckInTest::scanReading()
{
    QFETCH(QString, scan);
    QFETCH(ScanReading::Kind, kind);
    QFETCH(QString, taken);
    RecordStore store;
    QVERIFY(store.open(textcodec::toText(kRegisterFile)));
    const ScanReading reading = readScan(store, scan);
    QCOMPARE(reading.kind, kind);
    QCOMPARE(reading.taken, taken);
    // The exact text was compared above. These two checks state the rule behind it: a scan that
    // named nobody must not give away a full ID number or the birth date, whatever the expected
    // column says.
    if (kind == ScanReading::Kind::Nobody) {
        QVERIFY(!reading.taken.contains(kZhang));
        QVERIFY(!reading.taken.contains(kZhang.mid(6, 8)));  // the birth date
    }
}

void CheckInTest::verdictOrder_data()
{
    // Each row holds every fault of the rows below it too, so a verdict
    // judged out of turn shows as the wrong verdict.
    QTest::addColumn<QString>("scan");
    // An empty sitting leaves the candidate's own to count, and an empty room list admits to any
    // room. The last row relies on both.
    QTest::addColumn<QString>("sitting");
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<bool>("late");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("note");
    const QStringList room02{QStringLiteral("2")};
    QTest::newRow("not here") << QStringLiteral("99999") << kAfternoon << room02 << true
                              << QStringLiteral(u"不是本考点考生") << QStringLiteral(u"读到：99999");
    // This candidate's number belongs to the afternoon and to room 02, so the morning sitting,
    // room 1 and the late clock are all wrong too. The shared number must still be what is
    // reported.
    QTest::newRow("shared number") << QStringLiteral("KSZX-02-07") << kMorning << QStringList{QStringLiteral("1")}
                                   << true << QStringLiteral(u"准考证号不唯一") << QStringLiteral(u"请刷身份证");
    // 张伟 has already arrived in the morning, sits in room 01 and is late, yet the sitting is
    // judged first.
    QTest::newRow("other sitting") << kZhang << kAfternoon << room02 << true << QStringLiteral(u"不是本场考试")
                                   << QStringLiteral(u"考生的考试时间：%1").arg(kMorning);
    // Room 5 is not his and the time is past, but someone who is already in should hear that and
    // not be sent to another room.
    QTest::newRow("arrived already") << kZhang << kMorning << QStringList{QStringLiteral("5")} << true
                                     << QStringLiteral(u"已签到") << QStringLiteral(u"已于 08:12:05 在 2号门 签到");
    // In its room and in time the scan goes to the store's admit at once,
    // which finds the arrival that stands itself.
    QTest::newRow("arrived already, else passing") << kZhang << kMorning << QStringList() << false
                                                   << QStringLiteral(u"已签到")
                                                   << QStringLiteral(u"已于 08:12:05 在 2号门 签到");
    // 王芳 has not arrived and is in the right sitting, so the room is the first fault left;
    // lateness comes after it.
    QTest::newRow("wrong room") << kWang << kMorning << QStringList{QStringLiteral("1"), QStringLiteral("2")} << true
                                << QStringLiteral(u"考场不符") << QStringLiteral(u"请到 05 考场");
    // The room is given as 05 here and as 5 in the next row. Both must match the register's 05.
    QTest::newRow("late") << kWang << kMorning << QStringList{QStringLiteral("05")} << true
                          << QStringLiteral(u"已过入场时间") << QStringLiteral(u"入场截止时间 08:30");
    QTest::newRow("passes") << kWang << kMorning << QStringList{QStringLiteral("5")} << false
                            << QStringLiteral(u"通过") << QString();
    QTest::newRow("passes in own sitting") << QStringLiteral("KSZX-05-03") << QString() << QStringList() << false
                                           << QStringLiteral(u"通过") << QString();
}

// Each row uses two doors in turn on the same arrivals file, so the verdict under test also
// depends on what the first door stored.
void CheckInTest::verdictOrder()
{
    QFETCH(QString, scan);
    QFETCH(QString, sitting);
    QFETCH(QStringList, rooms);
    QFETCH(bool, late);
    QFETCH(QString, verdict);
    QFETCH(QString, note);
    SetClock clock;
    {
        // 张伟 came in at door 2 earlier in the morning.
        clock.time = {8, 12, 5};
        // The settings are the door's name, its rooms, its sitting and the last time of entry.
        // This door has no such limit, so 张伟 passes at 08:12:05, the time and door that later
        // notes must quote.
        const auto earlier = door(clock, {QStringLiteral(u"2号门"), {}, kMorning, {}});
        QVERIFY(earlier);
        QCOMPARE(earlier->scan(kZhang).verdict, Verdict::Passed);
    }
    // The limit is inclusive: at 08:30:00 a candidate still passes, one second later the scan is
    // late.
    clock.time = late ? TimeOfDay{8, 30, 1} : TimeOfDay{8, 30, 0};
    const auto checkIn = door(clock, {QStringLiteral(u"1号门"), rooms, sitting, TimeOfDay{8, 30, 0}});
    QVERIFY(checkIn);
    const ScanOutcome outcome = checkIn->scan(scan);
    QCOMPARE(verdictText(outcome.verdict), verdict);
    QCOMPARE(outcome.note, note);
    QVERIFY(outcome.kept());
    // Only a pass is an arrival; the refused scan is kept with its verdict.
    ArrivalsFile file;
    QVERIFY(openKept(file, *checkIn));
    QList<Verdict> kept;
    QString error;
    QVERIFY(file.forEachScan([&](const KeptScan& each) { kept << each.entry.verdict; }, &error));
    // Two scans in order: 张伟's pass at door 2, then this row's scan, whether it passed or was
    // refused.
    QCOMPARE(kept, (QList<Verdict>{Verdict::Passed, outcome.verdict}));
    const auto arrived = file.arrivedIds(textcodec::toText(kMorning));
    QVERIFY(arrived);
    // 张伟 is the one arrival already there. A pass by 王芳 makes two; any refusal, a repeat of 张伟
    // included, leaves one.
    QCOMPARE(arrived->size(), outcome.verdict == Verdict::Passed ? 2u : 1u);
}

void CheckInTest::twoConnectionsAdmitOnce()
{
    // Each door looked and found no arrival; then both admit. The file's
    // constraint, not the look, decides who is first.
    const QByteArray fingerprint = "f";
    // No register is consulted here, so any fingerprint will do as long as both connections give
    // the same one.
    const QString path = ArrivalsFile::pathFor(kRegisterFile);
    ArrivalsFile first;
    ArrivalsFile second;
    ArrivalsProblem problem;
    QVERIFY(first.open(path, fingerprint, ArrivalsFile::Opening::CreateIfMissing, &problem));
    QVERIFY(second.open(path, fingerprint, ArrivalsFile::Opening::CreateIfMissing, &problem));
    std::optional<KeptArrival> none;
    QString error;
    // Both looks happen before either admit, which is the gap in which two doors could each
    // believe they are first.
    QVERIFY(first.liveArrival(textcodec::toText(kLi), textcodec::toText(kMorning), &none, &error));
    QVERIFY(!none);
    QVERIFY(second.liveArrival(textcodec::toText(kLi), textcodec::toText(kMorning), &none, &error));
    QVERIFY(!none);
    QCOMPARE(first.admit(passing(kLi, QStringLiteral("a"))).kind, AdmitOutcome::Kind::Admitted);
    // The loser must also learn who won, since the operator is told where and when the candidate
    // arrived. Hence the check that the earlier arrival names door a.
    const AdmitOutcome late = second.admit(passing(kLi, QStringLiteral("b")));
    QCOMPARE(late.kind, AdmitOutcome::Kind::AlreadyArrived);
    QVERIFY(late.earlier);
    QCOMPARE(late.earlier->door, QStringLiteral("a"));
    const auto arrived = second.arrivedIds(textcodec::toText(kMorning));
    QVERIFY(arrived);
    QCOMPARE(arrived->size(), 1u);
}

void CheckInTest::doorsStartingTogetherMakeOneFile()
{
    // Doors started at the same moment, with no arrivals file yet, all
    // scanning one candidate: one file, one 通过, and no door fails.
    constexpr int kDoors = 6;
    int gate[2];
    // The pipe is a starting gate. Nothing is ever written to it; the children wait for its end,
    // which comes when the last copy of the write end is closed.
    QVERIFY(::pipe(gate) == 0);
    std::vector<pid_t> children;
    // Each child first closes its own copy of the write end. Otherwise that copy would hold the
    // pipe open, and the children would wait for an end that never comes.
    for (int i = 0; i < kDoors; ++i)
        children.push_back(childprocess::start([&] {
            ::close(gate[1]);
            char byte;
            // End of file returns 0 and ends the loop; a read interrupted by a signal returns -1
            // with EINTR and is tried again.
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            SetClock clock;
            CheckInProblem problem;
            // The door is opened after the gate, not before, so that creating the arrivals file is
            // part of the race.
            const auto checkIn = door(clock, {QStringLiteral("d%1").arg(i), {}, {}, {}}, &problem);
            if (!checkIn)
                return 10;
            // The exit code carries the result to the parent: 0 for a pass, 1 for already arrived,
            // 10 for a door that would not open and 11 for any other verdict.
            switch (checkIn->scan(kLi).verdict) {
            case Verdict::Passed:
                return 0;
            case Verdict::AlreadyArrived:
                return 1;
            default:
                return 11;
            }
        }));
    ::close(gate[0]);
    ::close(gate[1]);  // all go at once
    QList<int> codes;
    for (const pid_t child : children)
        codes << childprocess::waitWithin(child, 120);
    // One pass and five repeats make up all six doors, so a single 10, 11 or child that did not
    // finish makes one of the counts fall short.
    QCOMPARE(codes.count(0), 1);
    QCOMPARE(codes.count(1), kDoors - 1);
}

void CheckInTest::otherRegistersFileIsRefused()
{
    SetClock clock;
    {
        // The inner scope closes the door, and with it the last connection to the file, so SQLite
        // has folded its log into the main file before the digest is taken.
        const auto checkIn = door(clock);
        QVERIFY(checkIn);
        QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    }
    const QString arrivals = ArrivalsFile::pathFor(kRegisterFile);
    const QByteArray before = fileDigest(arrivals);
    std::vector<Person> other = people();
    other[2].admissionNumber = QStringLiteral("KSZX-05-04");  // one seat moved: another register
    QVERIFY(!makeRegister(kRegisterFile, other).isEmpty());
    CheckInProblem problem;
    QVERIFY(!door(clock, {}, &problem));
    QCOMPARE(problem.kind, CheckInProblem::Kind::Arrivals);
    QVERIFY2(describe(problem).contains(QStringLiteral(u"属于另一份名册")), qPrintable(describe(problem)));
    // Refusing the file must not write to it, as its arrivals still belong to the register it was
    // made for.
    QCOMPARE(fileDigest(arrivals), before);
}

// An empty byte array is a marker: the test then copies the register itself to the arrivals file's
// name. The kind travels as an int, which needs no metatype declaration.
void CheckInTest::damagedFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::newRow("not SQLite") << QByteArray("姓名,身份证号码\n张伟,1\n") << int(ArrivalsProblem::Kind::NotArrivals);
    // A length of 16 takes in the literal's closing zero byte, which is part of SQLite's header.
    // With the 4080 filler bytes the file comes to 4096, so it looks like SQLite until it is read
    // further.
    QTest::newRow("SQLite header, garbage after")
        << (QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x5a')) << int(ArrivalsProblem::Kind::NotArrivals);
    QTest::newRow("a register under the name") << QByteArray() << int(ArrivalsProblem::Kind::NotArrivals);
    // Ours, its tables' pages overwritten: bytes to write over them.
    QTest::newRow("ours, damaged") << QByteArray(3 * 4096, '\x5a') << int(ArrivalsProblem::Kind::Damaged);
}

void CheckInTest::damagedFileIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    const QString arrivals = ArrivalsFile::pathFor(kRegisterFile);
    // This case needs a genuine arrivals file to damage, so a door makes one and is closed again
    // before the bytes are overwritten.
    if (kind == int(ArrivalsProblem::Kind::Damaged)) {
        {
            SetClock clock;
            const auto checkIn = door(clock);
            QVERIFY(checkIn);
            QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
        }
        QFile file(arrivals);
        // Writing starts at byte 4096, so the beginning of the file survives and it can still be
        // told to be ours. The QFile closes at the end of this branch, which puts the bytes on
        // disk before the digest below.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(4096) && file.write(bytes) == bytes.size());
    } else if (bytes.isEmpty()) {
        QVERIFY(QFile::copy(kRegisterFile, arrivals));
    } else {
        writeFile(arrivals, bytes);
    }
    const QByteArray before = fileDigest(arrivals);
    ArrivalsFile file;
    ArrivalsProblem problem;
    CheckInRegister candidates;
    QCOMPARE(candidates.open(kRegisterFile, {}), CheckInRegister::Problem::None);
    // Opened with CreateIfMissing on purpose: leave to create a file must not turn into leave to
    // replace one that cannot be read.
    QVERIFY(!file.open(arrivals, candidates.fingerprint(), ArrivalsFile::Opening::CreateIfMissing, &problem));
    QCOMPARE(int(problem.kind), kind);
    QVERIFY(!describe(problem).isEmpty());
    QCOMPARE(fileDigest(arrivals), before);
    SetClock clock;
    CheckInProblem refused;
    QVERIFY(!door(clock, {}, &refused));
    // For the door, both kinds of trouble come out as a problem with the arrivals; the finer kind
    // was checked on the file itself.
    QCOMPARE(refused.kind, CheckInProblem::Kind::Arrivals);
}

// A corrected name leaves the register's fingerprint as it was, so the old arrivals still count.
// Contrast otherRegistersFileIsRefused(), where a changed admission number makes it another
// register.
void CheckInTest::reimportedRegisterKeepsArrivals()
{
    SetClock clock;
    clock.time = {8, 1, 2};
    {
        const auto checkIn = door(clock);
        QVERIFY(checkIn);
        QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    }
    std::vector<Person> mended = people();
    mended[0].name = QStringLiteral(u"张玮");
    QVERIFY(!makeRegister(kRegisterFile, mended).isEmpty());
    clock.time = {8, 20, 0};
    CheckInProblem problem;
    const auto checkIn = door(clock, {}, &problem);
    QVERIFY2(checkIn, qPrintable(describe(problem)));
    const ScanOutcome again = checkIn->scan(kZhang);
    QCOMPARE(again.verdict, Verdict::AlreadyArrived);
    // The name comes from the new register, while the note below keeps the time of the first
    // arrival, 08:01:02, though this scan is made at 08:20:00.
    QCOMPARE(again.candidate->name, QStringLiteral(u"张玮"));
    QCOMPARE(again.note, QStringLiteral(u"已于 08:01:02 在 1号门 签到"));
}

// Two doors share one file, and five passes and three undos are traced through it. Both must be
// open at once, as each undo is tied to the door that made the arrival.
void CheckInTest::undoThenPassAgain()
{
    SetClock clock;
    const auto here = door(clock);
    const auto elsewhere = door(clock, {QStringLiteral(u"2号门"), {}, {}, {}});
    QVERIFY(here && elsewhere);
    QCOMPARE(here->scan(kZhang).verdict, Verdict::Passed);
    QCOMPARE(here->scan(kLi).verdict, Verdict::Passed);
    QCOMPARE(elsewhere->scan(kWang).verdict, Verdict::Passed);
    // Each door undoes its own latest, never another's.
    UndoOutcome undone = here->undo();
    QCOMPARE(undone.kind, UndoOutcome::Kind::Undone);
    QCOMPARE(undone.candidate->idNumber, kLi);
    QVERIFY2(undone.note.contains(QStringLiteral(u"李娜")), qPrintable(undone.note));
    // An undone arrival no longer stands, so the same candidate passes as if new; the scan after
    // it finds this second arrival and is refused.
    QCOMPARE(here->scan(kLi).verdict, Verdict::Passed);
    QCOMPARE(here->scan(kLi).verdict, Verdict::AlreadyArrived);
    // The latest scan here was the refused repeat. Undo goes back to the latest pass that still
    // stands, first 李娜's second one, then 张伟's.
    QCOMPARE(here->undo().candidate->idNumber, kLi);
    QCOMPARE(here->undo().candidate->idNumber, kZhang);
    // 王芳's arrival still stands in the shared file, but it was made at the other door, so nothing
    // is left for this one.
    QCOMPARE(here->undo().kind, UndoOutcome::Kind::NothingToUndo);
    QCOMPARE(here->scan(kZhang).verdict, Verdict::Passed);
    // Counts come from the shared file, so 王芳 is included although she passed at the other door.
    const auto counts = here->counts();
    QVERIFY(counts);
    long long arrived = 0;
    for (const RoomCount& room : *counts)
        arrived += room.arrived;
    QCOMPARE(arrived, 2);  // 张伟 again and 王芳; 李娜's arrivals both undone
    // The voids stand beside the arrivals: nothing was deleted.
    ArrivalsFile file;
    QVERIFY(openKept(file, *here));
    int passes = 0;
    int voided = 0;
    int voids = 0;
    QString error;
    QVERIFY(file.forEachScan([&](const KeptScan& scan) {
        // The comparisons add 0 or 1. An undo shows up twice, as a flag on the arrival it voids
        // and as an entry of its own with the verdict Undone, so the last two totals must agree.
        passes += scan.entry.verdict == Verdict::Passed;
        voided += scan.voided;
        voids += scan.entry.verdict == Verdict::Undone;
    }, &error));
    // 张伟, 李娜, 王芳, 李娜 again and 张伟 again make five passes. Three were voided, which leaves the two
    // arrivals counted above.
    QCOMPARE(passes, 5);
    QCOMPARE(voided, 3);
    QCOMPARE(voids, 3);
}

// The order of scans must rest on the file's own sequence numbers, because the wall clock may jump
// back while a door is open.
void CheckInTest::clockGoingBackKeepsOrder()
{
    SetClock clock;
    clock.time = {8, 10, 0};
    const auto checkIn = door(clock);
    QVERIFY(checkIn);
    QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    clock.time = {8, 5, 0};  // the clock was set back
    QCOMPARE(checkIn->scan(kLi).verdict, Verdict::Passed);
    clock.time = {8, 5, 0};
    QCOMPARE(checkIn->scan(kWang).verdict, Verdict::Passed);
    // The latest is the last scanned, not the latest by the clock.
    QCOMPARE(checkIn->undo().candidate->idNumber, kWang);
    ArrivalsFile file;
    QVERIFY(openKept(file, *checkIn));
    QStringList order;
    QList<long long> sequences;
    QString error;
    QVERIFY(file.forEachScan([&](const KeptScan& scan) {
        order << textcodec::fromText(scan.entry.idNumber) + u' ' + scan.entry.time.timeOfDay();
        sequences << scan.sequence;
    }, &error));
    // 王芳 appears twice: once for her pass and once for the undo, which is kept with her ID number
    // and the clock's time at that moment.
    QCOMPARE(order, (QStringList{kZhang + QStringLiteral(" 08:10:00"), kLi + QStringLiteral(" 08:05:00"),
                                 kWang + QStringLiteral(" 08:05:00"), kWang + QStringLiteral(" 08:05:00")}));
    // is_sorted() accepts equal neighbours and adjacent_find() rules them out, so together the
    // numbers must strictly increase.
    QVERIFY(std::is_sorted(sequences.begin(), sequences.end()));
    QCOMPARE(std::adjacent_find(sequences.begin(), sequences.end()), sequences.end());
}

void CheckInTest::notARegisterIsSaidOnce()
{
    writeFile(kRegisterFile, QByteArray("这不是名册\n"));
    SetClock clock;
    CheckInProblem problem;
    QVERIFY(!door(clock, {}, &problem));
    QCOMPARE(problem.kind, CheckInProblem::Kind::NotARegister);
    QVERIFY(describe(problem).contains(QStringLiteral(u"不是考生名册")));
    // The register has to be judged before the arrivals file is made, or a wrong file name would
    // leave a stray arrivals file behind.
    QVERIFY(!QFile::exists(ArrivalsFile::pathFor(kRegisterFile)));
    QFile::remove(kRegisterFile);
    QVERIFY(!door(clock, {}, &problem));
    // A missing register is told apart from a file that is something else, and the reused problem
    // object must hold the new reason.
    QCOMPARE(problem.kind, CheckInProblem::Kind::RegisterUnreadable);
}

// The door stays open throughout, because SQLite removes its -wal and -shm files when the last
// connection closes.
void CheckInTest::filesArePrivate()
{
    const QByteArray before = fileDigest(kRegisterFile);
    SetClock clock;
    const auto checkIn = door(clock);
    QVERIFY(checkIn);
    QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    const QString arrivals = ArrivalsFile::pathFor(kRegisterFile);
    QCOMPARE(arrivals, QStringLiteral(u"例子.arrivals"));
    for (const QString& path : {arrivals, arrivals + QStringLiteral("-wal"), arrivals + QStringLiteral("-shm")}) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // The files hold candidates' ID numbers, so group and others get no access. The mask
        // strips the file type bits and leaves the permissions.
        QCOMPARE(modeOf(path) & 0777, mode_t(0600));
    }
    // Taking arrivals leaves the register's bytes untouched.
    QCOMPARE(fileDigest(kRegisterFile), before);
}

void CheckInTest::absentPerRoom()
{
    SetClock clock;
    const auto checkIn = door(clock);
    QVERIFY(checkIn);
    QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    QCOMPARE(checkIn->scan(QStringLiteral("KSZX-05-03")).verdict, Verdict::Passed);
    QCOMPARE(checkIn->undo().kind, UndoOutcome::Kind::Undone);  // 王芳's arrival was a mistake
    ArrivalsFile file;
    QVERIFY(openKept(file, *checkIn));
    QString error;
    // Naming the morning keeps the afternoon's candidates out, hence the single sitting and no
    // room 02 below.
    const auto sittings = absent::listAbsent(checkIn->checkInRegister(), &file, kMorning, {}, &error);
    QVERIFY(sittings);
    QCOMPARE(sittings->size(), 1u);
    const std::vector<absent::Room>& rooms = sittings->front().rooms;
    QCOMPARE(rooms.size(), 2u);
    QCOMPARE(rooms[0].shown, QStringLiteral("01"));
    QCOMPARE(rooms[0].expected, 2);
    QCOMPARE(rooms[0].arrived, 1);
    QCOMPARE(rooms[0].absent.size(), 1u);
    QCOMPARE(rooms[0].absent[0].name, QStringLiteral(u"李娜"));
    QCOMPARE(rooms[0].absent[0].maskedIdNumber, maskedAsExpected(kLi));
    QCOMPARE(rooms[1].shown, QStringLiteral("05"));
    // 王芳 was scanned in and then undone, so she counts as absent again: none arrived, one missing.
    QCOMPARE(rooms[1].arrived, 0);
    QCOMPARE(rooms[1].absent.size(), 1u);
}

// Uses a tiny disk that can really be filled, and is skipped with the reason where one cannot be
// mounted. A pass must not be shown unless its record was stored.
void CheckInTest::fullDiskIsNoPass()
{
    const SmallDisk disk(256);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString registerPath = QDir(disk.path()).filePath(kRegisterFile);
    QVERIFY(QFile::copy(kRegisterFile, registerPath));
    SetClock clock;
    CheckInProblem problem;
    // door() is no use here, as it opens the register in the work folder and not the copy on the
    // small disk.
    const auto checkIn = CheckIn::open(registerPath, {QStringLiteral(u"1号门"), {}, {}, {}}, clock, {}, &problem);
    QVERIFY2(checkIn, qPrintable(describe(problem)));
    QCOMPARE(checkIn->scan(kLi).verdict, Verdict::Passed);
    // Fill the disk to its last block.
    const QString fillerPath = QDir(disk.path()).filePath(QStringLiteral("filler"));
    {
        QFile filler(fillerPath);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // QFile buffers its writes, so the flush in each round is what brings the disk's refusal
        // to light and ends the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const ScanOutcome refused = checkIn->scan(kZhang);
    QCOMPARE(verdictText(refused.verdict), QStringLiteral(u"无法保存签到记录"));
    QVERIFY(!refused.kept());
    QVERIFY2(refused.note.contains(QStringLiteral(u"磁盘已满")), qPrintable(refused.note));
    // Nothing of it was kept: with room again, the candidate passes.
    QVERIFY(QFile::remove(fillerPath));
    // A half-stored arrival would answer 已签到 here. The next scan shows the other side: 李娜's
    // arrival from before the disk filled up still stands.
    QCOMPARE(checkIn->scan(kZhang).verdict, Verdict::Passed);
    QCOMPARE(checkIn->scan(kLi).verdict, Verdict::AlreadyArrived);
}

// The first door reads the whole register and leaves a summary in the arrivals file; later doors
// may restore that instead. The test compares both ways, then checks when the summary must not be
// used.
void CheckInTest::laterDoorsTakeWhatTheFirstRead()
{
    CheckInRegister read;
    QCOMPARE(read.open(kRegisterFile, {}), CheckInRegister::Problem::None);
    CheckInRegister taken;
    // openFile() opens the register without its sittings; they come from restore(), after the
    // stamp has shown that the summary is for this very file.
    QCOMPARE(taken.openFile(kRegisterFile), CheckInRegister::Problem::None);
    QCOMPARE(taken.stamp(), read.stamp());
    QVERIFY(taken.restore(read.summary()));
    QCOMPARE(taken.fingerprint(), read.fingerprint());
    QCOMPARE(taken.sittings().size(), 2u);
    QCOMPARE(taken.sittings()[0].examTime, textcodec::toText(kMorning));
    QCOMPARE(taken.sittings()[0].candidates, 3);
    QCOMPARE(taken.candidatesByRoom(textcodec::toText(kMorning)), read.candidatesByRoom(textcodec::toText(kMorning)));
    QCOMPARE(taken.candidatesByRoom(textcodec::toText(kAfternoon)).at(Text::fromBytes("02")), 2);
    CheckInRegister refused;
    QCOMPARE(refused.openFile(kRegisterFile), CheckInRegister::Problem::None);
    // A summary cut short by three bytes and one that is no summary are both refused, and neither
    // may leave sittings behind in part.
    QVERIFY(!refused.restore(read.summary().chopped(3)));
    QVERIFY(!refused.restore(QByteArray("not a summary")));
    QVERIFY(refused.sittings().empty());

    // The summary is kept for the register file it was read from only.
    SetClock clock;
    // This door is closed again at once; opening it is enough to store the summary.
    QVERIFY(door(clock));
    const QString arrivals = ArrivalsFile::pathFor(kRegisterFile);
    QCOMPARE(ArrivalsFile::keptSummary(arrivals, read.stamp()), std::optional<QByteArray>(read.summary()));
    QVERIFY(!makeRegister(kRegisterFile, people()).isEmpty());  // the same candidates, made again
    CheckInRegister again;
    QCOMPARE(again.openFile(kRegisterFile), CheckInRegister::Problem::None);
    // The stamp goes by the file and the fingerprint by the candidates. A register made again with
    // the same people gets a new stamp, so the kept summary no longer applies.
    QVERIFY(again.stamp() != read.stamp());
    QVERIFY(!ArrivalsFile::keptSummary(arrivals, again.stamp()));
    // The arrivals file is still accepted, and without a usable summary the door must find the two
    // sittings by itself.
    const auto later = door(clock);
    QVERIFY(later);
    QCOMPARE(later->sittings().size(), 2u);
}

void CheckInTest::cardsPhoto()
{
    const QByteArray jpeg = plainJpeg(283, 378, Qt::darkGreen);
    QVERIFY(!jpeg.isEmpty());
    {
        // The photo is written through a separate connection in its own scope, so it is committed
        // and closed before a door opens the register. Table and photo go in under one
        // transaction.
        RegisterFile file;
        QVERIFY(file.open(QFile::encodeName(kRegisterFile), RegisterFile::Access::ReadWrite));
        Transaction transaction(file.database());
        QVERIFY(file.createPhotoTable());
        QVERIFY(file.putPhoto(textcodec::toText(kLi), jpeg, 283, 378));
        QVERIFY(transaction.commit());
    }
    SetClock clock;
    const auto checkIn = door(clock);
    QVERIFY(checkIn);
    const ScanOutcome li = checkIn->scan(kLi);
    const std::optional<StoredPhoto> photo = checkIn->photoOf(*li.candidate);
    QVERIFY(photo);
    // The stored bytes come back as they were put in, not decoded and compressed anew.
    QCOMPARE(photo->jpeg, jpeg);
    // Having no photo is an ordinary result, given as an empty optional, and 张伟 still passes the
    // door.
    QVERIFY(!checkIn->photoOf(*checkIn->scan(kZhang).candidate));
}

// No window is opened, so a core application is enough and no display is needed. The test class is
// declared in a source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(CheckInTest)
#include "test_check_in.moc"
