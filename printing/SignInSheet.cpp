#include "printing/SignInSheet.h"

#include "platform/TextCodec.h"
#include "printing/FontFaces.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QTextLayout>

#include <algorithm>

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

// A value too wide for its cell first shrinks on one line, then takes more
// lines at a size no smaller than this share of the cell's type.
constexpr double kSmallestOneLineShare = 0.75;
constexpr double kSmallestShare = 0.55;
constexpr double kShrinkStep = 0.05;

// More exam times than this in one room are summed up, not listed.
constexpr qsizetype kListedExamTimes = 6;

struct Column {
    const char16_t* heading;
    double widthMm;
    Qt::Alignment alignment;
};

// The signature column is wide enough for a name written by hand.
constexpr Column kColumns[] = {
    {u"座位号", 16.0, Qt::AlignHCenter},
    {u"姓名", 46.0, Qt::AlignLeft},
    {u"准考证号", 36.0, Qt::AlignLeft},
    {u"身份证号码", 42.0, Qt::AlignLeft},
    {u"签名", 40.0, Qt::AlignLeft},
};
constexpr size_t kValueColumns = 4;  // the last one stays empty

QFont sheetFont(bool bold, int pixelSize)
{
    return fontfaces::ticketFont(bold ? gbk<u"粗体">() : gbk<u"宋体">(), pixelSize);
}

// Breaks the layout's text into lines of at most `width`; their height.
double layOut(QTextLayout& layout, double width, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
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

QString maskedIdNumber(const QString& idNumber)
{
    qsizetype from = 0;
    qsizetype count = 0;
    if (idNumber.size() == 18) {
        from = 6;
        count = 8;
    } else if (idNumber.size() == 15) {
        from = 6;
        count = 6;
    } else {
        count = std::max<qsizetype>(0, idNumber.size() - 4);
    }
    QString masked = idNumber;
    masked.replace(from, count, QString(count, u'*'));
    return masked;
}

struct SheetWriter::Fitted {
    QFont font;
    double height = 0;
};

struct SheetWriter::RowLayout {
    Fitted cells[kValueColumns];
    double height = 0;
};

SheetWriter::SheetWriter(QPagedPaintDevice& device) : device_(device) {}

double SheetWriter::mm(double millimetres) const { return millimetres * dotsPerMm_; }

int SheetWriter::pointsToPixels(double points) const
{
    return qRound(points * 25.4 / 72.0 * dotsPerMm_);
}

bool SheetWriter::begin()
{
    device_.setPageSize(QPageSize(QPageSize::A4));
    device_.setPageOrientation(QPageLayout::Portrait);
    device_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!painter_.begin(&device_))
        return false;
    dotsPerMm_ = device_.logicalDpiX() / 25.4;
    painter_.setPen(QPen(Qt::black, mm(kRuleMm)));
    return true;
}

bool SheetWriter::end() { return painter_.end(); }

SheetWriter::Fitted SheetWriter::fit(const QString& text, bool bold, double points, double width) const
{
    const int base = pointsToPixels(points);
    const auto linesAt = [&](int pixels, Fitted* fitted) {
        fitted->font = sheetFont(bold, pixels);
        QTextLayout layout(text, fitted->font, &device_);
        fitted->height = layOut(layout, width);
        return layout.lineCount();
    };
    Fitted fitted;
    for (double share = 1.0; share >= kSmallestOneLineShare - 1e-9; share -= kShrinkStep)
        if (linesAt(qRound(base * share), &fitted) <= 1)
            return fitted;
    // The smallest type takes the fewest lines; fewer lines come first, and
    // for as many lines the largest type that needs no more.
    const int fewest = linesAt(qRound(base * kSmallestShare), &fitted);
    for (int lines = 2; lines <= fewest; ++lines)
        for (double share = 1.0; share > kSmallestShare + 1e-9; share -= kShrinkStep)
            if (linesAt(qRound(base * share), &fitted) <= lines)
                return fitted;
    linesAt(qRound(base * kSmallestShare), &fitted);
    return fitted;
}

double SheetWriter::drawFitted(const QString& text, const Fitted& fitted, const QRectF& cell,
                               Qt::Alignment alignment)
{
    QTextLayout layout(text, fitted.font, &device_);
    const double height = layOut(layout, cell.width(), alignment);
    layout.draw(&painter_, QPointF(cell.left(), cell.top() + (cell.height() - height) / 2));
    return height;
}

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
    for (const Column& column : kColumns) {
        const double columnWidth = mm(column.widthMm);
        const QRectF cell(x, y, columnWidth, rowHeight);
        const QString heading = QString::fromUtf16(column.heading);
        drawFitted(heading, fit(heading, true, kCellPoints, columnWidth - 2 * mm(kCellPaddingMm)),
                   cell.adjusted(mm(kCellPaddingMm), 0, -mm(kCellPaddingMm), 0), Qt::AlignHCenter);
        painter_.drawRect(cell);
        x += columnWidth;
    }
    *tableTop = y + rowHeight;

    const QString footer = QStringLiteral(u"考场 %1　第 %2 页 / 共 %3 页").arg(room.number).arg(page).arg(pageCount);
    QTextLayout layout(footer, sheetFont(false, pointsToPixels(kFooterPoints)), &device_);
    const double footerHeight = layOut(layout, width, Qt::AlignHCenter);
    layout.draw(&painter_, QPointF(left, device_.height() - mm(kMarginMm) - footerHeight));
}

void SheetWriter::drawRow(const Row& row, const RowLayout& layout, double top)
{
    const QString values[kValueColumns] = {row.seat, row.name, row.admissionNumber,
                                           maskedIdNumber(row.idNumber)};
    double x = mm(kMarginMm);
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        const double columnWidth = mm(kColumns[i].widthMm);
        const QRectF cell(x, top, columnWidth, layout.height);
        if (i < kValueColumns)
            drawFitted(values[i], layout.cells[i],
                       cell.adjusted(mm(kCellPaddingMm), 0, -mm(kCellPaddingMm), 0), kColumns[i].alignment);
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
    for (const Row& row : room.rows) {
        const QString values[kValueColumns] = {row.seat, row.name, row.admissionNumber,
                                               maskedIdNumber(row.idNumber)};
        RowLayout layout;
        layout.height = mm(kMinimumRowMm);
        for (size_t i = 0; i < kValueColumns; ++i) {
            const double width = mm(kColumns[i].widthMm - 2 * kCellPaddingMm);
            layout.cells[i] = fit(values[i], false, kCellPoints, width);
            layout.height = std::max(layout.height, layout.cells[i].height + 2 * mm(kCellPaddingMm));
        }
        layouts.push_back(layout);
    }

    // Rows to pages first, so that every page can say how many there are.
    const double bodyTop = headerHeight(room) + mm(kHeaderRowMm);
    const double bodyBottom = device_.height() - mm(kMarginMm) - mm(2 * kGapMm + kFooterPoints * 25.4 / 72.0);
    std::vector<size_t> pageStarts{0};
    double y = bodyTop;
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (y + layouts[i].height > bodyBottom && i > pageStarts.back()) {
            pageStarts.push_back(i);
            y = bodyTop;
        }
        y += layouts[i].height;
    }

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
