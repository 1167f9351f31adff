/*
 * Prints the list posted at an exam room's door: for each room, a header with the venue, head
 * count, room number and exam times, then a table of seats, with a footer on the page. The writer
 * must be begun before rooms are added, since that starts the painter and sets the dots per
 * millimetre every measurement here relies on. Each room is laid out in two passes: the header is
 * measured first to learn where the table starts, then drawn through a callback handed to the
 * table code, which controls the paging.
 */
#include "printing/DoorList.h"

#include "platform/TextCodec.h"
#include "printing/ExamTimeText.h"
#include "printing/FontFaces.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace doorlist {
namespace {

// Page geometry in millimetres.
constexpr double kMarginMm = 15.0;
constexpr double kGapMm = 4.0;
constexpr double kRuleMm = 0.25;

// Type sizes in points.
constexpr double kVenuePoints = 12.0;
constexpr double kFooterPoints = 9.5;
constexpr double kRoomLabelShare = 0.45;  // "考场" beside the number

// Read close up, unlike the header: the 30 seats of a usual room fit one page.
constexpr pagetable::Style kTableStyle{12.0, 8.0, 6.2, 0.8};
// The widths add up to 180 mm, what a 210 mm page leaves between two margins of 15 mm. Their order
// is the order in which addRoom fills each row.
constexpr pagetable::Column kColumns[] = {
    {u"座位号", 28.0, Qt::AlignHCenter},
    {u"姓名", 92.0, Qt::AlignLeft},
    {u"准考证号", 60.0, Qt::AlignLeft},
};

const Text& bold() { return gbk<u"粗体">(); }
const Text& plain() { return gbk<u"宋体">(); }

// The pixel size at which the face's digits are at least `pixelsTall` device pixels tall
// in ink, the height a reader at the door sees.
int pixelsForDigits(QPaintDevice& device, TextView face, double pixelsTall)
{
    // Measured at a large size so that rounding and hinting hardly affect the ratio of ink to font
    // size.
    constexpr int kProbe = 1000;
    const QFontMetricsF metrics(fontfaces::ticketFont(face, kProbe), &device);
    const double inkShare = metrics.tightBoundingRect(QStringLiteral("0123456789")).height() / kProbe;
    // If the ink takes 0.7 of the font size, digits 300 pixels tall need 428.6, rounded up to 429.
    // The floor of 0.1 avoids dividing by zero for a face that reports no ink, and caps the result
    // at about ten times the height asked for.
    return static_cast<int>(std::ceil(pixelsTall / std::max(inkShare, 0.1)));
}

}  // namespace

DoorListWriter::DoorListWriter(QPagedPaintDevice& device) : device_(device) {}

bool DoorListWriter::begin()
{
    // This has to come first: mm() needs the resolution it fills in, and a pen can only be set on
    // an active painter.
    if (!pagetable::beginA4(device_, painter_, &dotsPerMm_))
        return false;
    painter_.setPen(QPen(Qt::black, mm(kRuleMm)));
    return true;
}

bool DoorListWriter::end() { return painter_.end(); }

// The header, drawn or only measured: the table's top.
double DoorListWriter::drawHeader(const Room& room, bool draw)
{
    // Both passes run the same layout code and differ only in the draw calls, so the measured
    // height matches the drawn one. Anything that moves y must stay outside the draw conditions.
    const double left = mm(kMarginMm);
    const double width = device_.width() - 2 * left;
    double y = mm(kMarginMm);
    const int venuePixels = qRound(kVenuePoints * 25.4 / 72.0 * dotsPerMm_);

    // The venue, and how many sit in the room.
    const QString count = QStringLiteral(u"共 %1 人").arg(room.rows.size());
    const QFont countFont = fontfaces::ticketFont(bold(), venuePixels);
    const double countWidth = QFontMetricsF(countFont, &device_).horizontalAdvance(count);
    QTextLayout venue(room.venue, fontfaces::ticketFont(plain(), venuePixels), &device_);
    // The venue wraps short of the count, which shares its first line at the right, so the two
    // cannot overlap however long the venue is.
    const double venueHeight = fittedtext::layOut(venue, width - countWidth - mm(kGapMm));
    if (draw) {
        venue.draw(&painter_, QPointF(left, y));
        QTextLayout counted(count, countFont, &device_);
        fittedtext::layOut(counted, width, Qt::AlignRight);
        counted.draw(&painter_, QPointF(left, y));
    }
    y += venueHeight + mm(kGapMm);

    // "考场 01" on one baseline, centred, the number's ink its full height.
    const int numberPixels = pixelsForDigits(device_, bold(), mm(kRoomDigitsMm));
    const QFont numberFont = fontfaces::ticketFont(bold(), numberPixels);
    const QFont labelFont = fontfaces::ticketFont(bold(), qRound(numberPixels * kRoomLabelShare));
    const QString label = QStringLiteral(u"考场 ");
    const QFontMetricsF numberMetrics(numberFont, &device_);
    const QFontMetricsF labelMetrics(labelFont, &device_);
    const QRectF numberInk = numberMetrics.tightBoundingRect(room.number);
    const QRectF labelInk = labelMetrics.tightBoundingRect(label);
    // The advance includes the label's trailing space, which is what separates it from the number.
    const double labelWidth = labelMetrics.horizontalAdvance(label);
    const double numberWidth = numberMetrics.horizontalAdvance(room.number);
    // Ink tops are negative above the baseline, so the smaller one belongs to the taller text.
    // With tops of -300 and -130 and y at 200, the baseline is 500 and the tallest ink starts
    // exactly at y.
    const double baseline = y - std::min(numberInk.top(), labelInk.top());
    if (draw) {
        const double x = left + (width - labelWidth - numberWidth) / 2;
        painter_.setFont(labelFont);
        painter_.drawText(QPointF(x, baseline), label);
        painter_.setFont(numberFont);
        painter_.drawText(QPointF(x + labelWidth, baseline), room.number);
    }
    // The zero keeps y from ending above the baseline when neither text has ink below it.
    y = baseline + std::max({numberInk.bottom(), labelInk.bottom(), 0.0}) + mm(kGapMm);

    // The exam times, one a line, centred, wrapped rather than made smaller.
    const QFont timeFont = fontfaces::ticketFont(bold(), pixelsForDigits(device_, bold(), mm(kTimeDigitsMm)));
    for (const QString& line : examtimetext::doorLines(room.examTimes)) {
        QTextLayout time(line, timeFont, &device_);
        const double height = fittedtext::layOut(time, width, Qt::AlignHCenter);
        if (draw)
            time.draw(&painter_, QPointF(left, y));
        y += height;
    }
    return y + mm(kGapMm);
}

void DoorListWriter::drawFooter(const Room& room, int page, int pageCount)
{
    const double left = mm(kMarginMm);
    const double width = device_.width() - 2 * left;
    const QString footer =
        QStringLiteral(u"门贴　考场 %1　第 %2 页 / 共 %3 页").arg(room.number).arg(page).arg(pageCount);
    pagetable::drawFooter(painter_, footer,
                          fontfaces::ticketFont(plain(), qRound(kFooterPoints * 25.4 / 72.0 * dotsPerMm_)), left,
                          width, device_.height() - mm(kMarginMm));
}

bool DoorListWriter::addRoom(const Room& room)
{
    if (!painter_.isActive())
        return false;
    const pagetable::Table table(device_, kColumns, kTableStyle);
    std::vector<QStringList> values;
    values.reserve(room.rows.size());
    for (const Row& row : room.rows)
        values.push_back({row.seat, row.name, row.admissionNumber});
    // The table ends above the footer's line and a gap: on a 297 mm page, 297 - 15 - 4 - 3.35 puts
    // its bottom at about 274.6 mm.
    const pagetable::Placement placement{
        .left = (device_.width() - table.width()) / 2,
        .top = drawHeader(room, false),
        .bottom = device_.height() - mm(kMarginMm) - mm(kGapMm + kFooterPoints * 25.4 / 72.0)};
    const pagetable::Surround surround{.drawFrame = [&](int page, int pageCount) {
        drawHeader(room, true);
        drawFooter(room, page, pageCount);
    }};
    return table.drawPages(device_, painter_, values, placement, surround, &pages_);
}

}  // namespace doorlist
