/*
 * Runs the register tool's tickets command as a separate process and checks the PDF it writes, the
 * messages it prints and its exit code. The tests work in a fresh WorkFolder that seedRegister
 * fills with the sample register, and those that call verifyTickets note the date before the run,
 * so that a run over midnight still passes. verifyTickets reads the PDF back page by page and
 * compares it with what expectedOf builds from the seed candidate at a zero-based index. The last
 * test stops the tool with signals at chosen moments and compares the folder's entries with what
 * may remain.
 */
#include "register/CandidateRegister.h"
#include "register/SeedCandidates.h"
#include "support/MarkedToolRun.h"
#include "support/RegisterTool.h"
#include "support/TicketText.h"
#include "support/WorkFolder.h"

#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Room and seat are cut out of the admission number, which is four letters, a dash, two room
// digits, a dash and two seat digits. For a number ending in -02-16, mid(5, 2) gives room 02 and
// right(2) gives seat 16.
ExpectedCandidate expectedOf(const SeedCandidate& seed)
{
    const QString admission = QString::fromLatin1(seed.admissionNumber);
    return {QString::fromUtf16(seed.name), QString::fromLatin1(seed.idNumber), admission,
            QString::fromLatin1(kSeedExamTime), admission.mid(5, 2), admission.right(2)};
}

// Month and day get no leading zero, so 5 August 2026 becomes 2026-8-5. missingTicketLine looks
// for the exact characters, so padding here would change what is searched for.
QString dateText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

// The seeded sample register in the folder, made as the window makes it.
void seedRegister()
{
    // The register is made in the current directory, so a WorkFolder must be alive before this is
    // called.
    RecordStore store;
    FileSystem files;
    CandidateRegister candidates(store, files);
    QVERIFY(candidates.openOrCreate());
    candidates.close();
}

// Each page is the window's ticket of the seed candidate at that index,
// printed on the day the run began or the day it ended.
void verifyTickets(const QString& pdf, const QList<int>& seedIndexes, const QDate& began)
{
    // The count is compared first because the loop below visits just the pages it expects and
    // would not notice an extra one at the end.
    QCOMPARE(pdfPageCount(pdf), seedIndexes.size());
    const QStringList dates{dateText(began), dateText(QDate::currentDate())};
    for (qsizetype page = 0; page < seedIndexes.size(); ++page) {
        const QString text = pdfPageText(pdf, static_cast<int>(page + 1));
        const ExpectedCandidate candidate = expectedOf(seedCandidates()[static_cast<size_t>(seedIndexes[page])]);
        QString missing = missingTicketLine(text, candidate, dates[0]);
        // The whole page is tried again with the second date. If the run began at 23:59 and the
        // page was drawn after midnight, dates[0] fails and dates[1] matches. A failure then names
        // the line missing under the second date.
        if (!missing.isEmpty())
            missing = missingTicketLine(text, candidate, dates[1]);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("page %1 lacks: %2").arg(page + 1).arg(missing)));
    }
}

// The end is left out: range(25, 41) gives the 16 indexes 25 to 40.
QList<int> range(int from, int to)
{
    QList<int> indexes;
    for (int i = from; i < to; ++i)
        indexes << i;
    return indexes;
}

// Takes UTF-16 literals, so that Chinese file names and plain options can stand in one list.
QStringList arguments(std::initializer_list<const char16_t*> words)
{
    QStringList list;
    for (const char16_t* word : words)
        list << QString::fromUtf16(word);
    return list;
}

}  // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name
// without that ending once for each row.
class BatchTicketsTest : public QObject {
    Q_OBJECT
private slots:
    void everyTicketInRecordOrder()
    {
        WorkFolder folder;
        seedRegister();
        const QDate began = QDate::currentDate();
        const ToolRun run = runRegisterTool(arguments({u"tickets", u"-o", u"全部.pdf"}), folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Without its trailing newline the message must hold no other, so the tool says exactly
        // one line, and that line gives the number of tickets.
        QVERIFY2(run.err.trimmed().count(u'\n') == 0 && run.err.contains(QStringLiteral(u"41 张准考证")),
                 qPrintable(run.err));
        const QString pdf = folder.file(QStringLiteral(u"全部.pdf"));
        // Tickets carry ID numbers, so the mask keeps the read bits of group and others, and both
        // must be clear.
        QCOMPARE(QFileInfo(pdf).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        verifyTickets(pdf, range(0, 41), began);
    }

    void selections_data()
    {
        // The options follow the common start of the command, seeds are the expected indexes page
        // by page, and said is a text that must appear on standard error, left empty when there is
        // none to look for.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("seeds");
        QTest::addColumn<QString>("said");
        QTest::newRow("one room") << arguments({u"--room", u"02"}) << range(25, 41) << QString();
        // The door list and the sign-in sheet read "2" as room 02; so does the ticket.
        QTest::newRow("one room asked without its leading zero") << arguments({u"--room", u"2"}) << range(25, 41)
                                                                  << QString();
        QTest::newRow("IDs in the order given, a repeat printed twice")
            << arguments({u"310115198104115726", u"110105199405164657", u"310115198104115726"})
            << QList<int>{40, 0, 40} << QStringLiteral(u"重复，会打印两次");
        QTest::newRow("a register named first")
            << arguments({u"例子.edb", u"110105199405164657"}) << QList<int>{0} << QString();
        // Room 01 holds the 25 seeds at indexes 0 to 24. Cut in three, its second part runs from
        // 25 * 1 / 3 = 8 up to but not including 25 * 2 / 3 = 16, both rounded down.
        QTest::newRow("part 2 of 3 of room 01") << arguments({u"--room", u"01", u"--part", u"2/3"})
                                                << range(8, 16) << QString();
    }
    void selections()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<int>, seeds);
        QFETCH(QString, said);
        WorkFolder folder;
        seedRegister();
        const QDate began = QDate::currentDate();
        const ToolRun run =
            runRegisterTool(arguments({u"tickets", u"-o", u"t.pdf"}) + options, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        if (!said.isEmpty())
            QVERIFY2(run.err.contains(said), qPrintable(run.err));
        verifyTickets(folder.file(QStringLiteral("t.pdf")), seeds, began);
    }

    void partsCoverTheSelectionOnce()
    {
        WorkFolder folder;
        seedRegister();
        QStringList ids;
        // 41 candidates do not divide evenly by four, so the parts differ in size and a candidate
        // lost or doubled at a cut would show in the joined list.
        for (int part = 1; part <= 4; ++part) {
            const QString pdf = QStringLiteral("p%1.pdf").arg(part);
            const ToolRun run = runRegisterTool(
                {QStringLiteral("tickets"), QStringLiteral("--part"), QStringLiteral("%1/4").arg(part),
                 QStringLiteral("-o"), pdf},
                folder.path());
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            // When no page count can be read, pdfPageCount gives -1 and the loop is skipped; the
            // IDs of that part are then missing from the final comparison.
            for (int page = 1; page <= pdfPageCount(folder.file(pdf)); ++page) {
                // An ID number is found by its shape, 17 digits and then a digit or X. A page
                // without one adds an empty string, which makes the comparison fail too.
                const auto match = QRegularExpression(QStringLiteral("\\d{17}[\\dX]"))
                                       .match(pdfPageText(folder.file(pdf), page));
                ids << match.captured();
            }
        }
        QStringList all;
        for (const SeedCandidate& seed : seedCandidates())
            all << QString::fromLatin1(seed.idNumber);
        // Comparing lists and not sets checks that nobody is missing, nobody comes twice and the
        // register's order runs on from one part to the next.
        QCOMPARE(ids, all);
    }

    void missingIdsPrintNothing()
    {
        WorkFolder folder;
        seedRegister();
        writeFile(folder.file(QStringLiteral("ids.txt")),
                  "110105199405164657\r\n\n 310115198104115726 \n310115198104115720\n");
        ToolRun run = runRegisterTool(arguments({u"tickets", u"--ids", u"ids.txt", u"-o", u"t.pdf"}), folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral(u"ids.txt:4: 错误：身份证号码“310115198104115720”不在名册中")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral(u"要跳过它们，请加 --skip-missing")), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("t.pdf"))));
        // The two files are the register and ids.txt; a third one, hidden or not, would be
        // something the refused run left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        const QDate began = QDate::currentDate();
        run = runRegisterTool(arguments({u"tickets", u"--ids", u"ids.txt", u"--skip-missing", u"-o", u"t.pdf"}),
                              folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        verifyTickets(folder.file(QStringLiteral("t.pdf")), {0, 40}, began);
    }

    void refusals_data()
    {
        // The rows expect status 2 when the options themselves do not fit together or cannot be
        // read, and 1 when the request is well formed but cannot be met.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("neither -o nor --printer") << QStringList{} << 2;
        QTest::newRow("both") << arguments({u"-o", u"t.pdf", u"--printer"}) << 2;
        QTest::newRow("bad part") << arguments({u"-o", u"t.pdf", u"--part", u"4/3"}) << 2;
        QTest::newRow("room with nobody") << arguments({u"-o", u"t.pdf", u"--room", u"99"}) << 1;
        QTest::newRow("no such register") << arguments({u"nowhere.edb", u"-o", u"t.pdf"}) << 1;
        QTest::newRow("a queue that does not exist") << arguments({u"--printer", u"no-such-queue"}) << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        WorkFolder folder;
        seedRegister();
        const ToolRun run = runRegisterTool(QStringList{QStringLiteral("tickets")} + options, folder.path());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("t.pdf"))));
    }

    // Stopped at the moments it reports (platform/TestMarks.h), held there
    // so the signal lands on that very moment: t.pdf is whole or absent, and
    // what a caught signal stops leaves no hidden file behind, in the folder
    // or in the temporary one where the pages are drawn.
    void aStoppedRunLeavesAWholePdfOrNone_data()
    {
        using testmarks::Mark;
        // Each row gives a mark, how many times the run must reach it, and the signal sent at that
        // point.
        addStopColumns();
        QTest::newRow("Ctrl-C once the PDF's hidden file is made") << Mark::Writing << 1 << SIGINT;
        QTest::newRow("SIGTERM once the draft is made too") << Mark::Writing << 2 << SIGTERM;
        QTest::newRow("Ctrl-C after the first page") << Mark::Progress << 1 << SIGINT;
        QTest::newRow("hang-up after page 20") << Mark::Progress << 20 << SIGHUP;
        QTest::newRow("killed after page 20") << Mark::Progress << 20 << SIGKILL;
        QTest::newRow("Ctrl-C with the PDF whole under its hidden name") << Mark::Publishing << 1 << SIGINT;
        QTest::newRow("killed with the PDF whole under its hidden name") << Mark::Publishing << 1 << SIGKILL;
        QTest::newRow("Ctrl-C once published") << Mark::Published << 1 << SIGINT;
    }
    void aStoppedRunLeavesAWholePdfOrNone()
    {
        QFETCH(testmarks::Mark, mark);
        QFETCH(int, count);
        QFETCH(int, signal);
        WorkFolder folder;
        seedRegister();
        // The run gets a temporary folder of its own through TMPDIR, so that its contents can be
        // checked without entries of other programs.
        QTemporaryDir drafts;
        QVERIFY(drafts.isValid());
        const QDate began = QDate::currentDate();
        MarkedToolRun run({QStringLiteral("tickets"), QStringLiteral("-o"), QStringLiteral("t.pdf")}, folder.path(),
                          {QStringLiteral("TMPDIR=") + drafts.path()});
        QVERIFY(run.started());
        const bool reached = run.holdAt(mark, count);
        // The run is stopped before the result of holdAt is checked, because a failed check
        // returns from the test at once.
        const int ended = run.stop(signal);
        QVERIFY2(reached, qPrintable(QStringLiteral("marks: %1; said: %2").arg(QString::fromLatin1(run.marks()), run.said())));
        // The status is 128 plus the signal's number for a caught signal as well as for a kill:
        // 130 for SIGINT, 137 for SIGKILL.
        QCOMPARE(ended, 128 + signal);

        const bool published = mark == testmarks::Mark::Published;
        // The process ID is part of the hidden name: for process 1234, t.pdf is written as
        // .t.pdf.1234.writing and its draft as .t.pdf.draft.1234.writing.
        const auto hiddenOf = [&run](const QString& name) {
            return QStringLiteral(".%1.%2.writing").arg(name).arg(run.pid());
        };
        const auto entries = [](const QString& path) {
            QStringList names =
                QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            names.sort();
            return names;
        };
        QStringList expected{kRegisterFile};
        if (published)
            expected << QStringLiteral("t.pdf");
        // A caught signal takes what it stops with it, the draft too; a kill
        // leaves what the run had made by then, the proof that it stopped
        // halfway, beside the PDF (the next run for it removes them). The
        // draft goes once its mended copy is whole, before that is published.
        if (signal == SIGKILL) {
            expected << hiddenOf(QStringLiteral("t.pdf"));
            if (mark != testmarks::Mark::Publishing)
                expected << hiddenOf(QStringLiteral("t.pdf.draft"));
        }
        expected.sort();
        QCOMPARE(entries(folder.path()), expected);
        // Nothing in the shared temporary folder, whatever the moment.
        QCOMPARE(entries(drafts.path()), QStringList{});
        // A signal that comes after publishing must not cost the PDF anything: all 41 pages have
        // to be there.
        if (published)
            verifyTickets(folder.file(QStringLiteral("t.pdf")), range(0, 41), began);
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(BatchTicketsTest)
#include "test_batch_tickets.moc"
