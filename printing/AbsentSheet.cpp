/*
 * Paints lists of absent candidates, room after room, on one paged device. begin() must come
 * first: it starts the painter and sets dotsPerMm_, the scale behind every later size. Each
 * addRoom() then measures the header, places the table below it and has header and footer drawn
 * through a callback; end() finishes the painting.
 */
#include "printing/AbsentSheet.h"

#include "printing/FittedText.h"
#include "printing/PageTable.h"
#include "printing/SheetStyle.h"

#include <QPagedPaintDevice>
#include <QTextLayout>

namespace absentsheet {
namespace {

// The sign-in sheet's margins, type and rows, so the two lie together in
// the room's folder alike.
using namespace sheetstyle;

// The order must match the cells addRoom() puts in each row. The widths add up to 180 (18 + 52 +
// 44 + 50 + 16), so widening one column means narrowing another to keep that total.
constexpr pagetable::Column kAbsentColumns[] = {
    {u"座位号", 18.0, Qt::AlignHCenter},
    {u"姓名", 52.0, Qt::AlignLeft},
    {u"准考证号", 44.0, Qt::AlignLeft},
    {u"身份证号码", 50.0, Qt::AlignLeft},
    {u"备注", 16.0, Qt::AlignLeft},
};

QFont typeOf(bool bold, double points, double dotsPerMm) { return font(bold, pointsToPixels(points, dotsPerMm)); }

// The absent figure is the length of the list, not expected minus arrived, so it agrees with the
// rows printed even if the other two counts do not add up to it.
QString countsLine(const Room& room)
{
    return QStringLiteral(u"应到 %1 人　实到 %2 人　缺考 %3 人")
        .arg(room.expected)
        .arg(room.arrived)
        .arg(static_cast<long long>(room.absent.size()));
}

}  // namespace

AbsentWriter::AbsentWriter(QPagedPaintDevice& device) : device_(device) {}

bool AbsentWriter::begin()
{
    if (!pagetable::beginA4(device_, painter_, &dotsPerMm_))
        return false;
    painter_.setPen(QPen(Qt::black, kRuleMm * dotsPerMm_));
    return true;
}

bool AbsentWriter::end() { return painter_.end(); }

// Returns the y at which the table may start. Measuring and drawing share this one path, so the
// space kept free is the space the header fills.
double AbsentWriter::headerBottom(const Room& room, bool draw)
{
    const double left = kMarginMm * dotsPerMm_;
    const double width = device_.width() - 2 * left;
    double top = left;
    struct Line {
        QString text;
        bool bold;
        double points;
        Qt::Alignment alignment;
        bool advances;  // false: shares the next line's height, at its other end
    };
    // The counts stand before the room number because a line that does not advance leaves `top`
    // unchanged for the next: both start at the same height, one at the right and one at the left,
    // and only the room line's height is added.
    const Line lines[] = {
        {QStringLiteral(u"缺考名单"), true, kTitlePoints, Qt::AlignHCenter, true},
        {countsLine(room), true, kInfoPoints, Qt::AlignRight, false},
        {QStringLiteral(u"考场：%1").arg(room.number), true, kInfoPoints, Qt::AlignLeft, true},
        {QStringLiteral(u"考试时间：%1").arg(room.examTime.isEmpty() ? QStringLiteral(u"—") : room.examTime), false,
         kInfoPoints, Qt::AlignLeft, true},
    };
    bool first = true;
    for (const Line& line : lines) {
        QTextLayout layout(line.text, typeOf(line.bold, line.points, dotsPerMm_), &device_);
        const double height = fittedtext::layOut(layout, width, line.alignment);
        if (draw)
            layout.draw(&painter_, QPointF(left, top));
        if (line.advances)
            top += height;
        // Only the title gets a gap of its own below it; the other lines follow one another
        // directly.
        if (first)
            top += kGapMm * dotsPerMm_;
        first = false;
    }
    return top + kGapMm * dotsPerMm_;
}

bool AbsentWriter::addRoom(const Room& room)
{
    // Before begin() the scale is still 0 and nothing could be measured.
    if (!painter_.isActive())
        return false;
    const pagetable::Table table(device_, kAbsentColumns, kTableStyle);
    std::vector<QStringList> rows;
    rows.reserve(room.absent.size());
    for (const Row& row : room.absent)
        rows.push_back({row.seat, row.name, row.admissionNumber, row.shownIdNumber, QStringLiteral(u"缺考")});
    const double edge = kMarginMm * dotsPerMm_;
    const double footerRoom = kFooterRoomMm * dotsPerMm_;
    // The header is only measured here, since the table's top must be known before drawing starts.
    // The bottom limit leaves out the margin and the footer's room.
    const pagetable::Placement placement{edge, headerBottom(room, false), device_.height() - edge - footerRoom};
    // Capturing by reference is enough, as drawPages() is called while these locals still live.
    const pagetable::Surround surround{[&](int page, int pageCount) {
        headerBottom(room, true);
        pagetable::drawFooter(
            painter_, QStringLiteral(u"考场 %1 缺考名单　第 %2 页 / 共 %3 页").arg(room.number).arg(page).arg(pageCount),
            typeOf(false, kFooterPoints, dotsPerMm_), edge, device_.width() - 2 * edge, device_.height() - edge);
    }};
    return table.drawPages(device_, painter_, rows, placement, surround, &pages_);
}

}  // namespace absentsheet
