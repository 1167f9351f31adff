/*
 * Imports 44 made-up candidates in three rooms once, prints all their sign-in sheets to one PDF
 * and keeps its text page by page. Later tests compare that text with what the candidates imply:
 * order, masking, headers and page numbers. Others run the tool again in the same folder for one
 * room, for parts or for arguments it must refuse. Everything rests on initTestCase having filled
 * the shared fields, and QtTest runs it first.
 */
#include "support/MadeUpCandidates.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// One line of the candidate sheet, held as text exactly as it is written to the CSV.
struct Sitting {
    QString name;
    QString id;
    QString admissionNumber;
    QString examTime;
};

constexpr int kBigRoomSeats = 40;  // more rows than one page holds

// Candidates in record order, which is neither room nor seat order: room 03
// first, its seats from the last to the first, then rooms 02 and 01.
std::vector<Sitting> sittings()
{
    // The position in this vector matters: oneRoom_data picks candidates by index. The big room
    // fills 0 to 39, seat 40 at 0 and seat 17, with the long name, at 23.
    std::vector<Sitting> all;
    int serial = 0;
    for (int seat = kBigRoomSeats; seat >= 1; --seat, ++serial)
        all.push_back({seat == 17 ? kLongName : madeUpName(serial), madeUpId(serial),
                       QStringLiteral("KSZX-03-%1").arg(seat, 2, 10, QChar(u'0')), kMorning});
    // Index 40. The prefixes are chosen against the room order: sorting whole admission numbers as
    // text would put KSZX-03 before YPSF-02, while the sheets must put room 02 first.
    all.push_back({QStringLiteral(u"苏晴"), madeUpId(serial++), QStringLiteral("YPSF-02-16"), kMorning});
    all.push_back({QStringLiteral(u"张伟"), madeUpId(serial++), QStringLiteral("HPJX-01-10"), kMorning});
    // The one afternoon sitting, which gives room 01 two exam times. The three candidates of room
    // 01 are at indexes 41 to 43, out of seat order.
    all.push_back({QStringLiteral(u"王芳"), madeUpId(serial++), QStringLiteral("HPJX-01-02"), kAfternoon});
    all.push_back({QStringLiteral(u"李娜"), madeUpId(serial++), QStringLiteral("HPJX-01-09"), kMorning});
    return all;
}

// The register made by the real import from a sheet of these candidates.
void importRegister(const QString& folder, const std::vector<Sitting>& candidates)
{
    // The fields are joined without quoting, so no value may hold a comma. The comma that ends
    // each row leaves 其他事项 empty.
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (const Sitting& candidate : candidates)
        sheet += QStringLiteral("%1,%2,%3,%4,\n")
                     .arg(candidate.name, candidate.id, candidate.admissionNumber, candidate.examTime);
    writeFile(QDir(folder).filePath(QStringLiteral("sheet.csv")), sheet.toUtf8());
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral("sheet.csv")}, folder);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

// Returns the text of the PDF, which "-" sends to standard output. A program that does not start,
// runs past a minute or fails gives an empty string, which callers see as missing text.
QString pdftotext(const QString& pdf, const QStringList& options)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One string per page, laid out as printed, and in the order drawn.
struct PdfPages {
    QStringList layout;
    QStringList drawn;  // whitespace removed: a value on two lines reads whole
};

// Reads the PDF once with -layout for the page count, then once per page with -raw, so that both
// lists have the same length and the same index means the same page.
PdfPages readPages(const QString& pdf)
{
    PdfPages pages;
    const QString all = pdftotext(pdf, {QStringLiteral("-layout")});
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // of them empty. Dropping that piece makes the list's size the page count, and an empty text
    // gives no pages at all.
    pages.layout = all.split(u'\f');
    if (!pages.layout.isEmpty() && pages.layout.back().trimmed().isEmpty())
        pages.layout.removeLast();
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // pdftotext counts pages from 1, the lists from 0. Giving the same number to -f and -l limits
    // the run to that page.
    for (int page = 1; page <= pages.layout.size(); ++page)
        pages.drawn << pdftotext(pdf, {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(page),
                                       QStringLiteral("-l"), QString::number(page)})
                           .remove(whitespace);
    return pages;
}

}  // namespace

class SignInSheetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roomsAndSeatsInOrderWithIdsMasked();
    void longRoomRepeatsHeaderAndKeepsRowsWhole();
    void oneRoom_data();
    void oneRoom();
    void partsCoverEveryRoomOnce();
    void refusals_data();
    void refusals();

private:
    // Shared by all the tests, so files from earlier ones are still there later; a check on the
    // folder's contents has to compare with a snapshot.
    WorkFolder folder_;
    // Must stay as imported, since the expected texts and the picks by index come from it.
    std::vector<Sitting> candidates_ = sittings();
    QString wholePdf_;
    // Filled by initTestCase and only read afterwards.
    PdfPages whole_;
};

// Makes the register and the whole PDF. If a check here fails, QtTest runs none of the other
// tests, so they can rely on the fields without checking them again.
void SignInSheetsTest::initTestCase()
{
    importRegister(folder_.path(), candidates_);
    const ToolRun run = runRegisterTool({QStringLiteral("sheets"), QStringLiteral("-o"), QStringLiteral("all.pdf")},
                                        folder_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // What the tool has to say goes to standard error, even on success.
    QVERIFY(run.out.isEmpty());
    wholePdf_ = folder_.file(QStringLiteral("all.pdf"));
    // 44 is the 40 of room 03, one of room 02 and three of room 01. The path must be given in full
    // although -o was a bare name.
    QVERIFY2(run.err.contains(QStringLiteral(u"3 个考场")) && run.err.contains(QStringLiteral(u"44 名考生")) &&
                 run.err.contains(QFileInfo(wholePdf_).absoluteFilePath()),
             qPrintable(run.err));
    // Readable and writable by the owner alone, since the sheets hold personal data.
    QCOMPARE(modeOf(wholePdf_), mode_t(0600));
    // Published whole: nothing left beside it.
    QCOMPARE(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    whole_ = readPages(wholePdf_);
    // One page each for rooms 01 and 02 and at least two for room 03. Later tests index pages on
    // that basis, with room 03 starting at index 2.
    QVERIFY2(whole_.layout.size() >= 4, "expected several pages");
}

void SignInSheetsTest::roomsAndSeatsInOrderWithIdsMasked()
{
    // Each room starts its own pages, rooms in order: 01, 02, then 03.
    QStringList roomsByPage;
    QStringList order;
    // Takes the text after the colon up to the next blank. A page without the line gives an empty
    // string, which then fails the comparison below.
    static const QRegularExpression roomLine(QStringLiteral(u"考场：(\\S+)"));
    for (const QString& page : whole_.layout) {
        roomsByPage << roomLine.match(page).captured(1);
        order += admissionNumbersIn(page);
    }
    QCOMPARE(roomsByPage.first(), QStringLiteral("01"));
    QCOMPARE(roomsByPage.at(1), QStringLiteral("02"));
    // From the third page on, each must be room 03: with five pages in all, the right side is a
    // list of three "03".
    QCOMPARE(roomsByPage.mid(2), QStringList(roomsByPage.size() - 2, QStringLiteral("03")));

    // Seat order within each room, though the import had room 01 as 10, 02, 09 and room 03 from
    // seat 40 down. Comparing the full list also catches a candidate missing or printed twice.
    QStringList expected = {QStringLiteral("HPJX-01-02"), QStringLiteral("HPJX-01-09"), QStringLiteral("HPJX-01-10"),
                            QStringLiteral("YPSF-02-16")};
    for (int seat = 1; seat <= kBigRoomSeats; ++seat)
        expected << QStringLiteral("KSZX-03-%1").arg(seat, 2, 10, QChar(u'0'));
    QCOMPARE(order, expected);

    // Room 01's two exam times, and no other room's.
    QVERIFY(whole_.layout.first().contains(kMorning) && whole_.layout.first().contains(kAfternoon));
    // Room 02 sits in the morning only, so an afternoon time here would have come from another
    // room.
    QVERIFY(!whole_.layout.at(1).contains(kAfternoon));

    // Nowhere an ID whole, every one masked where its row is.
    const QString text = whole_.layout.join(QString()) + whole_.drawn.join(QString());
    for (const Sitting& candidate : candidates_) {
        QVERIFY2(!text.contains(candidate.id), qPrintable(candidate.id));
        QVERIFY2(text.contains(maskedAsExpected(candidate.id)), qPrintable(candidate.id));
    }
}

void SignInSheetsTest::longRoomRepeatsHeaderAndKeepsRowsWhole()
{
    // Leaves out the pages of rooms 01 and 02, so index 0 is the first page of room 03.
    const QStringList pages = whole_.layout.mid(2);
    QVERIFY2(pages.size() >= 2, "room 03 should take more than one page");
    // Page numbers count within the room, not the PDF: the third page of the file must say page 1,
    // and the total is that of room 03. Blanks are optional because -layout may put some between
    // the pieces.
    static const QRegularExpression pageOf(QStringLiteral(u"第\\s*(\\d+)\\s*页\\s*/\\s*共\\s*(\\d+)\\s*页"));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        for (const QString& heading : {QStringLiteral(u"签到表"), QStringLiteral(u"座位号"), QStringLiteral(u"姓名"),
                                      QStringLiteral(u"准考证号"), QStringLiteral(u"身份证号码"), QStringLiteral(u"签名")})
            QVERIFY2(pages[i].contains(heading), qPrintable(QStringLiteral("page %1: %2").arg(i + 1).arg(heading)));
        const auto numbered = pageOf.match(pages[i]);
        QVERIFY2(numbered.hasMatch(), qPrintable(pages[i]));
        QCOMPARE(numbered.captured(1).toInt(), i + 1);
        QCOMPARE(numbered.captured(2).toInt(), pages.size());
    }
    // Every row's texts, a name on two lines too, on the page of its
    // admission number, and on no other.
    for (const Sitting& candidate : candidates_) {
        if (!candidate.admissionNumber.contains(QStringLiteral("-03-")))
            continue;
        // Counts the pages that show this admission number. Zero would mean a lost row, two a row
        // repeated or split over a page break.
        qsizetype holding = 0;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The 2 skips the pages of rooms 01 and 02, which pages has already dropped but drawn
            // still holds. The text without whitespace is needed for the long name, which would
            // not be found across a line break.
            const QString& drawn = whole_.drawn[i + 2];
            if (!drawn.contains(candidate.admissionNumber))
                continue;
            ++holding;
            QVERIFY2(drawn.contains(candidate.name), qPrintable(candidate.name));
            QVERIFY2(drawn.contains(maskedAsExpected(candidate.id)), qPrintable(candidate.admissionNumber));
        }
        QVERIFY2(holding == 1, qPrintable(candidate.admissionNumber));
    }
}

// Each row gives the arguments that select candidates and the admission numbers expected, in seat
// order. All the selections stay within room 01, so one page is enough.
void SignInSheetsTest::oneRoom_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QStringList>("admissionNumbers");
    const QStringList room01{QStringLiteral("HPJX-01-02"), QStringLiteral("HPJX-01-09"), QStringLiteral("HPJX-01-10")};
    QTest::newRow("--room 01") << QStringList{QStringLiteral("--room"), QStringLiteral("01")} << room01;
    QTest::newRow("--room 1 is room 01") << QStringList{QStringLiteral("--room"), QStringLiteral("1")} << room01;
    // As every room print takes them: only these candidates, seated in their room.
    const QString ids = folder_.file(QStringLiteral("ids.txt"));
    // Index 41 is seat 10 and index 43 is seat 09, so the file names them against seat order, and
    // the sheet must still list 09 first. Seat 02 is left out.
    writeFile(ids, (candidates_[41].id + u'\n' + candidates_[43].id + u'\n').toUtf8());
    QTest::newRow("--ids") << QStringList{QStringLiteral("--ids"), ids}
                           << QStringList{QStringLiteral("HPJX-01-09"), QStringLiteral("HPJX-01-10")};
    // The same two the other way round, so the result cannot depend on the order given.
    QTest::newRow("IDs after the register") << QStringList{candidates_[43].id, candidates_[41].id}
                                            << QStringList{QStringLiteral("HPJX-01-09"), QStringLiteral("HPJX-01-10")};
}

// All rows write the same r01.pdf, so from the second row on the tool has to replace a file
// already there.
void SignInSheetsTest::oneRoom()
{
    QFETCH(QStringList, selection);
    QFETCH(QStringList, admissionNumbers);
    const ToolRun run = runRegisterTool(QStringList{QStringLiteral("sheets"), QStringLiteral(u"例子.edb")} + selection +
                                            QStringList{QStringLiteral("-o"), QStringLiteral("r01.pdf")},
                                        folder_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const PdfPages pages = readPages(folder_.file(QStringLiteral("r01.pdf")));
    QCOMPARE(pages.layout.size(), 1);
    QCOMPARE(admissionNumbersIn(pages.layout.first()), admissionNumbers);
    // The number expected to attend counts the candidates selected, not the whole room: 3 for the
    // --room rows, 2 for the rows that name IDs.
    QVERIFY(pages.layout.first().contains(QStringLiteral(u"应到 %1 人").arg(admissionNumbers.size())));
}

// Prints the rooms in two runs. Because pages are numbered per room, the two PDFs put together
// must match the single run text for text, which also shows that no room is missing, repeated or
// cut in two.
void SignInSheetsTest::partsCoverEveryRoomOnce()
{
    QStringList joined;
    for (const QString& part : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
        // front() is the digit before the slash, which gives part1.pdf and part2.pdf.
        const QString name = QStringLiteral("part%1.pdf").arg(part.front());
        const ToolRun run = runRegisterTool(
            {QStringLiteral("sheets"), QStringLiteral("-o"), name, QStringLiteral("--part"), part}, folder_.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        joined += readPages(folder_.file(name)).layout;
    }
    // Whole rooms, numbered as in one run: the parts joined are the whole.
    QCOMPARE(joined, whole_.layout);
}

// Exit code 2 goes with arguments that are refused, 1 with a register, room or printer that cannot
// be found or reached. The text in said has to appear in the message, so that a refusal for
// another reason does not pass.
void SignInSheetsTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    QTest::newRow("neither -o nor --printer") << QStringList{} << 2 << QStringLiteral("--printer");
    QTest::newRow("both -o and --printer") << QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf"),
                                                          QStringLiteral("--printer")}
                                           << 2 << QStringLiteral("--printer");
    QTest::newRow("-o not a PDF") << QStringList{QStringLiteral("-o"), QStringLiteral(u"例子.edb")} << 2
                                  << QStringLiteral(".pdf");
    // The second number is the count of parts, so 3/2 asks for a third part of two.
    QTest::newRow("--part out of range") << QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf"),
                                                        QStringLiteral("--part"), QStringLiteral("3/2")}
                                         << 2 << QStringLiteral("--part");
    QTest::newRow("two registers") << QStringList{QStringLiteral("a.edb"), QStringLiteral("b.edb"),
                                                  QStringLiteral("-o"), QStringLiteral("x.pdf")}
                                   << 2 << QStringLiteral(u"名册");
    QTest::newRow("no register") << QStringList{QStringLiteral("none.edb"), QStringLiteral("-o"),
                                                QStringLiteral("x.pdf")}
                                 << 1 << QStringLiteral("none.edb");
    // The message must list the rooms there are, not just reject 07.
    QTest::newRow("room not in the register") << QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf"),
                                                             QStringLiteral("--room"), QStringLiteral("07")}
                                              << 1 << QStringLiteral(u"01、02、03");
    // 1/4 is well formed, so it can be refused only once the register has been read and its 3
    // rooms counted.
    QTest::newRow("more parts than rooms") << QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf"),
                                                          QStringLiteral("--part"), QStringLiteral("1/4")}
                                           << 2 << QStringLiteral(u"3 个考场");
    // No scheduler answers there: the queue named after --printer, not taken
    // for a second register.
    QTest::newRow("printer not reachable") << QStringList{QStringLiteral(u"例子.edb"), QStringLiteral("--printer"),
                                                          QStringLiteral(u"没有这台")}
                                           << 1 << QStringLiteral(u"打印");
    QTest::newRow("default printer not reachable") << QStringList{QStringLiteral("--printer")} << 1
                                                   << QStringLiteral(u"打印");
}

// Runs the tool with arguments it must refuse, and checks that it left no file behind, not even
// x.pdf.
void SignInSheetsTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QStringList before = folderSnapshot(folder_.path());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. isNull below keeps the two apart, so the environment is put back exactly.
    const QByteArray server = qgetenv("CUPS_SERVER");
    // Names a socket that does not exist, so the printer rows give the same result on a machine
    // that has printers, and nothing is printed there.
    qputenv("CUPS_SERVER", QFile::encodeName(folder_.file(QStringLiteral("no-scheduler.sock"))));
    const ToolRun run = runRegisterTool(QStringList{QStringLiteral("sheets")} + arguments, folder_.path());
    if (server.isNull())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", server);
    // The checks wait until CUPS_SERVER is restored: a failing one returns from the function at
    // once and would leave the changed value to the rows that follow.
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(folderSnapshot(folder_.path()), before);
}

// Needs no display, as only a QCoreApplication is made. The class is declared in this .cpp, so the
// moc output has to be included after it.
QTEST_GUILESS_MAIN(SignInSheetsTest)
#include "test_sign_in_sheets.moc"
