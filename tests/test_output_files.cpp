#include "platform/TestMarks.h"
#include "support/MadeUpCandidates.h"
#include "support/MarkedToolRun.h"
#include "support/PlainJpeg.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

// What admission-register writes, and where: never over a file the command
// reads or keeps, an existing list of refused rows or export only with
// --replace, a file-size limit said as the failed write it is, and no draft
// in the shared temporary folder or left for good by a killed run.

namespace {

// Three good candidates and one refused row (its ID number is short).
QByteArray sheetWithOneRefusedRow()
{
    QString csv = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (int i = 0; i < 3; ++i)
        csv += QStringLiteral(u"%1,%2,KSZX-01-%3,%4,\n").arg(madeUpName(i), madeUpId(i)).arg(i + 1, 2, 10, QChar(u'0')).arg(kMorning);
    csv += QStringLiteral(u"坏行,123,KSZX-01-09,%1,\n").arg(kMorning);
    return csv.toUtf8();
}

QByteArray sheetOf(int candidates)
{
    QString csv = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (int i = 0; i < candidates; ++i)
        csv += QStringLiteral(u"%1,%2,KSZX-%3-%4,%5,无\n")
                   .arg(madeUpName(i), madeUpId(i))
                   .arg(i / 30 + 1, 2, 10, QChar(u'0'))
                   .arg(i % 30 + 1, 2, 10, QChar(u'0'))
                   .arg(kMorning);
    return csv.toUtf8();
}

// A photo a register takes: upright, 3:4.
QByteArray portraitJpeg() { return plainJpeg(300, 400, Qt::gray); }

void mustRun(const QStringList& arguments, const QString& folder)
{
    const ToolRun run = runRegisterTool(arguments, folder);
    QVERIFY2(run.exitCode == 0, qPrintable(arguments.join(u' ') + QStringLiteral(": ") + run.err));
}

// The sheet imported into the register, with its refused row in 拒绝.csv,
// and a folder of photos, one good and one refused.
void seed(const WorkFolder& folder)
{
    writeFile(folder.file(u"名单.csv"_qs), sheetWithOneRefusedRow());
    mustRun({u"import"_qs, u"名单.csv"_qs, u"--skip-invalid"_qs, u"拒绝.csv"_qs}, folder.path());
    QVERIFY(QDir(folder.path()).mkdir(u"照片"_qs));
    writeFile(folder.file(u"照片/%1.jpg"_qs.arg(madeUpId(0))), portraitJpeg());
    writeFile(folder.file(u"照片/坏.jpg"_qs), "not a photo");
}

QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The tool run under a file-size limit of `bytes` (ulimit -f), with
// `environment` added to the test's own.
ToolRun runUnderSizeLimit(const QStringList& arguments, const QString& folder, rlim_t bytes,
                          const QStringList& environment)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
    process.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(ADMISSION_REGISTER_BINARY), arguments);
    return finishedRun(process);
}

// A private CUPS scheduler with one queue, the default, for the test's life
// (tests/support/private_cupsd.sh); not started without root.
class PrivateScheduler {
public:
    PrivateScheduler()
    {
        if (!folder_.isValid())
            return;
        // Print filters run as lp and have to get through to the spool.
        QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QProcess start;
        start.start(QStringLiteral(PRIVATE_CUPSD_SCRIPT), {QStringLiteral("start"), folder_.filePath(QStringLiteral("cups"))});
        if (!start.waitForFinished(30000) || start.exitCode() != 0) {
            why_ = QString::fromLocal8Bit(start.readAllStandardError()).trimmed();
            started_ = start.exitCode() != 77;
            return;
        }
        started_ = true;
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString key = text.section(u'=', 0, 0);
            if (key == u"CUPS_SERVER" || key == u"CUPS_SERVERROOT")
                environment_ << text;
        }
    }
    ~PrivateScheduler()
    {
        if (started_)
            QProcess::execute(QStringLiteral(PRIVATE_CUPSD_SCRIPT), {QStringLiteral("stop"), folder_.filePath(QStringLiteral("cups"))});
    }
    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;

    bool running() const { return environment_.size() == 2; }
    QString why() const { return why_; }
    // CUPS_SERVER=..., CUPS_SERVERROOT=...: what the tool needs to reach it.
    const QStringList& environment() const { return environment_; }

private:
    QTemporaryDir folder_{QStringLiteral("/tmp/output-files-cups-XXXXXX")};
    QStringList environment_;
    QString why_;
    bool started_ = false;
};

}  // namespace

class OutputFilesTest : public QObject {
    Q_OBJECT
private slots:
    void refusesToWriteOverWhatItKeeps_data();
    void refusesToWriteOverWhatItKeeps();
    void existingOutputsStayWithoutReplace_data();
    void existingOutputsStayWithoutReplace();
    void aFileSizeLimitIsAFailedWrite_data();
    void aFileSizeLimitIsAFailedWrite();
    void whatAKilledExportLeftGoesWithTheNext();
    void aKilledPrintJobsDraftsGoWithTheNextRun_data();
    void aKilledPrintJobsDraftsGoWithTheNextRun();
};

// Each command line would write its output over a file it reads or keeps,
// under one spelling or another: refused as a wrong command line (exit 2)
// naming both files, and every file of the folder as it was.
void OutputFilesTest::refusesToWriteOverWhatItKeeps_data()
{
    QTest::addColumn<QStringList>("arguments");  // {backup}: the register's backup; {here}: this folder's name
    QTest::addColumn<QString>("output");         // as the command line names it
    QTest::addColumn<QString>("kept");           // the file it would destroy, by its own name

    const QString reg = kRegisterFile;
    QTest::newRow("import: rejects onto the register it replaces")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"--skip-invalid"_qs, reg} << reg << reg;
    QTest::newRow("import: rejects onto the sheet")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"新.edb"_qs, u"--skip-invalid"_qs, u"名单.csv"_qs}
        << u"名单.csv"_qs << u"名单.csv"_qs;
    QTest::newRow("photos: rejects onto the register")
        << QStringList{u"photos"_qs, reg, u"照片"_qs, u"--skip-invalid"_qs, reg} << reg << reg;
    QTest::newRow("import: rejects onto ./the register")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"--skip-invalid"_qs, u"./"_qs + reg}
        << u"./"_qs + reg << reg;
    QTest::newRow("import: rejects onto a link to the register")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"--skip-invalid"_qs, u"链接.edb"_qs}
        << u"链接.edb"_qs << reg;
    QTest::newRow("photos: rejects onto a hard link of the register")
        << QStringList{u"photos"_qs, reg, u"照片"_qs, u"--skip-invalid"_qs, u"硬链接.edb"_qs} << u"硬链接.edb"_qs << reg;
    QTest::newRow("photos: rejects onto the register through its folder's name")
        << QStringList{u"photos"_qs, reg, u"照片"_qs, u"--skip-invalid"_qs, u"../{here}/"_qs + reg}
        << u"../{here}/"_qs + reg << reg;
    QTest::newRow("import: rejects onto the register's backup")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"--skip-invalid"_qs, u"{backup}"_qs}
        << u"{backup}"_qs << u"{backup}"_qs;
    QTest::newRow("import: rejects onto a new register spelt another way")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"新.edb"_qs, u"--skip-invalid"_qs, u"./新.edb"_qs}
        << u"./新.edb"_qs << u"新.edb"_qs;
    QTest::newRow("import: the register onto the sheet")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"-o"_qs, u"./名单.csv"_qs} << u"./名单.csv"_qs
        << u"名单.csv"_qs;
    QTest::newRow("photos: rejects onto the photos' zip")
        << QStringList{u"photos"_qs, reg, u"照片.zip"_qs, u"--skip-invalid"_qs, u"照片.zip"_qs} << u"照片.zip"_qs
        << u"照片.zip"_qs;
    QTest::newRow("export onto the register")
        << QStringList{u"export"_qs, u"名册.csv"_qs, u"-o"_qs, u"./名册.csv"_qs, u"--replace"_qs} << u"./名册.csv"_qs
        << u"名册.csv"_qs;
    QTest::newRow("tickets onto the register")
        << QStringList{u"tickets"_qs, u"名册.pdf"_qs, u"-o"_qs, u"./名册.pdf"_qs} << u"./名册.pdf"_qs << u"名册.pdf"_qs;
    QTest::newRow("the list of arrivals onto the register")
        << QStringList{u"arrivals"_qs, u"名册.csv"_qs, u"-o"_qs, u"./名册.csv"_qs} << u"./名册.csv"_qs << u"名册.csv"_qs;
    QTest::newRow("the list of the absent onto the register")
        << QStringList{u"absent"_qs, u"名册.csv"_qs, u"-o"_qs, u"名册.csv"_qs} << u"名册.csv"_qs << u"名册.csv"_qs;
    QTest::newRow("sign-in sheets onto the IDs they print")
        << QStringList{u"sheets"_qs, u"--ids"_qs, u"身份证号.pdf"_qs, u"-o"_qs, u"身份证号.pdf"_qs}
        << u"身份证号.pdf"_qs << u"身份证号.pdf"_qs;
}

void OutputFilesTest::refusesToWriteOverWhatItKeeps()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, kept);
    WorkFolder folder;
    seed(folder);
    // A second import keeps the first register as its backup.
    mustRun({u"import"_qs, u"名单.csv"_qs, u"--replace"_qs, u"--skip-invalid"_qs, u"拒绝.csv"_qs}, folder.path());
    const QStringList backups = QDir(folder.path()).entryList({kRegisterFile + u".*.bak"_qs}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    mustRun({u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"名册.csv"_qs, u"--skip-invalid"_qs, u"拒绝2.csv"_qs}, folder.path());
    mustRun({u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"名册.pdf"_qs, u"--skip-invalid"_qs, u"拒绝3.csv"_qs}, folder.path());
    QVERIFY(QFile::link(kRegisterFile, folder.file(u"链接.edb"_qs)));
    QCOMPARE(::link(QFile::encodeName(folder.file(kRegisterFile)).constData(),
                    QFile::encodeName(folder.file(u"硬链接.edb"_qs)).constData()),
             0);
    writeFile(folder.file(u"照片.zip"_qs), "PK\x05\x06" + QByteArray(18, '\0'));
    writeFile(folder.file(u"身份证号.pdf"_qs), madeUpId(0).toLatin1() + '\n');
    const QString here = QFileInfo(folder.path()).fileName();
    for (QString* text : {&output, &kept}) {
        text->replace(u"{backup}"_qs, backups.front());
        text->replace(u"{here}"_qs, here);
    }
    for (QString& argument : arguments) {
        argument.replace(u"{backup}"_qs, backups.front());
        argument.replace(u"{here}"_qs, here);
    }
    const QStringList before = folderSnapshot(folder.path());

    const ToolRun run = runRegisterTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(output) && run.err.contains(folder.file(kept)), qPrintable(run.err));
    QCOMPARE(folderSnapshot(folder.path()), before);
}

// An export or a list of refused rows that is there stays as it is unless
// --replace is given (for import it replaces the register and the list
// alike); a PDF is made again at will.
void OutputFilesTest::existingOutputsStayWithoutReplace_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("export to CSV") << QStringList{u"export"_qs, u"-o"_qs, u"导出.csv"_qs} << u"导出.csv"_qs << false;
    QTest::newRow("export to CSV, --replace")
        << QStringList{u"export"_qs, u"-o"_qs, u"导出.csv"_qs, u"--replace"_qs} << u"导出.csv"_qs << true;
    QTest::newRow("export to XLSX") << QStringList{u"export"_qs, u"-o"_qs, u"导出.xlsx"_qs} << u"导出.xlsx"_qs << false;
    QTest::newRow("import's rejects")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"新.edb"_qs, u"--skip-invalid"_qs, u"旧拒绝.csv"_qs}
        << u"旧拒绝.csv"_qs << false;
    QTest::newRow("import's rejects, --replace")
        << QStringList{u"import"_qs, u"名单.csv"_qs, u"-o"_qs, u"新.edb"_qs, u"--replace"_qs, u"--skip-invalid"_qs,
                       u"旧拒绝.csv"_qs}
        << u"旧拒绝.csv"_qs << true;
    QTest::newRow("photos' rejects")
        << QStringList{u"photos"_qs, kRegisterFile, u"照片"_qs, u"--skip-invalid"_qs, u"旧拒绝.csv"_qs}
        << u"旧拒绝.csv"_qs << false;
    QTest::newRow("photos' rejects, --replace")
        << QStringList{u"photos"_qs, kRegisterFile, u"照片"_qs, u"--skip-invalid"_qs, u"旧拒绝.csv"_qs, u"--replace"_qs}
        << u"旧拒绝.csv"_qs << true;
    QTest::newRow("tickets") << QStringList{u"tickets"_qs, u"-o"_qs, u"旧.pdf"_qs} << u"旧.pdf"_qs << true;
}

void OutputFilesTest::existingOutputsStayWithoutReplace()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(bool, replaced);
    WorkFolder folder;
    seed(folder);
    const QByteArray old = "what was here before\n";
    writeFile(folder.file(output), old);
    const QString registerDigest = QString::fromLatin1(fileDigest(folder.file(kRegisterFile)));

    const ToolRun run = runRegisterTool(arguments, folder.path());
    QFile file(folder.file(output));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    if (replaced) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(now != old);
        QCOMPARE(modeOf(folder.file(output)), mode_t{0600});
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(folder.file(output)) && run.err.contains(u"--replace"_qs), qPrintable(run.err));
    QCOMPARE(now, old);
    QVERIFY(!QFileInfo::exists(folder.file(u"新.edb"_qs)));
    QCOMPARE(QString::fromLatin1(fileDigest(folder.file(kRegisterFile))), registerDigest);
    QCOMPARE(QDir(folder.path()).entryList({u".*.writing"_qs}, QDir::Files | QDir::Hidden), QStringList{});
}

// Under a file-size limit (ulimit -f) each writer fails as on a full disk:
// exit 1, the file and the system's reason said, nothing published, no
// hidden file left, nothing in the shared temporary folder.
void OutputFilesTest::aFileSizeLimitIsAFailedWrite_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("limitSaid");  // the reason said as a limit, not only in the system's words

    QTest::newRow("import") << QStringList{u"import"_qs, u"大.csv"_qs, u"-o"_qs, u"大.edb"_qs} << u"大.edb"_qs << true;
    QTest::newRow("import with rejects")
        << QStringList{u"import"_qs, u"大.csv"_qs, u"-o"_qs, u"大.edb"_qs, u"--skip-invalid"_qs, u"拒绝.csv"_qs}
        << u"大.edb"_qs << true;
    QTest::newRow("export to CSV") << QStringList{u"export"_qs, u"-o"_qs, u"导出.csv"_qs} << u"导出.csv"_qs << true;
    QTest::newRow("export to XLSX") << QStringList{u"export"_qs, u"-o"_qs, u"导出.xlsx"_qs} << u"导出.xlsx"_qs
                                    << false;
    QTest::newRow("tickets to a PDF") << QStringList{u"tickets"_qs, u"--room"_qs, u"01"_qs, u"-o"_qs, u"准考证.pdf"_qs}
                                      << u"准考证.pdf"_qs << true;
}

void OutputFilesTest::aFileSizeLimitIsAFailedWrite()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(bool, limitSaid);
    WorkFolder folder;
    QTemporaryDir temporary;
    QTemporaryDir home;
    QVERIFY(temporary.isValid() && home.isValid());
    // Big enough to make an empty register, far too small for these.
    constexpr rlim_t kLimit = 64 << 10;
    writeFile(folder.file(u"大.csv"_qs), sheetOf(5000));
    mustRun({u"import"_qs, u"大.csv"_qs}, folder.path());
    const QStringList before = entriesOf(folder.path());

    const ToolRun run = runUnderSizeLimit(arguments, folder.path(), kLimit,
                                          {u"TMPDIR="_qs + temporary.path(), u"HOME="_qs + home.path()});
    QCOMPARE(run.exitCode, 1);
    const QString said = u"写入 %1 失败：%2"_qs.arg(folder.file(output), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QVERIFY2(run.err.contains(limitSaid ? said + u"（超过文件大小限制）"_qs : said), qPrintable(run.err));
    QCOMPARE(entriesOf(folder.path()), before);
    QCOMPARE(entriesOf(temporary.path()), QStringList{});
}

// An export killed halfway leaves its hidden files beside the workbook (the
// XLSX's rows wait there too, never in the shared temporary folder); the
// next export to that name removes them, and leaves a live writer's alone.
void OutputFilesTest::whatAKilledExportLeftGoesWithTheNext()
{
    WorkFolder folder;
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    seed(folder);
    const pid_t gone = childprocess::deadPid();
    const childprocess::IdleChild running;
    const QStringList left{u".导出.xlsx.%1.writing"_qs.arg(gone), u".导出.xlsx.rows.%1.writing"_qs.arg(gone)};
    const QString live = u".导出.xlsx.rows.%1.writing"_qs.arg(running.pid());
    for (const QString& name : left + QStringList{live})
        writeFile(folder.file(name), "ID numbers");
    QStringList expected = entriesOf(folder.path());
    for (const QString& name : left)
        expected.removeOne(name);
    expected << u"导出.xlsx"_qs;
    expected.sort();

    // No limit: the run only needs the test's own temporary folder.
    const ToolRun run = runUnderSizeLimit({u"export"_qs, u"-o"_qs, u"导出.xlsx"_qs}, folder.path(), RLIM_INFINITY,
                                          {u"TMPDIR="_qs + temporary.path()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(entriesOf(folder.path()), expected);
    QCOMPARE(entriesOf(temporary.path()), QStringList{});
}

// A print job killed halfway leaves its draft and the job's copy in the
// user's own folder, never in the shared temporary one; the next run
// removes them. XDG_RUNTIME_DIR when there is one, else a folder of the
// user's in the cache, made private.
void OutputFilesTest::aKilledPrintJobsDraftsGoWithTheNextRun_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("in XDG_RUNTIME_DIR") << true;
    QTest::newRow("in ~/.cache/admission-ticket") << false;
}

void OutputFilesTest::aKilledPrintJobsDraftsGoWithTheNextRun()
{
    QFETCH(bool, runtimeFolder);
    const PrivateScheduler scheduler;
    if (!scheduler.running())
        QSKIP(qPrintable(u"no private CUPS scheduler here: "_qs + scheduler.why()));
    WorkFolder folder;
    QTemporaryDir temporary;
    QTemporaryDir home;
    QVERIFY(temporary.isValid() && home.isValid());
    writeFile(folder.file(u"名单.csv"_qs), sheetOf(40));
    mustRun({u"import"_qs, u"名单.csv"_qs}, folder.path());
    const QString runtime = home.filePath(u"runtime"_qs);
    QVERIFY(QDir().mkdir(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString drafts = runtimeFolder ? runtime : home.filePath(u".cache/admission-ticket"_qs);
    QStringList environment = scheduler.environment();
    environment << u"TMPDIR="_qs + temporary.path() << u"HOME="_qs + home.path();
    // Unset for the child by an empty value: it counts as none.
    environment << u"XDG_RUNTIME_DIR="_qs + (runtimeFolder ? runtime : QString());
    environment << u"XDG_CACHE_HOME="_qs;
    const QStringList print{u"tickets"_qs, u"--printer"_qs};
    {
        MarkedToolRun killed(print, folder.path(), environment);
        QVERIFY(killed.started());
        const bool reached = killed.holdAt(testmarks::Mark::Progress, 5);
        QCOMPARE(killed.stop(SIGKILL), 128 + SIGKILL);
        QVERIFY2(reached, qPrintable(killed.said()));
        const QStringList left{u".admission-print-job.pdf.%1.writing"_qs.arg(killed.pid()),
                               u".admission-print.pdf.%1.writing"_qs.arg(killed.pid())};
        QCOMPARE(entriesOf(drafts), left);
        QCOMPARE(modeOf(drafts), mode_t{0700});
    }
    MarkedToolRun next(print, folder.path(), environment);
    QVERIFY(next.started());
    QVERIFY2(next.holdAt(testmarks::Mark::Writing, 2), qPrintable(next.said()));
    // Both its own are made, and what the killed run left is gone.
    QCOMPARE(entriesOf(drafts), (QStringList{u".admission-print-job.pdf.%1.writing"_qs.arg(next.pid()),
                                             u".admission-print.pdf.%1.writing"_qs.arg(next.pid())}));
    QCOMPARE(next.stop(SIGTERM), 128 + SIGTERM);
    QCOMPARE(entriesOf(drafts), QStringList{});
    QCOMPARE(entriesOf(temporary.path()), QStringList{});
}

QTEST_MAIN(OutputFilesTest)
#include "test_output_files.moc"
