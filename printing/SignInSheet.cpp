/*
 * Draws the sign-in sheets of exam rooms as A4 tables on a paged device. begin must succeed first,
 * as it starts the painter and obtains the dots per millimetre that turn lengths into device
 * units. For each room, addRoom collects the row texts, measures the header to find where the
 * table starts, and hands both to pagetable with callbacks that supply the page frame and the
 * photos. end closes the painting after the last room.
 */
#include "printing/SignInSheet.h"

#include "photo/PrintedPhoto.h"
#include "platform/TextCodec.h"
#include "printing/ExamTimeText.h"
#include "printing/FittedText.h"
#include "printing/FontFaces.h"
#include "printing/PageTable.h"
#include "printing/SheetStyle.h"

#include <QPagedPaintDevice>
#include <QTextLayout>

#include <span>

namespace signinsheet {
namespace {

using namespace sheetstyle;

// The photo beside the signature at half the size the ticket prints it, its
// row tall enough to hold it.
constexpr QSizeF kPhotoMm(photo::kPrintedWidthMm / 2, photo::kPrintedHeightMm / 2);

// The signature column is wide enough for a name written by hand.
constexpr pagetable::Column kColumns[] = {
    {u"座位号", 16.0, Qt::AlignHCenter},
    {u"姓名", 46.0, Qt::AlignLeft},
    {u"准考证号", 36.0, Qt::AlignLeft},
    {u"身份证号码", 42.0, Qt::AlignLeft},
    {u"签名", 40.0, Qt::AlignLeft},
};
// The photo next to the signature, so that the invigilator sees both at once.
constexpr pagetable::Column kPhotoColumns[] = {
    {u"座位号", 14.0, Qt::AlignHCenter},
    {u"姓名", 38.0, Qt::AlignLeft},
    {u"准考证号", 33.0, Qt::AlignLeft},
    {u"身份证号码", 42.0, Qt::AlignLeft},
    {u"照片", 15.0, Qt::AlignHCenter, kPhotoMm},
    {u"签名", 38.0, Qt::AlignLeft},
};

// Both sets begin with the four columns valuesOf fills, in its order. Each adds up to 180 mm, A4's
// 210 mm less two 15 mm margins; keep that sum when changing a width.
std::span<const pagetable::Column> columnsOf(bool photoColumn)
{
    if (photoColumn)
        return kPhotoColumns;
    return kColumns;
}

// The row's values for the first four columns; the photo's cell takes the
// photo, and the signature's is left for the candidate.
QStringList valuesOf(const Row& row) { return {row.seat, row.name, row.admissionNumber, row.shownIdNumber}; }

QFont sheetFont(bool bold, int pixelSize) { return font(bold, pixelSize); }

using fittedtext::layOut;

QString roomLine(const Room& room) { return QStringLiteral(u"考场：%1").arg(room.number); }

}  // namespace

SheetWriter::SheetWriter(QPagedPaintDevice& device, bool photoColumn) : device_(device), photoColumn_(photoColumn) {}

// Gives 0 until begin has obtained dotsPerMm_.
double SheetWriter::mm(double millimetres) const { return millimetres * dotsPerMm_; }

// At 10 dots per millimetre, 12 points are 4.23 mm and so 42 pixels.
int SheetWriter::pointsToPixels(double points) const { return sheetstyle::pointsToPixels(points, dotsPerMm_); }

bool SheetWriter::begin()
{
    if (!pagetable::beginA4(device_, painter_, &dotsPerMm_))
        return false;
    // The pen's width needs the scale beginA4 has just supplied, and the pen can only be set on an
    // active painter.
    painter_.setPen(QPen(Qt::black, mm(kRuleMm)));
    return true;
}

bool SheetWriter::end() { return painter_.end(); }

// The header, drawn or only measured: the table's top.
double SheetWriter::drawHeader(const Room& room, bool draw)
{
    const double left = mm(kMarginMm);
    const double width = device_.width() - 2 * left;
    double y = mm(kMarginMm);

    // Lays the text out even when only measuring, so both passes find the same height. It leaves y
    // alone; the caller moves down by the returned height.
    const auto block = [&](const QString& text, bool bold, double points, Qt::Alignment alignment) {
        QTextLayout layout(text, sheetFont(bold, pointsToPixels(points)), &device_);
        const double height = layOut(layout, width, alignment);
        if (draw)
            layout.draw(&painter_, QPointF(left, y));
        return height;
    };
    y += block(QStringLiteral(u"签到表"), true, kTitlePoints, Qt::AlignHCenter);
    y += mm(kGapMm);
    // The head count shares a line with the room number, at the other edge. Its height is not
    // added to y, so the measuring pass can leave it out.
    if (draw)
        block(QStringLiteral(u"应到 %1 人").arg(room.rows.size()), true, kInfoPoints, Qt::AlignRight);
    y += block(roomLine(room), true, kInfoPoints, Qt::AlignLeft);
    y += block(examtimetext::sheetLine(room.examTimes), false, kInfoPoints, Qt::AlignLeft);
    return y + mm(kGapMm);
}

void SheetWriter::drawFooter(const Room& room, int page, int pageCount)
{
    const double left = mm(kMarginMm);
    const QString footer = QStringLiteral(u"考场 %1　第 %2 页 / 共 %3 页").arg(room.number).arg(page).arg(pageCount);
    pagetable::drawFooter(painter_, footer, sheetFont(false, pointsToPixels(kFooterPoints)), left,
                          device_.width() - 2 * left, device_.height() - mm(kMarginMm));
}

bool SheetWriter::addRoom(const Room& room)
{
    // Covers a begin that failed or was never called, and a room added after end.
    if (!painter_.isActive())
        return false;
    const pagetable::Table table(device_, columnsOf(photoColumn_), kTableStyle);
    std::vector<QStringList> values;
    values.reserve(room.rows.size());
    for (const Row& row : room.rows)
        values.push_back(valuesOf(row));
    // The header is measured with this room's own texts, since a wrapped line pushes the table
    // down. On a page 297 mm high the table may reach 297 - 15 - 9.35 = 272.65 mm, which keeps the
    // footer's room free.
    const pagetable::Placement placement{
        .left = mm(kMarginMm),
        .top = drawHeader(room, false),
        .bottom = device_.height() - mm(kMarginMm) - mm(kFooterRoomMm)};
    // The callbacks hold room by reference. A row's index must mean the same in values and
    // room.rows, or a photo would land beside another candidate's name.
    const pagetable::Surround surround{
        .drawFrame =
            [&](int page, int pageCount) {
                drawHeader(room, true);
                drawFooter(room, page, pageCount);
            },
        .imagesOf = [&](size_t row) { return std::span<const QImage>(&room.rows[row].photo, 1); }};
    return table.drawPages(device_, painter_, values, placement, surround, &pages_);
}

}  // namespace signinsheet
