/*
 * Drives the built command-line tool as a separate process and judges it by its exit code, its
 * tab-separated answers, its messages and the files it leaves behind. A work folder and a register
 * imported from five made-up people are set up before each test function and each data row, so no
 * arrivals carry over. A test then scans people in and checks the answers, or goes on to ask for
 * the absent or arrivals lists. Files are checked by relative names, so the current directory has
 * to be the folder handed to the tool.
 */
#include "support/MadeUpCandidates.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QProcess>

// admission-register's arrive, absent and arrivals run as a door's script and
// the venue's office run them, on registers made by its own import.
namespace {

// One row of the imported sheet. Room and seat have no field of their own: the expected answers
// take them from the admission number, so KSZX-01-02 means room 01, seat 02.
struct Sitter {
    QString name;
    QString id;
    QString admissionNumber;
    QString examTime;
};

// Rooms 01 and 02 in the morning, their seats out of order; room 01 again in
// the afternoon.
std::vector<Sitter> sitters()
{
    // Tests pick people by index, so a change of order or seat here shifts their expected results.
    // Index 0 is room 01 seat 02, 1 is room 01 seat 01, 2 is room 02 seat 05, 3 is room 02 seat
    // 01, and 4 is the only one in the afternoon.
    return {
        {QStringLiteral(u"张伟"), madeUpId(1), QStringLiteral("KSZX-01-02"), kMorning},
        {QStringLiteral(u"李娜"), madeUpId(2), QStringLiteral("KSZX-01-01"), kMorning},
        {QStringLiteral(u"王芳"), madeUpId(3), QStringLiteral("KSZX-02-05"), kMorning},
        {QStringLiteral(u"赵强"), madeUpId(4), QStringLiteral("KSZX-02-01"), kMorning},
        {QStringLiteral(u"孙丽"), madeUpId(5), QStringLiteral("KSZX-01-03"), kAfternoon},
    };
}

// Writes the people as a CSV sheet and lets the tool build the register from it, so the tests
// depend on import working.
void importRegister(const QString& folder, const std::vector<Sitter>& all = sitters())
{
    // Five columns, the last left blank: each row below ends in a comma to keep the cell count
    // equal to the heading's.
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (const Sitter& one : all)
        sheet += QStringLiteral("%1,%2,%3,%4,\n").arg(one.name, one.id, one.admissionNumber, one.examTime);
    writeFile(QDir(folder).filePath(QStringLiteral("sheet.csv")), sheet.toUtf8());
    const ToolRun imported = runRegisterTool({QStringLiteral("import"), QStringLiteral("sheet.csv")}, folder);
    // A failed check returns from this helper only. Called from init() it makes Qt Test skip the
    // test function, but a test that calls it directly runs on.
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
}

// Splits the tool's output into lines and cells. Empty lines are dropped, among them the piece
// after the last newline, while empty cells are kept so that a cell's index always means the same
// column.
QList<QStringList> linesOf(const QByteArray& out)
{
    QList<QStringList> lines;
    for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
        lines << line.split(u'\t');
    return lines;
}

QStringList arrive(const QStringList& more) { return QStringList{QStringLiteral("arrive")} + more; }

// A CSV the tool wrote, each row its cells (none holds a comma here).
QList<QStringList> csvRows(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives no rows, so a comparison with the expected rows fails
    // instead of reading on.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left in place would become part of the first cell and make it differ from
    // the expected heading.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    // Splitting on CR LF alone also pins the line ending: rows ended by a bare LF would run
    // together and fail the comparison.
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(u',');
    return rows;
}

// Where the tool is expected to keep the arrivals of kRegisterFile. The tests look into it,
// replace it and delete it under this name.
QString arrivalsFile() { return QStringLiteral(u"例子.arrivals"); }

}  // namespace

// Each private slot is a test of its own, apart from init(), cleanup() and the _data function,
// which Qt Test calls around them.
class CheckInToolTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls this before each row of exitCodes too, so a person who passed in one row
        // isn't already signed in for the next.
        folder_ = std::make_unique<WorkFolder>();
        importRegister(folder_->path());
    }
    // Drops the folder before the next init() makes its own. Without this the assignment there
    // would build the new folder first and destroy the old one afterwards.
    void cleanup() { folder_.reset(); }

    void answersEachScan();
    void exitCodes_data();
    void exitCodes();
    void scansFromStandardInput();
    void killedRightAfterPassKeepsArrival();
    void otherFileUnderArrivalsNameIsRefused();
    void notARegisterIsSaidOnce();
    void absentAsSheet();
    void absentAsPdf();
    void arrivalsList();

private:
    std::unique_ptr<WorkFolder> folder_;
};

void CheckInToolTest::answersEachScan()
{
    const std::vector<Sitter> all = sitters();
    // Compared at the end: signing people in must leave the register's own bytes unchanged.
    const QByteArray before = fileDigest(kRegisterFile);
    ToolRun run = runRegisterTool(arrive({kRegisterFile, all[0].id, all[1].admissionNumber, QStringLiteral("--door"),
                                          QStringLiteral(u"2号门")}),
                                  folder_->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Each answer holds verdict, ID number, name, room and seat, in the order of the scans. The
    // second scan was an admission number, yet its answer carries the ID number, so both numbers
    // lead to the same person.
    QCOMPARE(linesOf(run.out),
             (QList<QStringList>{{QStringLiteral(u"通过"), all[0].id, all[0].name, QStringLiteral("01"),
                                  QStringLiteral("02")},
                                 {QStringLiteral(u"通过"), all[1].id, all[1].name, QStringLiteral("01"),
                                  QStringLiteral("01")}}));
    // Again, by the other number and at another door: the first arrival stands.
    run = runRegisterTool(arrive({all[0].admissionNumber, QStringLiteral("--door"), QStringLiteral(u"3号门")}),
                          folder_->path());
    // The register isn't named this time, so the tool has to find it in its working folder. A
    // repeated arrival counts as not passed and gives 1.
    QCOMPARE(run.exitCode, 1);
    const QList<QStringList> again = linesOf(run.out);
    QCOMPARE(again.size(), 1);
    // The five usual cells, then the time and the door of the first arrival.
    QCOMPARE(again[0].size(), 7);
    QCOMPARE(again[0].mid(0, 5), (QStringList{QStringLiteral(u"已签到"), all[0].id, all[0].name, QStringLiteral("01"),
                                              QStringLiteral("02")}));
    // The time depends on when the test runs, so only its shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(again[0][5]).hasMatch(),
             qPrintable(again[0][5]));
    QCOMPARE(again[0][6], QStringLiteral(u"2号门"));
    QCOMPARE(fileDigest(kRegisterFile), before);
    // The mask keeps the permission bits alone. Only the owner may read or write the file, since
    // it holds people's ID numbers.
    QCOMPARE(modeOf(arrivalsFile()) & 0777, mode_t(0600));
}

// Three exit codes are told apart: 0 when every scan passes, 1 when a scan is refused or the
// register can't be used, 2 when the command line itself is wrong.
void CheckInToolTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");  // of the last line; empty: no line
    const std::vector<Sitter> all = sitters();
    QTest::newRow("every scan passes") << arrive({all[2].id, all[3].id}) << 0 << QStringLiteral(u"通过");
    // One refused scan is enough for 1, even though the scan before it passes.
    QTest::newRow("one of no one") << arrive({all[2].id, QStringLiteral("KSZX-09-09")}) << 1
                                   << QStringLiteral(u"不是本考点考生");
    // This person sits in room 02. The room is given as a bare 1, without the leading zero the
    // register has.
    QTest::newRow("wrong room") << arrive({all[2].id, QStringLiteral("--room"), QStringLiteral("1")}) << 1
                                << QStringLiteral(u"考场不符");
    // A room that nobody sits in is still answered as a wrong room, not as a faulty command line.
    QTest::newRow("a room of no one") << arrive({all[2].id, QStringLiteral("--room"), QStringLiteral("9")}) << 1
                                      << QStringLiteral(u"考场不符");
    QTest::newRow("other sitting") << arrive({all[4].id, QStringLiteral("--exam-time"), kMorning}) << 1
                                   << QStringLiteral(u"不是本场考试");
    // The same afternoon person as in the row above. With no --exam-time the scan isn't held to
    // one sitting.
    QTest::newRow("own sitting") << arrive({all[4].id}) << 0 << QStringLiteral(u"通过");
    QTest::newRow("no scan") << arrive({kRegisterFile}) << 2 << QString();
    // The scan is a valid one, but a bad option must stop the run before any scan is answered.
    QTest::newRow("cut-off not a time") << arrive({all[2].id, QStringLiteral("--cutoff"), QStringLiteral("25:00")})
                                        << 2 << QString();
    QTest::newRow("unknown option") << arrive({all[2].id, QStringLiteral("--gate")}) << 2 << QString();
    // A missing register gives 1, not 2: the command line is well formed, and only the file isn't
    // there.
    QTest::newRow("no register") << arrive({QStringLiteral("gone.edb"), all[2].id}) << 1 << QString();
}

void CheckInToolTest::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    const ToolRun run = runRegisterTool(arguments, folder_->path());
    const QList<QStringList> lines = linesOf(run.out);
    QCOMPARE(run.exitCode, exitCode);
    // An empty verdict stands for a run that answers no scan: nothing on standard output, and the
    // reason on the error stream.
    if (verdict.isEmpty()) {
        QVERIFY(lines.isEmpty());
        QVERIFY(!run.err.isEmpty());
    } else {
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.back()[0], verdict);
    }
}

void CheckInToolTest::scansFromStandardInput()
{
    const std::vector<Sitter> all = sitters();
    // Five lines go in: an ID number ended by CR LF, an empty line, an ID number among other
    // comma-separated fields, an ID number with a letter in front, and an escape sequence before
    // an admission number with an extra 0. The last two must not match by containing a real
    // number: KSZX-01-030 is not KSZX-01-03.
    const QByteArray input = (all[0].id + QStringLiteral("\r\n\n") + QStringLiteral(u"王芳,女,") + all[2].id +
                              QStringLiteral(u",北京市朝阳区\n") + QStringLiteral("a") + all[1].id + QStringLiteral("\n") +
                              QStringLiteral("\x1b[2J") + all[4].admissionNumber + QStringLiteral("0\n"))
                                 .toUtf8();
    const ToolRun run = runRegisterTool(arrive({QStringLiteral("-")}), folder_->path(), input);
    // Two of the four scans are refused, so the run as a whole gives 1.
    QCOMPARE(run.exitCode, 1);
    const QList<QStringList> lines = linesOf(run.out);
    QCOMPARE(lines.size(), 4);  // the empty line is no scan
    QCOMPARE(lines[0][0], QStringLiteral(u"通过"));
    QCOMPARE(lines[1].mid(0, 3), (QStringList{QStringLiteral(u"通过"), all[2].id, all[2].name}));
    QCOMPARE(lines[2][0], QStringLiteral(u"不是本考点考生"));
    // The scan matches nobody, but the ID number inside it is still masked in the answer.
    QCOMPARE(lines[2][1], QStringLiteral("a") + maskedAsExpected(all[1].id));
    // A reader's escape sequence is shown, not obeyed.
    QCOMPARE(lines[3][0], QStringLiteral(u"不是本考点考生"));
    QVERIFY(!lines[3][1].contains(QChar(0x1b)));
    // Only the end is compared, which leaves open what is shown in place of the escape character.
    QVERIFY2(lines[3][1].endsWith(QStringLiteral("[2J") + all[4].admissionNumber + u'0'), qPrintable(lines[3][1]));
    // Only the token taken is kept, never the reader's line with the address.
    const SqliteProbe probe(arrivalsFile());
    QByteArray tokens;
    for (const auto& row : probe.rows("SELECT token FROM scans"))
        tokens += row[0] + '\n';
    // With no tokens stored, the two checks below would pass without proving anything.
    QVERIFY(!tokens.isEmpty());
    QVERIFY(!tokens.contains(QStringLiteral(u"北京").toUtf8()));
    // The refused scan held this ID number with a letter in front, so the stored token must not
    // carry it in full either.
    QVERIFY(!tokens.contains(all[1].id.toUtf8()));
}

void CheckInToolTest::killedRightAfterPassKeepsArrival()
{
    const std::vector<Sitter> all = sitters();
    // Started directly, not through runRegisterTool, because the tool has to be still running when
    // it is killed.
    QProcess door;
    door.setWorkingDirectory(folder_->path());
    door.start(QStringLiteral(ADMISSION_REGISTER_BINARY), arrive({QStringLiteral("-")}));
    QVERIFY(door.waitForStarted());
    // Standard input stays open after this line, so the tool must answer at once and not wait for
    // the end of its input.
    door.write((all[3].id + u'\n').toUtf8());
    QByteArray answered;
    // An answer may come in pieces, so reading goes on until the newline. The limit of 60000 ms
    // applies to each wait.
    while (!answered.contains('\n') && door.waitForReadyRead(60000))
        answered += door.readAllStandardOutput();
    QVERIFY2(answered.startsWith(QStringLiteral(u"通过\t").toUtf8()), answered.constData());
    door.kill();  // SIGKILL: no chance to tidy up
    QVERIFY(door.waitForFinished());
    // Shows that the kill ended the tool, so the arrival can't have been saved by an orderly exit.
    QCOMPARE(door.exitStatus(), QProcess::CrashExit);
    const SqliteProbe probe(arrivalsFile());
    // The arrival has to be stored before the answer is written, or someone let in on that answer
    // could be missing from the record.
    QCOMPARE(probe.value("SELECT count(*) FROM arrivals"), QByteArray("1"));
    QCOMPARE(probe.value("SELECT id_number FROM arrivals"), all[3].id.toUtf8());
    // The journal mode is kept in the database file, so a later connection still sees it. In this
    // mode a committed arrival may sit in the log file beside the database and is read from there.
    QCOMPARE(probe.value("PRAGMA journal_mode"), QByteArray("wal"));
}

void CheckInToolTest::otherFileUnderArrivalsNameIsRefused()
{
    // A register is a real file of the tool's own making, but not an arrivals file. The copy would
    // fail if the name were taken, so this also shows that no arrivals file exists yet.
    QVERIFY(QFile::copy(kRegisterFile, arrivalsFile()));
    const QByteArray before = fileDigest(arrivalsFile());
    const ToolRun run = runRegisterTool(arrive({sitters()[0].id}), folder_->path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(QStringLiteral(u"不是签到记录")), qPrintable(run.err));
    QCOMPARE(fileDigest(arrivalsFile()), before);
    // Another register's arrivals are refused too, the file left as it was.
    QFile::remove(arrivalsFile());
    // Makes an arrivals file that belongs to the first register.
    QCOMPARE(runRegisterTool(arrive({sitters()[0].id}), folder_->path()).exitCode, 0);
    std::vector<Sitter> other = sitters();
    // One changed ID number among five makes it a different register, although it goes under the
    // same file name.
    other[3].id = madeUpId(40);
    QFile::remove(kRegisterFile);
    importRegister(folder_->path(), other);
    const QByteArray kept = fileDigest(arrivalsFile());
    // This person is in both registers, so the refusal can only come from the arrivals belonging
    // to the other one.
    const ToolRun refused = runRegisterTool(arrive({sitters()[1].id}), folder_->path());
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral(u"另一份名册")), qPrintable(refused.err));
    QCOMPARE(fileDigest(arrivalsFile()), kept);
}

void CheckInToolTest::notARegisterIsSaidOnce()
{
    writeFile(QStringLiteral("bad.edb"), QByteArray("姓名,身份证号码\n"));
    // One scan comes as an argument and one from standard input, so a complaint made for each scan
    // would show up twice.
    const ToolRun run = runRegisterTool(arrive({QStringLiteral("bad.edb"), sitters()[0].id, QStringLiteral("-")}),
                                        folder_->path(), (sitters()[1].id + u'\n').toUtf8());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    const QStringList said = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral(u"bad.edb：这个文件不是考生名册")), qPrintable(said[0]));
    // Refusing the register must not leave an empty arrivals file behind.
    QVERIFY(!QFile::exists(QStringLiteral("bad.arrivals")));
}

void CheckInToolTest::absentAsSheet()
{
    const std::vector<Sitter> all = sitters();
    // One person from each morning room arrives, which leaves indexes 0, 2 and 4 absent.
    QCOMPARE(runRegisterTool(arrive({all[1].id, all[3].admissionNumber}), folder_->path()).exitCode, 0);
    // Only the file name differs between the two runs: its ending picks the format.
    for (const QString& name : {QStringLiteral(u"缺考名单.csv"), QStringLiteral(u"缺考名单.xlsx")}) {
        const ToolRun run = runRegisterTool({QStringLiteral("absent"), QStringLiteral("-o"), name}, folder_->path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(modeOf(name) & 0777, mode_t(0600));
    }
    const QList<QStringList> rows = csvRows(QStringLiteral(u"缺考名单.csv"));
    const QStringList absentHeading{QStringLiteral(u"考场"), QStringLiteral(u"座位"), QStringLiteral(u"姓名"),
                                    QStringLiteral(u"准考证号"), QStringLiteral(u"身份证号")};
    const QStringList countHeading{QStringLiteral(u"考场"), QStringLiteral(u"应到"), QStringLiteral(u"实到"),
                                   QStringLiteral(u"缺考")};
    // Each sitting has its time, the absent people, then the counts by room. Room 01 in the
    // morning expects 2, has 1 and misses 1. In the afternoon the same room is counted afresh: 1
    // expected, 0 arrived, 1 absent.
    const QList<QStringList> expected{
        {QStringLiteral(u"考试时间"), kMorning},
        absentHeading,
        {QStringLiteral("01"), QStringLiteral("02"), all[0].name, all[0].admissionNumber, maskedAsExpected(all[0].id)},
        {QStringLiteral("02"), QStringLiteral("05"), all[2].name, all[2].admissionNumber, maskedAsExpected(all[2].id)},
        countHeading,
        {QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("02"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral(u"考试时间"), kAfternoon},
        absentHeading,
        {QStringLiteral("01"), QStringLiteral("03"), all[4].name, all[4].admissionNumber, maskedAsExpected(all[4].id)},
        countHeading,
        {QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")},
    };
    QCOMPARE(rows, expected);
    // In the workbook the counts are numbers; rooms, seats and numbers of people stay text.
    QProcess unzip;
    // Prints the sheet's XML to standard output. The unzip program has to be installed, or the
    // wait fails.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral(u"缺考名单.xlsx"),
                                          QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(unzip.waitForFinished(60000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    // Sheet row 6 is expected[5], the morning counts of room 01: time, heading, two absent people
    // and the count heading fill rows 1 to 5.
    QVERIFY2(xml.contains(QStringLiteral("<c r=\"B6\"><v>2</v></c><c r=\"C6\"><v>1</v></c><c r=\"D6\"><v>1</v></c>")),
             qPrintable(xml));
    // Stored as a number, the room would lose its leading zero and read 1.
    QVERIFY(xml.contains(QStringLiteral("<c r=\"A6\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">01</t>")));
    QVERIFY(!xml.contains(QStringLiteral("<v>02</v>")));
    // One sitting and one room, as asked.
    const ToolRun one = runRegisterTool({QStringLiteral("absent"), QStringLiteral("--exam-time"), kMorning,
                                         QStringLiteral("--room"), QStringLiteral("2"), QStringLiteral("-o"),
                                         QStringLiteral("one.csv")},
                                        folder_->path());
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    // Picked by index from the full list: the morning title, the absent person of room 02 and that
    // room's counts. The room was asked for as 2 and is written as 02.
    QCOMPARE(csvRows(QStringLiteral("one.csv")),
             (QList<QStringList>{expected[0], absentHeading, expected[3], countHeading, expected[6]}));
}

void CheckInToolTest::absentAsPdf()
{
    const std::vector<Sitter> all = sitters();
    QCOMPARE(runRegisterTool(arrive({all[1].id, all[3].id}), folder_->path()).exitCode, 0);
    const ToolRun run = runRegisterTool({QStringLiteral("absent"), QStringLiteral("--exam-time"), kMorning,
                                         QStringLiteral("-o"), QStringLiteral(u"缺考名单.pdf")},
                                        folder_->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(modeOf(QStringLiteral(u"缺考名单.pdf")) & 0777, mode_t(0600));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral(u"缺考名单.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    // pdftotext ends each page with a form feed, so the pieces are the pages, and the empty one
    // after the last page is dropped.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);  // a room a page, in order
    QVERIFY(pages[0].contains(QStringLiteral(u"考场：01")));
    QVERIFY(pages[0].contains(all[0].name));
    QVERIFY(!pages[0].contains(all[1].name));  // arrived
    QVERIFY(pages[0].contains(QStringLiteral(u"应到 2 人")));
    QVERIFY(pages[0].contains(QStringLiteral(u"缺考 1 人")));
    QVERIFY(pages[0].contains(maskedAsExpected(all[0].id)));
    // The masked number alone could be printed beside the full one, so the full one is ruled out
    // as well.
    QVERIFY(!pages[0].contains(all[0].id));
    QVERIFY(pages[1].contains(QStringLiteral(u"考场：02")));
    QVERIFY(pages[1].contains(all[2].name));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {QStringLiteral(u"缺考名单.pdf")});
    QVERIFY(fonts.waitForFinished(60000));
    const QStringList fontLines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading lines first. Without at least one font line the loop below would
    // check nothing.
    QVERIFY(fontLines.size() > 2);
    for (const QString& line : fontLines.mid(2))
        QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));  // embedded
}

void CheckInToolTest::arrivalsList()
{
    const std::vector<Sitter> all = sitters();
    // Three scans with three outcomes: a first arrival, the same person again, and a number that
    // fits nobody because of the letter in front. The last two make the exit code 1.
    QCOMPARE(runRegisterTool(arrive({all[0].id, all[0].id, QStringLiteral("x") + all[2].id, QStringLiteral("--door"),
                                     QStringLiteral(u"东门")}),
                             folder_->path())
                 .exitCode,
             1);
    const ToolRun run =
        runRegisterTool({QStringLiteral("arrivals"), QStringLiteral("-o"), QStringLiteral(u"签到记录.csv")},
                        folder_->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(modeOf(QStringLiteral(u"签到记录.csv")) & 0777, mode_t(0600));
    const QList<QStringList> rows = csvRows(QStringLiteral(u"签到记录.csv"));
    // The heading and one row for each scan: refused and repeated scans are listed too, not just
    // arrivals.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].mid(0, 8), (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"时间"), QStringLiteral(u"时区"),
                                             QStringLiteral(u"门"), QStringLiteral(u"结论"), QStringLiteral(u"签到"),
                                             QStringLiteral(u"身份证号"), QStringLiteral(u"姓名")}));
    QCOMPARE(rows[1][3], QStringLiteral(u"东门"));
    // ID numbers stand in full here, unlike in the absent lists, which mask them.
    QCOMPARE(rows[1].mid(4, 4), (QStringList{QStringLiteral(u"通过"), QStringLiteral(u"签到"), all[0].id, all[0].name}));
    QCOMPARE(rows[2].mid(4, 3), (QStringList{QStringLiteral(u"已签到"), QStringLiteral(u"未签到"), all[0].id}));
    // A scan that fits nobody has no ID number to give, so that cell is empty. What was scanned
    // stands in the last column, masked.
    QCOMPARE(rows[3].mid(4, 3), (QStringList{QStringLiteral(u"不是本考点考生"), QStringLiteral(u"未签到"), QString()}));
    QCOMPARE(rows[3].back(), QStringLiteral("x") + maskedAsExpected(all[2].id));
    // Without an arrivals file there is nothing to list, and nothing is made.
    QFile::remove(arrivalsFile());
    const ToolRun none =
        runRegisterTool({QStringLiteral("arrivals"), QStringLiteral("-o"), QStringLiteral("none.csv")}, folder_->path());
    // Listing must not create the arrivals file it failed to find, nor leave an output file that
    // looks like an empty list.
    QCOMPARE(none.exitCode, 1);
    QVERIFY(!QFile::exists(arrivalsFile()));
    QVERIFY(!QFile::exists(QStringLiteral("none.csv")));
}

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CheckInToolTest)
#include "test_check_in_tool.moc"
