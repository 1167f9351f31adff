#include "printing/SignInSheet.h"

#include "platform/TextCodec.h"
#include "printing/FittedText.h"
#include "printing/FontFaces.h"
#include "printing/PageTable.h"

#include <QPagedPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <span>

namespace signinsheet {
namespace {

// Page geometry in millimetres.
constexpr double kMarginMm = 15.0;
constexpr double kGapMm = 3.0;
constexpr double kHeaderRowMm = 10.0;
// Tall enough to sign in; a value on several lines makes its row taller.
constexpr double kMinimumRowMm = 12.0;
constexpr double kCellPaddingMm = 1.5;
constexpr double kRuleMm = 0.25;

// Type sizes in points.
constexpr double kTitlePoints = 22.0;
constexpr double kInfoPoints = 12.0;
constexpr double kCellPoints = 11.0;
constexpr double kFooterPoints = 9.5;

// The photo beside the signature, 3:4 as printed on the ticket; its row is
// tall enough to hold it.
constexpr double kPhotoWidthMm = 12.0;
constexpr double kPhotoHeightMm = 16.0;
constexpr double kPhotoRowMm = kPhotoHeightMm + 2 * kCellPaddingMm;

// More exam times than this in one room are summed up, not listed.
constexpr qsizetype kListedExamTimes = 6;

enum class Content { Seat, Name, AdmissionNumber, IdNumber, Photo, Signature };

struct Column {
    const char16_t* heading;
    double widthMm;
    Qt::Alignment alignment;
    Content content;
};

// The signature column is wide enough for a name written by hand.
constexpr Column kColumns[] = {
    {u"座位号", 16.0, Qt::AlignHCenter, Content::Seat},
    {u"姓名", 46.0, Qt::AlignLeft, Content::Name},
    {u"准考证号", 36.0, Qt::AlignLeft, Content::AdmissionNumber},
    {u"身份证号码", 42.0, Qt::AlignLeft, Content::IdNumber},
    {u"签名", 40.0, Qt::AlignLeft, Content::Signature},
};
// The photo next to the signature, so that the invigilator sees both at once.
constexpr Column kPhotoColumns[] = {
    {u"座位号", 14.0, Qt::AlignHCenter, Content::Seat},
    {u"姓名", 38.0, Qt::AlignLeft, Content::Name},
    {u"准考证号", 33.0, Qt::AlignLeft, Content::AdmissionNumber},
    {u"身份证号码", 42.0, Qt::AlignLeft, Content::IdNumber},
    {u"照片", 15.0, Qt::AlignHCenter, Content::Photo},
    {u"签名", 38.0, Qt::AlignLeft, Content::Signature},
};

std::span<const Column> columnsOf(bool photoColumn)
{
    if (photoColumn)
        return kPhotoColumns;
    return kColumns;
}

const Text& sheetFace(bool bold) { return bold ? gbk<u"粗体">() : gbk<u"宋体">(); }

QFont sheetFont(bool bold, int pixelSize) { return fontfaces::ticketFont(sheetFace(bold), pixelSize); }

using fittedtext::layOut;

// The text a column prints for the row; none for the photo and the signature.
QString cellText(const Row& row, Content content)
{
    switch (content) {
    case Content::Seat:
        return row.seat;
    case Content::Name:
        return row.name;
    case Content::AdmissionNumber:
        return row.admissionNumber;
    case Content::IdNumber:
        return row.idNumber;
    case Content::Photo:
    case Content::Signature:
        break;
    }
    return {};
}

QString examTimesText(const QStringList& times)
{
    if (times.isEmpty())
        return QStringLiteral(u"考试时间：—");
    if (times.size() > kListedExamTimes)
        return QStringLiteral(u"考试时间：%1 等 %2 种")
            .arg(times.mid(0, kListedExamTimes).join(QStringLiteral(u"；")))
            .arg(times.size());
    return QStringLiteral(u"考试时间：%1").arg(times.join(QStringLiteral(u"；")));
}

QString roomLine(const Room& room) { return QStringLiteral(u"考场：%1").arg(room.number); }

}  // namespace

SheetWriter::SheetWriter(QPagedPaintDevice& device, bool photoColumn) : device_(device), photoColumn_(photoColumn) {}

double SheetWriter::mm(double millimetres) const { return millimetres * dotsPerMm_; }

int SheetWriter::pointsToPixels(double points) const
{
    return qRound(points * 25.4 / 72.0 * dotsPerMm_);
}

bool SheetWriter::begin()
{
    if (!pagetable::beginA4(device_, painter_, &dotsPerMm_))
        return false;
    painter_.setPen(QPen(Qt::black, mm(kRuleMm)));
    return true;
}

bool SheetWriter::end() { return painter_.end(); }

// The page's top down to the table: the same blocks drawPageFrame draws.
double SheetWriter::headerHeight(const Room& room) const
{
    const double width = device_.width() - 2 * mm(kMarginMm);
    const auto block = [&](const QString& text, bool bold, double points) {
        QTextLayout layout(text, sheetFont(bold, pointsToPixels(points)), &device_);
        return layOut(layout, width);
    };
    return mm(kMarginMm) + block(QStringLiteral(u"签到表"), true, kTitlePoints) + mm(kGapMm) +
           block(roomLine(room), true, kInfoPoints) + block(examTimesText(room.examTimes), false, kInfoPoints) +
           mm(kGapMm);
}

void SheetWriter::drawPageFrame(const Room& room, int page, int pageCount, double* tableTop)
{
    const double left = mm(kMarginMm);
    const double width = device_.width() - 2 * left;
    double y = mm(kMarginMm);

    const auto drawBlock = [&](const QString& text, bool bold, double points, Qt::Alignment alignment) {
        QTextLayout layout(text, sheetFont(bold, pointsToPixels(points)), &device_);
        const double height = layOut(layout, width, alignment);
        layout.draw(&painter_, QPointF(left, y));
        return height;
    };
    y += drawBlock(QStringLiteral(u"签到表"), true, kTitlePoints, Qt::AlignHCenter);
    y += mm(kGapMm);
    drawBlock(QStringLiteral(u"应到 %1 人").arg(room.rows.size()), true, kInfoPoints, Qt::AlignRight);
    y += drawBlock(roomLine(room), true, kInfoPoints, Qt::AlignLeft);
    y += drawBlock(examTimesText(room.examTimes), false, kInfoPoints, Qt::AlignLeft);
    y += mm(kGapMm);

    // The table's heading row, on every page.
    const double rowHeight = mm(kHeaderRowMm);
    painter_.fillRect(QRectF(left, y, width, rowHeight), QColor(0xEE, 0xEE, 0xEE));
    double x = left;
    for (const Column& column : columnsOf(photoColumn_)) {
        const double columnWidth = mm(column.widthMm);
        const QRectF cell(x, y, columnWidth, rowHeight);
        const QString heading = QString::fromUtf16(column.heading);
        fittedtext::draw(painter_, heading,
                         fittedtext::fit(heading, sheetFace(true), pointsToPixels(kCellPoints),
                                         columnWidth - 2 * mm(kCellPaddingMm), &device_),
                         cell.adjusted(mm(kCellPaddingMm), 0, -mm(kCellPaddingMm), 0), Qt::AlignHCenter);
        painter_.drawRect(cell);
        x += columnWidth;
    }
    *tableTop = y + rowHeight;

    const QString footer = QStringLiteral(u"考场 %1　第 %2 页 / 共 %3 页").arg(room.number).arg(page).arg(pageCount);
    pagetable::drawFooter(painter_, footer, sheetFont(false, pointsToPixels(kFooterPoints)), left, width,
                          device_.height() - mm(kMarginMm));
}

void SheetWriter::drawRow(const Row& row, const RowLayout& layout, double top)
{
    const std::span<const Column> columns = columnsOf(photoColumn_);
    double x = mm(kMarginMm);
    for (size_t i = 0; i < columns.size(); ++i) {
        const double columnWidth = mm(columns[i].widthMm);
        const QRectF cell(x, top, columnWidth, layout.height);
        if (columns[i].content == Content::Photo && !row.photo.isNull()) {
            QSizeF size = row.photo.size();
            size.scale(mm(kPhotoWidthMm), mm(kPhotoHeightMm), Qt::KeepAspectRatio);
            painter_.drawImage(QRectF(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2,
                                      size.width(), size.height()),
                               row.photo);
        } else if (const QString text = cellText(row, columns[i].content); !text.isEmpty()) {
            fittedtext::draw(painter_, text, layout.cells[i],
                             cell.adjusted(mm(kCellPaddingMm), 0, -mm(kCellPaddingMm), 0), columns[i].alignment);
        }
        painter_.drawRect(cell);
        x += columnWidth;
    }
}

bool SheetWriter::addRoom(const Room& room)
{
    if (!painter_.isActive())
        return false;
    std::vector<RowLayout> layouts;
    layouts.reserve(room.rows.size());
    const std::span<const Column> columns = columnsOf(photoColumn_);
    for (const Row& row : room.rows) {
        RowLayout layout;
        layout.height = mm(photoColumn_ ? std::max(kMinimumRowMm, kPhotoRowMm) : kMinimumRowMm);
        for (const Column& column : columns) {
            const QString text = cellText(row, column.content);
            const double width = mm(column.widthMm - 2 * kCellPaddingMm);
            layout.cells.push_back(fittedtext::fit(text, sheetFace(false), pointsToPixels(kCellPoints), width, &device_));
            if (!text.isEmpty())
                layout.height = std::max(layout.height, layout.cells.back().height + 2 * mm(kCellPaddingMm));
        }
        layouts.push_back(layout);
    }

    // Rows to pages first, so that every page can say how many there are.
    const double bodyTop = headerHeight(room) + mm(kHeaderRowMm);
    const double bodyBottom = device_.height() - mm(kMarginMm) - mm(2 * kGapMm + kFooterPoints * 25.4 / 72.0);
    const std::vector<size_t> pageStarts = pagetable::pageStarts(layouts, bodyBottom - bodyTop);

    const int pageCount = static_cast<int>(pageStarts.size());
    for (int page = 0; page < pageCount; ++page) {
        if (pages_ > 0 && !device_.newPage())
            return false;
        ++pages_;
        double top = 0;
        drawPageFrame(room, page + 1, pageCount, &top);
        const size_t end = page + 1 < pageCount ? pageStarts[static_cast<size_t>(page) + 1] : layouts.size();
        for (size_t i = pageStarts[static_cast<size_t>(page)]; i < end; ++i) {
            drawRow(room.rows[i], layouts[i], top);
            top += layouts[i].height;
        }
    }
    return true;
}

}  // namespace signinsheet
