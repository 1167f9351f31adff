/*
 * Runs admission-register as a separate process on made-up candidates and judges its prints from
 * the finished PDFs, by words, image objects, pixels and scanned barcodes. sittings() is both
 * input and yardstick: makeRegister turns it into a sheet and photos and imports them, and the
 * tests compare what readPages, listImages, renderPage and scannedBarcodes find with that same
 * list. initTestCase must come first, as later tests use the register it makes in folder_ and the
 * door list pages it keeps in doors_. PDFs and renders go into that folder too, some under reused
 * names, so results are read before the next run overwrites them.
 */
#include "support/MadeUpCandidates.h"
#include "support/RegisterTool.h"
#include "support/TicketText.h"
#include "support/WorkFolder.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The prints made for exam rooms (door lists, desk cards) and the ticket with
// its photo, made by the built admission-register from an imported register
// with photos, and read back as a reader sees them: pdftotext for the texts
// and where they stand, pdfimages for the photos, pdftoppm for the ink,
// zbarimg for the barcodes.
namespace {

// An inch is 72 points and 25.4 mm, so a millimetre is about 2.835 points; a 20 mm margin, for
// example, comes to 56.7 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// One row of the made-up sheet, and afterwards what the printed pages are checked against. The
// lists below fill it by position, so the order of the members matters.
struct Sitting {
    QString name;
    QString id;
    QString admissionNumber;
    QString examTime;
    // An entry that gives just the four texts has a photo; false makes makeRegister write no photo
    // file for the candidate.
    bool photo = true;
};

// The i-th of many made-up ID numbers, each with its right check character,
// from a district and years of these tests' own.
QString roomPrintId(int i)
{
    // Six digits of district, four of year, four of month and day and three of serial make the 17
    // digits the check character is worked out from. The serial keeps the numbers apart where the
    // year comes round again: 0 and 40 both give 1960, but end in 000 and 040. It stays three
    // digits wide up to 999.
    return withCheckCharacter(QStringLiteral("310115%1%2%3")
                                  .arg(1960 + i % 40)
                                  .arg(QStringLiteral("0203"))
                                  .arg(i, 3, 10, QChar(u'0')));
}

constexpr int kBigRoomSeats = 40;  // more than one door list or sheet of cards holds
// The candidate in this seat has kLongName. It must still print whole on the door lists and desk
// cards, and it makes the ticket with a photo frame fail in
// ticketLineRunningIntoTheFrameIsRefused.
const QString kLongNameSeat = QStringLiteral("KSZX-03-17");
const QString kNoPhotoSeat = QStringLiteral("HPJX-01-09");

// Record order is neither room nor seat order: room 03 from its last seat to
// its first, then rooms 02 and 01.
std::vector<Sitting> sittings()
{
    // serial runs on through all the rooms, so no two candidates share an ID number: room 03 takes
    // 0 to 39, the four added below it take 40 to 43.
    std::vector<Sitting> all;
    int serial = 0;
    for (int seat = kBigRoomSeats; seat >= 1; --seat, ++serial) {
        // Seats are padded to two digits because inRoomOrder and the tests cut room and seat out
        // of the number by position.
        const QString admission = QStringLiteral("KSZX-03-%1").arg(seat, 2, 10, QChar(u'0'));
        all.push_back({admission == kLongNameSeat ? kLongName : madeUpName(serial), roomPrintId(serial), admission,
                       kMorning, seat != 5});
    }
    // Room 01 mixes the cases the tests need on few pages: a morning and an afternoon exam, and
    // one candidate without a photo, all out of seat order.
    all.push_back({QStringLiteral(u"苏晴"), roomPrintId(serial++), QStringLiteral("YPSF-02-16"), kMorning});
    all.push_back({QStringLiteral(u"张伟"), roomPrintId(serial++), QStringLiteral("HPJX-01-10"), kMorning});
    all.push_back({QStringLiteral(u"王芳"), roomPrintId(serial++), QStringLiteral("HPJX-01-02"), kAfternoon});
    all.push_back({QStringLiteral(u"李娜"), roomPrintId(serial++), kNoPhotoSeat, kMorning, false});
    return all;
}

// Admission numbers by room, then seat: the order every room print keeps.
QStringList inRoomOrder(const std::vector<Sitting>& candidates)
{
    // Works from the candidates rather than from a print, so the expected order doesn't depend on
    // the tool.
    QStringList numbers;
    for (const Sitting& candidate : candidates)
        numbers << candidate.admissionNumber;
    // In a number such as KSZX-03-17, mid(5, 2) is the room 03 and right(2) the seat 17. Comparing
    // them as text orders them as numbers because both are two digits. The letters in front are
    // left out, or HPJX, KSZX, YPSF would put room 03 before room 02.
    std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) {
        return std::pair(a.mid(5, 2), a.right(2)) < std::pair(b.mid(5, 2), b.right(2));
    });
    return numbers;
}

// The photos' halves tell up from down.
const QColor kPhotoTop(0xD0, 0x30, 0x20);
const QColor kPhotoBottom(0x20, 0x40, 0xC0);

QImage madePhoto()
{
    // Every candidate gets these same pixels, so a test that finds two different image objects has
    // found two candidates' photos kept apart, not two pictures that differ.
    QImage photo(300, 400, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, y < photo.height() / 2 ? kPhotoTop : kPhotoBottom);
    return photo;
}

// Writes the sheet and the photos into the folder, then has the tool import both, leaving the
// register there under kRegisterFile. It returns void because QVERIFY leaves the function with a
// bare return when a check fails.
void makeRegister(const QString& folder, const std::vector<Sitting>& candidates)
{
    // The heading row sets five columns; each row below ends in a comma, which leaves the last
    // one, the remarks, empty.
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    const QDir photos(QDir(folder).filePath(QStringLiteral("photos")));
    QVERIFY(QDir(folder).mkpath(QStringLiteral("photos")));
    const QImage photo = madePhoto();
    for (const Sitting& candidate : candidates) {
        sheet += QStringLiteral("%1,%2,%3,%4,\n")
                     .arg(candidate.name, candidate.id, candidate.admissionNumber, candidate.examTime);
        // The file is named by the ID number, the one thing that ties a photo to its row in the
        // sheet.
        if (candidate.photo)
            QVERIFY(photo.save(photos.filePath(candidate.id + QStringLiteral(".jpg")), "JPEG", 95));
    }
    writeFile(QDir(folder).filePath(QStringLiteral("sheet.csv")), sheet.toUtf8());
    const ToolRun imported = runRegisterTool({QStringLiteral("import"), QStringLiteral("sheet.csv")}, folder);
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    // Comes after the import, since it adds the photos to the register file that the import made.
    const ToolRun photographed =
        runRegisterTool({QStringLiteral("photos"), kRegisterFile, QStringLiteral("photos")}, folder);
    QVERIFY2(photographed.exitCode == 0, qPrintable(photographed.err));
}

// Returns what the program wrote to standard output. A program that doesn't start, takes longer
// than a minute or exits with an error gives an empty array, which the callers parse into no
// pages, images or barcodes. One still running after the minute is killed when the QProcess goes
// out of scope.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Page::text() joins words without blanks, so an expected text that holds blanks, such as an exam
// time, has to lose them before the two are compared.
QString withoutBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

struct Word {
    QRectF box;  // points from the page's top left
    QString text;
};

struct Page {
    QSizeF size;  // points
    QList<Word> words;

    // Joins the words in the order pdftotext gives them with nothing between, so a text that it
    // splits into several words, or that wraps to a second line, can still be found as one piece.
    QString text() const
    {
        QString all;
        for (const Word& word : words)
            all += word.text;
        return all;
    }
    // A word belongs to the area that holds its centre. One that spills over an edge is therefore
    // still returned, and deskCardsInTheirCells can then fail it for its box.
    QList<Word> wordsIn(const QRectF& area) const
    {
        QList<Word> inside;
        for (const Word& word : words)
            if (area.contains(word.box.center()))
                inside << word;
        return inside;
    }
};

// Every page's words with their boxes, as pdftotext -bbox finds them.
QList<Page> readPages(const QString& pdf)
{
    // The last argument, a lone hyphen, sends the result to standard output, where runTool picks
    // it up.
    const QString xhtml = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf,
                                                                                  QStringLiteral("-")}));
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Page> pages;
    // Splitting at the closing tag gives a chunk for each page and one more for what follows the
    // last page. That one has no page tag and is skipped, as is the single empty chunk when
    // pdftotext gave nothing.
    for (const QString& chunk : xhtml.split(QStringLiteral("</page>"))) {
        const auto page = pageTag.match(chunk);
        if (!page.hasMatch())
            continue;
        Page read;
        read.size = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
        for (auto it = wordTag.globalMatch(chunk); it.hasNext();) {
            const auto word = it.next();
            // The tag gives two opposite corners, not a width and height, so the box is built from
            // two points.
            read.words << Word{QRectF(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                                      QPointF(word.captured(3).toDouble(), word.captured(4).toDouble())),
                               word.captured(5)};
        }
        pages << read;
    }
    return pages;
}

// The PNG file of a page rendered at `dpi`.
QString renderedFile(const QString& pdf, int page, int dpi)
{
    // The name depends on the page alone, not on the PDF or the resolution, so a render replaces
    // the earlier one of the same page number in that folder. Callers load or scan the file before
    // they ask for the next.
    const QString prefix = QFileInfo(pdf).dir().filePath(QStringLiteral("render-%1").arg(page));
    // The same page as first and last limits the run to it, and -singlefile keeps pdftoppm from
    // adding a page number to the prefix, so the file name returned below is the one written.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    return prefix + QStringLiteral(".png");
}

// A page rendered at `dpi`, in grey.
QImage renderPage(const QString& pdf, int page, int dpi)
{
    // The pixels keep their colours, which ticketsWithPhotos needs to tell the photo's halves
    // apart. The conversion fixes 32 bits a pixel, as addedInk reads the scan lines as QRgb. A
    // file that can't be read gives a null image.
    return QImage(renderedFile(pdf, page, dpi)).convertToFormat(QImage::Format_RGB32);
}

// What zbarimg reads from the Code 128 barcodes of a page rendered at
// `dpi`, sorted; empty when it finds none.
QStringList scannedBarcodes(const QString& pdf, int page, int dpi)
{
    // The order of the two -S options matters: the first turns every kind of barcode off, the
    // second turns Code 128 back on. With --raw the output is the bare content, one barcode to a
    // line, without the name of its kind in front.
    const QByteArray read = runTool(QStringLiteral("zbarimg"),
                                    {QStringLiteral("-q"), QStringLiteral("--nodbus"), QStringLiteral("--raw"),
                                     QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                                     renderedFile(pdf, page, dpi)});
    QStringList scanned = QString::fromUtf8(read).split(u'\n', Qt::SkipEmptyParts);
    // zbarimg's order needn't be that of the cards on the page, so callers sort what they expect
    // in the same way before comparing.
    scanned.sort();
    return scanned;
}

// The resolutions every barcode must scan at: a fine scan or print, and a
// phone camera's or a cheap scanner's view of the page.
constexpr int kScanDpis[] = {300, 150};

// Photos count as ink too: kPhotoTop has a grey value of 100 and kPhotoBottom one of 73. In
// addedInk they cancel out, being in both renders.
bool isInk(QRgb pixel) { return qGray(pixel) < 160; }

// The height in millimetres of the ink within `area` (points) of a page
// rendered at `dpi`.
double inkHeightMm(const QImage& render, const QRectF& area, int dpi)
{
    // Pixels to the point: at 100 dpi about 1.39. Dividing by it turns rows into points, and
    // kPointsPerMm turns those into millimetres, so 79 rows come to 20.07 mm and 78 to 19.81 mm.
    const double scale = dpi / 72.0;
    int top = -1;
    int bottom = -1;
    // Clamped to the render, so an area that reaches past the page reads no pixel outside the
    // image. Ink is measured because a word's box can be taller than its glyphs.
    for (int y = std::max(0, int(area.top() * scale)); y < std::min(render.height(), int(area.bottom() * scale)); ++y)
        for (int x = std::max(0, int(area.left() * scale)); x < std::min(render.width(), int(area.right() * scale));
             ++x)
            if (isInk(render.pixel(x, y))) {
                // The first inked row sets top and each later one moves bottom; one inked pixel
                // settles a row. Both stay -1 when there is no ink, and the height is then 0.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : (bottom - top + 1) / scale / kPointsPerMm;
}

// A barcode on a rendered page: the ink one render of the page has and the
// same page printed without it lacks.
struct AddedInk {
    QRect box;         // all of it: bars and the text under them
    QRect bars;        // the bars alone
    int narrowestBar;  // in pixels, along a line across the bars
};

// Both renders must be of the same size and in a 32-bit format, since the scan lines are read side
// by side as QRgb. The print date has to be painted over in both first, or a changed digit would
// count as part of the barcode.
AddedInk addedInk(const QImage& with, const QImage& without)
{
    AddedInk added{};
    int left = with.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < with.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* plain = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x)
            if (isInk(line[x]) && !isInk(plain[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = top < 0 ? y : top;
                bottom = y;
            }
    }
    // Without added ink the box stays the null rectangle from the value initialisation, so the
    // result's isEmpty() tells the caller there was none, and the steps below are skipped.
    if (right >= 0)
        added.box = QRect(QPoint(left, top), QPoint(right, bottom));
    if (added.box.isEmpty())
        return added;
    // The bars start at the top of the added ink; each column's ink from there.
    std::vector<int> run(size_t(added.box.width()), 0);
    // Counts unbroken ink downwards from the top row of the box. A column in a gap between bars
    // counts 0, and one in a bar stops at the white above the caption, so the caption adds nothing
    // to the bars' height.
    for (int x = added.box.left(); x <= added.box.right(); ++x) {
        int& length = run[size_t(x - added.box.left())];
        while (added.box.top() + length < with.height() && isInk(with.pixel(x, added.box.top() + length)))
            ++length;
    }
    // At least 1, because the top row of the box is by construction one that has added ink.
    const int tallest = *std::max_element(run.begin(), run.end());
    // Columns as long as the longest are taken as bars; joined, they reach from the first bar to
    // the last, gaps included, and end above the caption.
    for (int x = added.box.left(); x <= added.box.right(); ++x)
        if (run[size_t(x - added.box.left())] == tallest)
            added.bars |= QRect(x, added.box.top(), 1, tallest);
    // Halfway down the bars, clear of their ends.
    const int across = added.bars.center().y();
    // The full width is an upper bound that the first bar found brings down. Bars 3, 7 and 4
    // pixels wide give 3.
    added.narrowestBar = added.bars.width();
    // Goes one column past the last bar so that its run is closed as well; the range check comes
    // before the pixel is read, so that extra column just ends the run.
    for (int x = added.bars.left(), length = 0; x <= added.bars.right() + 1; ++x) {
        if (x <= added.bars.right() && isInk(with.pixel(x, across))) {
            ++length;
        } else if (length > 0) {
            added.narrowestBar = std::min(added.narrowestBar, length);
            length = 0;
        }
    }
    return added;
}

// The page with its print date painted over, which may be another day's if
// the runs compared straddle midnight.
void paintOverDate(QImage& render, const Page& page, int dpi)
{
    // The word's box is in points and is scaled to the render's pixels, then widened by two pixels
    // each way so that no soft edge of the glyphs stays behind.
    QPainter painter(&render);
    for (const Word& word : page.words)
        if (word.text.startsWith(QStringLiteral(u"打印日期")))
            painter.fillRect(
                QRectF(word.box.topLeft() * dpi / 72.0, word.box.size() * dpi / 72.0).adjusted(-2, -2, 2, 2),
                Qt::white);
}

// One row of the pdfimages table. object is the PDF object that holds the picture, so two rows
// with the same number draw one stored image, and different numbers mean separate copies in the
// file.
struct ListedImage {
    int page;
    int width;
    int height;
    QString encoding;
    int object;
};

QList<ListedImage> listImages(const QString& pdf)
{
    QList<ListedImage> images;
    const QStringList lines =
        QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})).split(u'\n');
    // Skips the two heading lines of the table. Columns 0, 3, 4, 8 and 10 are page, width, height,
    // encoding and object number; the empty piece after the last line has too few columns and
    // drops out.
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(u' ');
        if (columns.size() >= 11)
            images << ListedImage{columns[0].toInt(), columns[3].toInt(), columns[4].toInt(), columns[8],
                                  columns[10].toInt()};
    }
    return images;
}

// Month and day go without leading zeros, so 7 June 2026 reads 2026-6-7.
QString dateText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

}  // namespace

// Qt Test calls the slots in the order declared, after initTestCase, and a slot with a matching
// _data function once for each row. If initTestCase fails, the others don't run, so they can count
// on the register and on doors_ being there.
class RoomPrintsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void doorListsSeatEveryoneInOrder();
    void doorListReadFromTwoMetres();
    void doorListsOfOneRoomAndInParts();
    void deskCardsInTheirCells_data();
    void deskCardsInTheirCells();
    void ticketsWithPhotos();
    void ticketLineRunningIntoTheFrameIsRefused();
    void ticketsWithoutPhotosUnchanged();
    void signInSheetsWithPhotos();
    void ticketBarcodesScan_data();
    void ticketBarcodesScan();
    void deskCardBarcodesScan_data();
    void deskCardBarcodesScan();
    void printsWithoutBarcode_data();
    void printsWithoutBarcode();
    void refusals_data();
    void refusals();

private:
    ToolRun run(const QStringList& arguments) { return runRegisterTool(arguments, folder_.path()); }
    const Sitting& sitting(const QString& admissionNumber) const;
    // ids.txt: the ID numbers of these candidates, in this order.
    void writeIds(const QStringList& admissionNumbers) const;

    WorkFolder folder_;
    // Built with the object, so the _data functions can use it too; nothing changes it afterwards,
    // and sitting() can hand out references into it.
    std::vector<Sitting> candidates_ = sittings();
    // The pages of doors.pdf, read once in initTestCase and compared by the door list tests.
    QList<Page> doors_;
};

const Sitting& RoomPrintsTest::sitting(const QString& admissionNumber) const
{
    // The number must be that of one of candidates_, since the search result is dereferenced
    // directly. Numbers read back from a print meet this as long as the tool prints them
    // unchanged.
    return *std::find_if(candidates_.begin(), candidates_.end(),
                         [&](const Sitting& s) { return s.admissionNumber == admissionNumber; });
}

void RoomPrintsTest::writeIds(const QStringList& admissionNumbers) const
{
    QString ids;
    // A number given twice is written twice, which ticketsWithPhotos uses to ask for the same
    // ticket again.
    for (const QString& admission : admissionNumbers)
        ids += sitting(admission).id + u'\n';
    writeFile(folder_.file(QStringLiteral("ids.txt")), ids.toUtf8());
}

void RoomPrintsTest::initTestCase()
{
    makeRegister(folder_.path(), candidates_);
    // No register is named, so this also covers the tool finding the one in its folder.
    const ToolRun made = run({QStringLiteral("doors"), QStringLiteral("-o"), QStringLiteral("doors.pdf")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    // The tool reports on standard error: rooms 01, 02 and 03 make 3, and the 40 seats of room 03
    // with 4 others make 44 candidates.
    QVERIFY2(made.err.contains(QStringLiteral(u"3 个考场")) && made.err.contains(QStringLiteral(u"44 名考生")),
             qPrintable(made.err));
    doors_ = readPages(folder_.file(QStringLiteral("doors.pdf")));
}

void RoomPrintsTest::doorListsSeatEveryoneInOrder()
{
    // Room 01, 02, then 03 on two pages, its header on both.
    QCOMPARE(doors_.size(), 4);
    const QStringList rooms{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("03")};
    QStringList order;
    for (qsizetype i = 0; i < doors_.size(); ++i) {
        const QString text = doors_[i].text();
        for (const QString& heading :
             {QStringLiteral(u"考点：澄湾区成人教师进修学校（芷兰北路420号）"), QStringLiteral(u"考场") + rooms[i],
              QStringLiteral(u"座位号"), QStringLiteral(u"姓名"), QStringLiteral(u"准考证号"), withoutBlanks(kMorning)})
            QVERIFY2(text.contains(heading), qPrintable(QStringLiteral("page %1: %2").arg(i + 1).arg(heading)));
        // Collected page by page without sorting, so the comparison below checks the order of the
        // rows as well as that none is missing or doubled.
        order += admissionNumbersIn(text);
    }
    // Room 01 has one afternoon candidate, seat 02, so both times stand on its list; room 03 sits
    // in the morning only.
    QVERIFY(doors_[0].text().contains(withoutBlanks(kAfternoon)));
    QVERIFY(!doors_[2].text().contains(withoutBlanks(kAfternoon)));
    QVERIFY(doors_[2].text().contains(QStringLiteral(u"第1页/共2页")) &&
            doors_[3].text().contains(QStringLiteral(u"第2页/共2页")));
    // Every seat once, in order; each row whole on one page, a name on two
    // lines too; the ID number nowhere.
    QCOMPARE(order, inRoomOrder(candidates_));
    for (const Sitting& candidate : candidates_) {
        // The comparison of order above has already found every number on some page, so the search
        // can't end empty here.
        const auto page = std::find_if(doors_.begin(), doors_.end(),
                                       [&](const Page& p) { return p.text().contains(candidate.admissionNumber); });
        QVERIFY2(page->text().contains(candidate.name), qPrintable(candidate.admissionNumber));
        // Neither the full ID number nor its masked form may stand on any page, as the list hangs
        // where everyone can read it.
        for (const Page& any : doors_)
            QVERIFY(!any.text().contains(candidate.id) && !any.text().contains(maskedAsExpected(candidate.id)));
    }
}

void RoomPrintsTest::doorListReadFromTwoMetres()
{
    // The ink of the room number at least 20 mm tall, the exam time's digits 8 mm.
    constexpr int kDpi = 100;
    const QImage render = renderPage(folder_.file(QStringLiteral("doors.pdf")), 1, kDpi);
    QVERIFY(!render.isNull());
    // The same text may stand on the page more than once, so the tallest word is the heading
    // meant. A text that isn't found gives an empty rectangle, which is checked before its ink is
    // measured.
    const auto tallest = [&](const QString& text) {
        QRectF box;
        for (const Word& word : doors_.first().words)
            if (word.text == text && word.box.height() > box.height())
                box = word.box;
        return box;
    };
    const QRectF room = tallest(QStringLiteral("01"));
    const QRectF time = tallest(QStringLiteral("2026-06-07"));
    QVERIFY(!room.isEmpty() && !time.isEmpty());
    const double roomInk = inkHeightMm(render, room, kDpi);
    const double timeInk = inkHeightMm(render, time, kDpi);
    QVERIFY2(roomInk >= 20.0, qPrintable(QString::number(roomInk)));
    QVERIFY2(timeInk >= 8.0, qPrintable(QString::number(timeInk)));
}

void RoomPrintsTest::doorListsOfOneRoomAndInParts()
{
    // The room is asked for as 1 and stored as 01, so this also shows that the leading zero may be
    // left out.
    const ToolRun one = run({QStringLiteral("doors"), QStringLiteral("--room"), QStringLiteral("1"), QStringLiteral("-o"),
                             QStringLiteral("room1.pdf")});
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    const QList<Page> room = readPages(folder_.file(QStringLiteral("room1.pdf")));
    QCOMPARE(room.size(), 1);
    QCOMPARE(admissionNumbersIn(room.first().text()), admissionNumbersIn(doors_.first().text()));

    // Whole rooms to each part: the parts joined are the whole run.
    QStringList joined;
    for (const QString& part : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
        // The part's first character goes into the name, so 1/2 makes part1.pdf and 2/2 part2.pdf.
        const QString name = QStringLiteral("part%1.pdf").arg(part.front());
        const ToolRun made = run({QStringLiteral("doors"), QStringLiteral("--part"), part, QStringLiteral("-o"), name});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        for (const Page& page : readPages(folder_.file(name)))
            joined << page.text();
    }
    QStringList whole;
    for (const Page& page : doors_)
        whole << page.text();
    // Whole pages are compared in order, so a page that is lost, repeated or numbered differently
    // because of the split fails here.
    QCOMPARE(joined, whole);
}

void RoomPrintsTest::deskCardsInTheirCells_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QMarginsF>("marginsMm");  // left, top, right, bottom
    QTest::addColumn<bool>("cutMarks");
    QTest::addColumn<bool>("photos");

    QTest::newRow("2x4 labels, the default") << QStringList{} << 2 << 4 << QMarginsF() << false << true;
    QTest::newRow("3x7 labels") << QStringList{QStringLiteral("--layout"), QStringLiteral("3x7")} << 3 << 7
                                << QMarginsF() << false << true;
    // The option's order is top, right, bottom, left, while QMarginsF takes left, top, right,
    // bottom: 12,6,10,8 becomes QMarginsF(8, 12, 6, 10). Four different values make a mix-up of
    // two sides show.
    QTest::newRow("another sheet, with margins")
        << QStringList{QStringLiteral("--layout"), QStringLiteral("2x5"), QStringLiteral("--margins"),
                       QStringLiteral("12,6,10,8")}
        << 2 << 5 << QMarginsF(8, 12, 6, 10) << false << true;
    QTest::newRow("plain paper, cut marks, no photos")
        << QStringList{QStringLiteral("--layout"), QStringLiteral("3x7"), QStringLiteral("--cut-marks"),
                       QStringLiteral("--no-photos")}
        << 3 << 7 << QMarginsF() << true << false;
}

void RoomPrintsTest::deskCardsInTheirCells()
{
    QFETCH(QStringList, options);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QMarginsF, marginsMm);
    QFETCH(bool, cutMarks);
    QFETCH(bool, photos);
    const QString pdf = folder_.file(QStringLiteral("desks.pdf"));
    const ToolRun made = run(QStringList{QStringLiteral("desks"), QStringLiteral("-o"), pdf} + options);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QList<Page> pages = readPages(pdf);

    // Each room from a new page: 3, 1 and 40 cards.
    const int perPage = columns * rows;
    // Rounds the big room up to whole sheets, while rooms 01 and 02 take one each. With 8 cards to
    // a sheet that is 1 + 1 + 5 = 7 pages, with 10 it is 6, with 21 it is 4.
    const int roomPages = 1 + 1 + (kBigRoomSeats + perPage - 1) / perPage;
    QCOMPARE(pages.size(), roomPages);

    QStringList order;
    QStringList firstOnPage;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        // Taken from the page's own width, as the PDF may round A4 to whole points. The margins
        // then scale with the page: for 2x5 they leave 196 mm across, so each cell is 98 mm wide.
        const double scale = page.size.width() / 210.0;  // points to the millimetre, as the page is
        const QRectF grid(marginsMm.left() * scale, marginsMm.top() * scale,
                          page.size.width() - (marginsMm.left() + marginsMm.right()) * scale,
                          page.size.height() - (marginsMm.top() + marginsMm.bottom()) * scale);
        const double width = grid.width() / columns;
        const double height = grid.height() / rows;
        int lastCell = -1;
        for (int cell = 0; cell < perPage; ++cell) {
            // Cells are numbered along the rows: with 3 columns, cell 5 is column 2 of row 1, both
            // counted from 0.
            const QRectF box(grid.left() + cell % columns * width, grid.top() + cell / columns * height, width,
                             height);
            QString text;
            // Half a point of slack takes up rounding in the boxes. A word reaching further over
            // the edge would be cut through when the labels are parted.
            for (const Word& word : page.wordsIn(box)) {
                // Cut within the grid: every word of a card inside its cell.
                QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box),
                         qPrintable(QStringLiteral("page %1 cell %2: %3").arg(p + 1).arg(cell).arg(word.text)));
                text += word.text;
            }
            // An empty cell is passed over, but lastCell stays behind, so a card found after a gap
            // fails the check that follows.
            const QStringList numbers = admissionNumbersIn(text);
            if (numbers.isEmpty())
                continue;
            QCOMPARE(numbers.size(), 1);
            QVERIFY2(cell == lastCell + 1, "cards fill the cells in order");
            lastCell = cell;
            if (cell == 0)
                firstOnPage << numbers.first();
            order << numbers.first();
            const Sitting& candidate = sitting(numbers.first());
            QVERIFY2(text.contains(candidate.name), qPrintable(numbers.first()));
            QVERIFY2(text.contains(maskedAsExpected(candidate.id)), qPrintable(numbers.first()));
            // The seat number, the last two digits of the admission number.
            QVERIFY2(text.contains(numbers.first().right(2)), qPrintable(numbers.first()));
        }
        for (const Sitting& candidate : candidates_)
            QVERIFY2(!page.text().contains(candidate.id), qPrintable(candidate.id));
    }
    QCOMPARE(order, inRoomOrder(candidates_));
    // The lowest seat of each room stands in the first cell of pages 1, 2 and 3, so no room begins
    // on a sheet that another has started.
    QCOMPARE(firstOnPage.mid(0, 3),
             QStringList({QStringLiteral("HPJX-01-02"), QStringLiteral("YPSF-02-16"), QStringLiteral("KSZX-03-01")}));

    // One photo a card that has one, each its own image, kept as JPEG.
    const QList<ListedImage> images = listImages(pdf);
    // Two candidates have no photo, seat 5 of room 03 and kNoPhotoSeat, which leaves 42 images for
    // 44 cards.
    QCOMPARE(images.size(), photos ? int(candidates_.size()) - 2 : 0);
    QSet<int> objects;
    for (const ListedImage& image : images) {
        QCOMPARE(image.encoding, QStringLiteral("jpeg"));
        // The photos were saved at 300 by 400 pixels, so this size shows them scaled down before
        // they reach the PDF, still close to 3 by 4.
        QCOMPARE(image.width, 283);
        QCOMPARE(image.height, 378);
        objects.insert(image.object);
    }
    // As many objects as images means that no two cards share one, even though every test photo
    // looks the same.
    QCOMPARE(objects.size(), images.size());

    // Lines to cut along between the cards, and nothing there without them.
    constexpr int kDpi = 50;
    // Page 3 is the first of room 03, whose 40 cards are enough to fill it in each layout.
    const QImage render = renderPage(pdf, 3, kDpi);
    const double pixelsPerMm = kDpi / 25.4;
    // The line between the first and second column. With 3 columns and no margins it lies at 70
    // mm, which at 50 dpi is pixel 138; with the margins of the 2x5 row it lies at 8 + 98 = 106
    // mm, pixel 209.
    const int x = qRound((marginsMm.left() + (210.0 - marginsMm.left() - marginsMm.right()) / columns) * pixelsPerMm);
    int inked = 0;
    // Starts and ends two pixels inside the grid, so that its outer edges don't count.
    const int top = qRound(marginsMm.top() * pixelsPerMm) + 2;
    const int bottom = qRound((297.0 - marginsMm.bottom()) * pixelsPerMm) - 2;
    // The limit of 230 is looser than isInk because a thin line turns pale at 50 dpi.
    for (int y = top; y < bottom; ++y)
        inked += qGray(render.pixel(x, y)) < 230 ? 1 : 0;
    // A third of the height is enough, so the line needn't be unbroken. Without cut marks not one
    // pixel may be inked.
    if (cutMarks)
        QVERIFY2(inked > (bottom - top) / 3, qPrintable(QString::number(inked)));
    else
        QCOMPARE(inked, 0);
}

void RoomPrintsTest::ticketsWithPhotos()
{
    // A candidate named twice, one without a photo.
    const QStringList asked{QStringLiteral("HPJX-01-10"), kNoPhotoSeat, QStringLiteral("YPSF-02-16"),
                            QStringLiteral("HPJX-01-10")};
    writeIds(asked);
    // Taken before the run and again after it, so a ticket made around midnight matches one of the
    // two dates.
    const QDate began = QDate::currentDate();
    const QString pdf = folder_.file(QStringLiteral("photos.pdf"));
    const ToolRun made = run({QStringLiteral("tickets"), QStringLiteral("--photos"), QStringLiteral("--ids"),
                              QStringLiteral("ids.txt"), QStringLiteral("-o"), pdf});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QList<Page> pages = readPages(pdf);
    QCOMPARE(pages.size(), asked.size());

    // The photo once in the file for the candidate named twice, as JPEG.
    const QList<ListedImage> images = listImages(pdf);
    // Four tickets but three images, as page 2 belongs to the candidate without a photo. Pages 1
    // and 4 are the same candidate and must draw the same object; page 3 is another and must not.
    QCOMPARE(images.size(), 3);
    QCOMPARE(images[0].page, 1);
    QCOMPARE(images[1].page, 3);
    QCOMPARE(images[2].page, 4);
    QCOMPARE(images[2].object, images[0].object);
    QVERIFY(images[1].object != images[0].object);
    for (const ListedImage& image : images) {
        QCOMPARE(image.encoding, QStringLiteral("jpeg"));
        QCOMPARE(QSize(image.width, image.height), QSize(283, 378));
    }

    constexpr int kDpi = 254;  // 10 pixels to the millimetre
    const QStringList dates{dateText(began), dateText(QDate::currentDate())};
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        const Sitting& candidate = sitting(asked[p]);
        // Still the window's ticket, line for line.
        const QString text = pdfPageText(pdf, int(p + 1));
        const ExpectedCandidate expected{candidate.name,     candidate.id, candidate.admissionNumber,
                                         candidate.examTime, asked[p].mid(5, 2), asked[p].right(2)};
        // Tries the day the test began first and the later one only if a line seems to be missing.
        QString missing = missingTicketLine(text, expected, dates[0]);
        if (!missing.isEmpty())
            missing = missingTicketLine(text, expected, dates[1]);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        // The frame: its right edge on the right margin, its top 6 mm below
        // the print-date line.
        const auto dateLine = std::find_if(page.words.begin(), page.words.end(), [](const Word& word) {
            return word.text.startsWith(QStringLiteral(u"打印日期"));
        });
        QVERIFY(dateLine != page.words.end());
        // In points, as the page measures (A4 is 595 points wide in Qt's PDF).
        const double right = page.size.width() - 20.0 * kPointsPerMm;
        const QRectF frame(QPointF(right - 28.0 * kPointsPerMm, dateLine->box.bottom() + 6.0 * kPointsPerMm),
                           QSizeF(28.0 * kPointsPerMm, 36.0 * kPointsPerMm));
        // No line of the ticket runs into it; only the pasting note is in it.
        for (const Word& word : page.words)
            if (word.box.intersects(frame))
                QVERIFY2(!candidate.photo && word.text == QStringLiteral(u"贴照片处") &&
                             frame.contains(word.box),
                         qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(word.text)));
        QCOMPARE(page.text().contains(QStringLiteral(u"贴照片处")), !candidate.photo);

        const QImage render = renderPage(pdf, int(p + 1), kDpi);
        // The probes below are given in millimetres from the frame's centre; at 254 dpi a step of
        // 1 mm is 10 pixels.
        const QPointF centre = frame.center() * kDpi / 72.0;
        const auto at = [&](double xMm, double yMm) {
            return render.pixelColor(qRound(centre.x() + xMm * 10), qRound(centre.y() + yMm * 10));
        };
        // Ink within half a millimetre of (x, y) along the line through the centre.
        const auto inkNear = [&](double xMm, double yMm) {
            // Meant for points on one of the two axes: with yMm 0 it moves sideways, otherwise up
            // and down. A probe at 13.8 covers 13.3 to 14.3 mm, which takes in the frame's edge at
            // 14 mm whatever the rounding.
            for (double d = -0.5; d <= 0.5; d += 0.1)
                if (qGray(at(yMm == 0 ? xMm + d : 0, yMm == 0 ? 0 : yMm + d).rgb()) < 100)
                    return true;
            return false;
        };
        // Adds up the differences of the three channels. JPEG and scaling shift a colour a little,
        // which 60 allows, while the two halves of the photo are 176 + 16 + 160 = 352 apart.
        const auto near = [](const QColor& seen, const QColor& wanted) {
            return std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                       std::abs(seen.blue() - wanted.blue()) <
                   60;
        };
        // The frame's edges inked, 28 × 36 mm.
        for (const QPointF& edge : {QPointF(-13.8, 0), QPointF(13.8, 0), QPointF(0, -17.8), QPointF(0, 17.8)})
            QVERIFY2(inkNear(edge.x(), edge.y()),
                     qPrintable(QStringLiteral("page %1 frame edge %2,%3").arg(p + 1).arg(edge.x()).arg(edge.y())));
        // White between the frame and a 24 × 32 mm photo, the photo upright within.
        for (const QPointF& gap : {QPointF(-12.9, 0), QPointF(12.9, 0), QPointF(0, -16.9), QPointF(0, 16.9)})
            QVERIFY2(qGray(at(gap.x(), gap.y()).rgb()) > 240, qPrintable(QStringLiteral("page %1 gap").arg(p + 1)));
        // The photo reaches 12 mm to each side and 16 mm up and down from the centre, so the
        // probes at 11 and 15 lie just inside its corners. Red above and blue below shows it
        // neither turned nor cropped small.
        if (candidate.photo) {
            for (const QPointF& inside : {QPointF(-11, -15), QPointF(11, -15), QPointF(0, -8)})
                QVERIFY2(near(at(inside.x(), inside.y()), kPhotoTop), qPrintable(QStringLiteral("page %1").arg(p + 1)));
            for (const QPointF& inside : {QPointF(-11, 15), QPointF(11, 15), QPointF(0, 8)})
                QVERIFY2(near(at(inside.x(), inside.y()), kPhotoBottom),
                         qPrintable(QStringLiteral("page %1").arg(p + 1)));
        }
    }
}

void RoomPrintsTest::ticketLineRunningIntoTheFrameIsRefused()
{
    // Room 03 has kLongNameSeat, whose name line would reach the photo frame. One such ticket
    // stops the whole print: the error gives the admission number and the field, and the folder is
    // the same afterwards, so no room3.pdf is left.
    const QStringList before = folderSnapshot(folder_.path());
    const ToolRun made = run({QStringLiteral("tickets"), QStringLiteral("--photos"), QStringLiteral("--room"),
                              QStringLiteral("03"), QStringLiteral("-o"), QStringLiteral("room3.pdf")});
    QCOMPARE(made.exitCode, 1);
    QVERIFY2(made.err.contains(kLongNameSeat) && made.err.contains(QStringLiteral(u"姓名")), qPrintable(made.err));
    QVERIFY2(!made.err.contains(kLongName), "a candidate's name is not said");
    QCOMPARE(folderSnapshot(folder_.path()), before);
}

void RoomPrintsTest::ticketsWithoutPhotosUnchanged()
{
    // The same candidates in a register without photos print the same pages.
    const ToolRun bare = run({QStringLiteral("import"), QStringLiteral("sheet.csv"), QStringLiteral("-o"),
                              QStringLiteral("bare.edb")});
    QVERIFY2(bare.exitCode == 0, qPrintable(bare.err));
    QStringList pdfs;
    // The first file has photos stored and the second has none. Without --photos neither PDF may
    // hold an image, and the pages are then compared pixel by pixel.
    for (const QString& registerFile : {kRegisterFile, QStringLiteral("bare.edb")}) {
        pdfs << folder_.file(registerFile + QStringLiteral(".pdf"));
        const ToolRun made = run({QStringLiteral("tickets"), registerFile, QStringLiteral("--room"),
                                  QStringLiteral("01"), QStringLiteral("-o"), pdfs.back()});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(listImages(pdfs.back()).isEmpty());
    }
    const QList<Page> pages = readPages(pdfs.front());
    QCOMPARE(pages.size(), 3);
    constexpr int kDpi = 50;
    for (int p = 1; p <= 3; ++p) {
        QVERIFY(!pdfPageText(pdfs.front(), p).contains(QStringLiteral(u"贴照片处")));
        // Both PDFs render page p to the same file name, so the first image is loaded before the
        // second render replaces it.
        QImage withPhotos = renderPage(pdfs.front(), p, kDpi);
        QImage without = renderPage(pdfs.back(), p, kDpi);
        QVERIFY(!withPhotos.isNull() && withPhotos.size() == without.size());
        // The print date may be another day's if the runs straddle midnight.
        for (const Word& word : pages[p - 1].words)
            if (word.text.startsWith(QStringLiteral(u"打印日期")))
                for (QImage* render : {&withPhotos, &without}) {
                    QPainter painter(render);
                    painter.fillRect(QRectF(word.box.topLeft() * kDpi / 72.0, word.box.size() * kDpi / 72.0)
                                         .adjusted(-2, -2, 2, 2),
                                     Qt::white);
                }
        QVERIFY2(withPhotos == without, qPrintable(QStringLiteral("page %1").arg(p)));
    }
}

void RoomPrintsTest::signInSheetsWithPhotos()
{
    const QString pdf = folder_.file(QStringLiteral("sheets.pdf"));
    const ToolRun made = run({QStringLiteral("sheets"), QStringLiteral("-o"), pdf});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QList<Page> pages = readPages(pdf);
    // Each photo on the page of its row, once, as JPEG.
    QMap<int, int> photosOnPage;
    QSet<int> objects;
    for (const ListedImage& image : listImages(pdf)) {
        // Counted for each page, to be set against the rows with a photo on that page; a page
        // without an entry counts as 0.
        ++photosOnPage[image.page];
        objects.insert(image.object);
        QCOMPARE(image.encoding, QStringLiteral("jpeg"));
    }
    QCOMPARE(objects.size(), int(candidates_.size()) - 2);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // The photo and signature headings stand side by side and read as one text, since
        // Page::text() puts nothing between words.
        QVERIFY(pages[p].text().contains(QStringLiteral(u"照片签名")));
        int withPhoto = 0;
        for (const QString& number : admissionNumbersIn(pages[p].text()))
            withPhoto += sitting(number).photo ? 1 : 0;
        QCOMPARE(photosOnPage.value(int(p + 1)), withPhoto);
    }

    // Writes over the same PDF, whose pages and images were read above, and expects neither a
    // photo nor the heading for one.
    const ToolRun bare = run({QStringLiteral("sheets"), QStringLiteral("--no-photos"), QStringLiteral("-o"), pdf});
    QVERIFY2(bare.exitCode == 0, qPrintable(bare.err));
    QVERIFY(listImages(pdf).isEmpty());
    QVERIFY(!readPages(pdf).first().text().contains(QStringLiteral(u"照片")));
}

void RoomPrintsTest::ticketBarcodesScan_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("ticket") << QStringList{};
    QTest::newRow("ticket with photos") << QStringList{QStringLiteral("--photos")};
}

void RoomPrintsTest::ticketBarcodesScan()
{
    QFETCH(QStringList, options);
    // With a photo, without one, and with a photo again.
    const QStringList asked{QStringLiteral("HPJX-01-10"), kNoPhotoSeat, QStringLiteral("YPSF-02-16")};
    writeIds(asked);
    const QDate began = QDate::currentDate();
    const QString pdf = folder_.file(QStringLiteral("barcodes.pdf"));
    const QString plainPdf = folder_.file(QStringLiteral("plain.pdf"));
    // Both runs share these arguments and differ only in --barcode and the output name, so what
    // one render has and the other lacks is the barcode.
    const QStringList common =
        QStringList{QStringLiteral("tickets"), QStringLiteral("--ids"), QStringLiteral("ids.txt")} + options;
    const ToolRun made = run(common + QStringList{QStringLiteral("--barcode"), QStringLiteral("-o"), pdf});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    // Every ticket has its barcode, the one without a photo included, and no warning says that one
    // was left out.
    QVERIFY2(made.err.contains(QStringLiteral(u"3 张有条码")) && !made.err.contains(QStringLiteral(u"警告")),
             qPrintable(made.err));
    const ToolRun plain = run(common + QStringList{QStringLiteral("-o"), plainPdf});
    QVERIFY2(plain.exitCode == 0, qPrintable(plain.err));
    const QList<Page> pages = readPages(pdf);
    const QList<Page> plainPages = readPages(plainPdf);
    QCOMPARE(pages.size(), asked.size());

    constexpr int kDpi = 254;  // 10 pixels to the millimetre
    const QStringList dates{dateText(began), dateText(QDate::currentDate())};
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const int page = int(p + 1);
        const Sitting& candidate = sitting(asked[p]);
        const QString where = QStringLiteral("page %1").arg(page);
        // The admission number scans, never the ID number.
        for (const int dpi : kScanDpis) {
            // Exactly one barcode with exactly this text: a second one on the ticket, or one
            // holding the ID number, fails as well.
            const QStringList scanned = scannedBarcodes(pdf, page, dpi);
            QVERIFY2(scanned == QStringList{asked[p]},
                     qPrintable(where + QStringLiteral(" at %1 dpi: ").arg(dpi) + scanned.join(u' ')));
        }
        // Still the whole ticket.
        const ExpectedCandidate expected{candidate.name,     candidate.id, candidate.admissionNumber,
                                         candidate.examTime, asked[p].mid(5, 2), asked[p].right(2)};
        const QString text = pdfPageText(pdf, page);
        QVERIFY2(missingTicketLine(text, expected, dates[0]).isEmpty() ||
                     missingTicketLine(text, expected, dates[1]).isEmpty(),
                 qPrintable(where));

        // The date is painted over in each render at its own page's place, before the two are
        // compared.
        QImage with = renderPage(pdf, page, kDpi);
        QImage without = renderPage(plainPdf, page, kDpi);
        paintOverDate(with, pages[p], kDpi);
        paintOverDate(without, plainPages[p], kDpi);
        const AddedInk added = addedInk(with, without);
        QVERIFY2(!added.box.isEmpty(), qPrintable(where));
        // Bars at least 10 mm tall, modules at least 0.34 mm wide.
        QVERIFY2(added.bars.height() >= 99, qPrintable(where + QStringLiteral(": %1").arg(added.bars.height())));
        // 0.34 mm is 3.4 pixels here, so a narrowest bar covers at least 3; the 99 rows above
        // likewise let one of the 100 in 10 mm go to rounding.
        QVERIFY2(added.narrowestBar >= 3, qPrintable(where + QStringLiteral(": %1").arg(added.narrowestBar)));
        // Ten modules of white either side, and a millimetre above and
        // below, where the ticket has neither ink nor a word.
        const QRect clear = added.box.adjusted(-34, -10, 34, 10);
        // Ten modules are 3.4 mm or 34 pixels, one millimetre is 10. The plain ticket must be
        // white over this whole area, behind the barcode too; the other just outside the barcode's
        // box.
        for (int y = clear.top(); y <= clear.bottom(); ++y)
            for (int x = clear.left(); x <= clear.right(); ++x) {
                QVERIFY2(!isInk(without.pixel(x, y)),
                         qPrintable(where + QStringLiteral(": ink at %1,%2").arg(x).arg(y)));
                if (!added.box.contains(x, y))
                    QVERIFY2(!isInk(with.pixel(x, y)), qPrintable(where + QStringLiteral(": %1,%2").arg(x).arg(y)));
            }
        const auto inPixels = [](const QRectF& points) {
            return QRectF(points.topLeft() * kDpi / 72.0, points.size() * kDpi / 72.0);
        };
        for (const Word& word : plainPages[p].words)
            QVERIFY2(!inPixels(word.box).intersects(clear), qPrintable(where + QStringLiteral(": ") + word.text));
        // The number itself under the bars.
        const bool captioned = std::any_of(pages[p].words.begin(), pages[p].words.end(), [&](const Word& word) {
            // The caption has to be the number as one word, to start no higher than the last row
            // of the bars and to have its centre in the added ink, so the number printed elsewhere
            // on the ticket doesn't count.
            const QRectF box = inPixels(word.box);
            return word.text == asked[p] && box.top() >= added.bars.bottom() &&
                   added.box.contains(box.center().toPoint());
        });
        QVERIFY2(captioned, qPrintable(where));
    }
}

void RoomPrintsTest::deskCardBarcodesScan_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("photosCrowdBarcodes");

    QTest::newRow("2x4 labels, photos and barcodes") << QStringList{} << int(candidates_.size()) << false;
    // Room 01 has a candidate without a photo, whose card has room.
    QTest::newRow("3x7 labels: no barcode beside a photo")
        << QStringList{QStringLiteral("--layout"), QStringLiteral("3x7"), QStringLiteral("--room"), QStringLiteral("01")}
        << 3 << true;
    // Every column of a page, each barcode at its own place on the pixels.
    QTest::newRow("3x7 labels without photos")
        << QStringList{QStringLiteral("--layout"), QStringLiteral("3x7"), QStringLiteral("--no-photos"),
                       QStringLiteral("--room"), QStringLiteral("03")}
        << kBigRoomSeats << false;
}

void RoomPrintsTest::deskCardBarcodesScan()
{
    QFETCH(QStringList, options);
    QFETCH(int, cards);
    QFETCH(bool, photosCrowdBarcodes);
    const QString pdf = folder_.file(QStringLiteral("desk-barcodes.pdf"));
    // The options come last so that each data row can add its layout, room or photo choice to the
    // same command.
    const ToolRun made =
        run(QStringList{QStringLiteral("desks"), QStringLiteral("--barcode"), QStringLiteral("-o"), pdf} + options);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QList<Page> pages = readPages(pdf);
    QVERIFY(!pages.isEmpty());
    QStringList expected;  // in the order of the cards, as every page is scanned
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // The number can stand on a card more than once, for example under the bars as well, and
        // should count as one card.
        QStringList onPage = admissionNumbersIn(pages[p].text());
        onPage.removeDuplicates();
        QStringList barcoded;
        for (const QString& number : onPage) {
            // The warning is found by the admission number in it. In the 3x7 row for room 01,
            // seats 02 and 10 are warned of and seat 09, without a photo, must have a barcode.
            const bool warned = made.err.contains(QStringLiteral(u"（准考证号 %1）").arg(number));
            // A card with a photo too small for a barcode beside it, warned
            // of; every other card with one.
            QCOMPARE(warned, photosCrowdBarcodes && sitting(number).photo);
            if (!warned)
                barcoded << number;
        }
        // Put in the same order as scannedBarcodes returns. The scan must match the list exactly,
        // so a barcode on a card that was warned of fails too.
        barcoded.sort();
        for (const int dpi : kScanDpis) {
            const QStringList scanned = scannedBarcodes(pdf, int(p + 1), dpi);
            QVERIFY2(scanned == barcoded,
                     qPrintable(QStringLiteral("page %1 at %2 dpi: %3").arg(p + 1).arg(dpi).arg(scanned.join(u' '))));
        }
        expected << onPage;
    }
    QCOMPARE(expected.size(), cards);
    // The size in the message follows from A4: 210 / 3 = 70.0 mm across and 297 / 7 = 42.4 mm
    // down.
    if (photosCrowdBarcodes)
        QVERIFY2(made.err.contains(QStringLiteral(u"桌贴只有 70.0 × 42.4 毫米，印了照片就放不下条码")),
                 qPrintable(made.err));
}

void RoomPrintsTest::printsWithoutBarcode_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("tickets") << QStringLiteral("tickets");
    QTest::newRow("desk cards") << QStringLiteral("desks");
}

void RoomPrintsTest::printsWithoutBarcode()
{
    QFETCH(QString, command);
    // A number too long for the space, and one no scanner types back.
    const QString tooLong = QStringLiteral("HPJX-01-02-ABCDEFGHJKLMNPQRSTUVWXYZ");
    const QString unscannable = QStringLiteral(u"考点-01-03");
    // The first number gets its barcode; the second is too long; the third has Chinese characters,
    // which Code 128 can't hold. Records are counted from 1 in the warnings, hence 2 and 3 below.
    const std::vector<Sitting> odd{
        {QStringLiteral(u"张伟"), roomPrintId(100), QStringLiteral("HPJX-01-01"), kMorning},
        {QStringLiteral(u"苏晴"), roomPrintId(101), tooLong, kMorning, false},
        {QStringLiteral(u"王芳"), roomPrintId(102), unscannable, kMorning, false}};
    // A register of its own for each command, so the shared one in folder_ stays as it is and the
    // two data rows don't meet.
    const QString folder = folder_.file(QStringLiteral("odd-") + command);
    QVERIFY(QDir().mkpath(folder));
    makeRegister(folder, odd);
    const ToolRun made = runRegisterTool(
        {command, QStringLiteral("--barcode"), QStringLiteral("-o"), QStringLiteral("odd.pdf")}, folder);
    // A barcode that can't be made is a warning, not an error: the run succeeds and the candidate
    // is printed without it.
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    QVERIFY2(made.err.contains(QStringLiteral(u"警告：名册第 2 条记录（准考证号 %1）：准考证号太长").arg(tooLong)),
             qPrintable(made.err));
    QVERIFY2(made.err.contains(
                 QStringLiteral(u"警告：名册第 3 条记录（准考证号 %1）：准考证号中有扫码枪读不出的字符").arg(unscannable)),
             qPrintable(made.err));
    QVERIFY2(made.err.contains(QStringLiteral(u"1 张有条码")), qPrintable(made.err));
    const QString pdf = QDir(folder).filePath(QStringLiteral("odd.pdf"));
    // Every candidate printed, the one barcode that fits scanned.
    const QList<Page> pages = readPages(pdf);
    QString text;
    QStringList scanned;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        text += pages[p].text();
        for (const int dpi : kScanDpis)
            scanned << scannedBarcodes(pdf, int(p + 1), dpi);
    }
    for (const Sitting& candidate : odd)
        QVERIFY2(text.contains(candidate.admissionNumber), qPrintable(candidate.admissionNumber));
    // One barcode read at two resolutions gives two equal entries; a barcode for either of the
    // other candidates would add more.
    QCOMPARE(scanned, QStringList({QStringLiteral("HPJX-01-01"), QStringLiteral("HPJX-01-01")}));
}

// Each row gives the arguments, the exit code and a text the error must contain. The rows for
// malformed or impossible options expect 2, those for a room or an ID number that the register
// doesn't have expect 1.
void RoomPrintsTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    const QString out = QStringLiteral("x.pdf");
    // Nine across and twenty down would leave cards of about 23 by 15 mm; the message must say how
    // large they have to be at least.
    QTest::newRow("cards too small") << QStringList{QStringLiteral("desks"), QStringLiteral("--layout"),
                                                    QStringLiteral("9x20"), QStringLiteral("-o"), out}
                                     << 2 << QStringLiteral(u"至少要");
    QTest::newRow("no such layout") << QStringList{QStringLiteral("desks"), QStringLiteral("--layout"),
                                                   QStringLiteral("2y4"), QStringLiteral("-o"), out}
                                    << 2 << QStringLiteral("--layout");
    QTest::newRow("margins not four") << QStringList{QStringLiteral("desks"), QStringLiteral("--margins"),
                                                     QStringLiteral("5,5"), QStringLiteral("-o"), out}
                                      << 2 << QStringLiteral("--margins");
    QTest::newRow("a second register") << QStringList{QStringLiteral("doors"), kRegisterFile, QStringLiteral("b.edb"),
                                                      QStringLiteral("-o"), out}
                                       << 2 << QStringLiteral("b.edb");
    // The error lists the rooms there are, so the user can pick one.
    QTest::newRow("room not there") << QStringList{QStringLiteral("doors"), QStringLiteral("--room"),
                                                   QStringLiteral("07"), QStringLiteral("-o"), out}
                                    << 1 << QStringLiteral(u"01、02、03");
    QTest::newRow("more parts than rooms") << QStringList{QStringLiteral("desks"), QStringLiteral("--part"),
                                                          QStringLiteral("1/4"), QStringLiteral("-o"), out}
                                           << 2 << QStringLiteral(u"3 个考场");
    // Part 2 of 4 has a room; refused all the same, as part 1 is.
    QTest::newRow("more parts than rooms, a part that has one")
        << QStringList{QStringLiteral("sheets"), QStringLiteral("--part"), QStringLiteral("2/4"), QStringLiteral("-o"), out}
        << 2 << QStringLiteral(u"分不成 4 份");
    // The register's ID numbers all come from roomPrintId and begin with 310115, so this one can't
    // be among them.
    QTest::newRow("an ID not in the register")
        << QStringList{QStringLiteral("desks"), QStringLiteral("110105194901010008"), QStringLiteral("-o"), out}
        << 1 << QStringLiteral("110105194901010008");
}

void RoomPrintsTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // The snapshots before and after must match, so a refused command leaves neither x.pdf nor any
    // other file behind.
    const QStringList before = folderSnapshot(folder_.path());
    const ToolRun made = run(arguments);
    QCOMPARE(made.exitCode, exitCode);
    QVERIFY2(made.err.contains(said), qPrintable(made.err));
    QCOMPARE(folderSnapshot(folder_.path()), before);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output is
// included here, after the definition it needs.
QTEST_MAIN(RoomPrintsTest)
#include "test_room_prints.moc"
