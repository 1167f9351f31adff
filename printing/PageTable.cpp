/*
 * Lays out and paints a bordered table over as many pages as its rows need. Row heights come
 * first: drawPages() measures each row, pageStarts() turns the heights into the index of each
 * page's first row, and only then are pages opened and painted. The fonts fitted while measuring
 * travel in RowLayout to drawRow(), so a row must be drawn with the values and columns it was
 * measured with. Sizes given in millimetres or points become device pixels through one factor
 * taken from the device's horizontal resolution.
 */
#include "printing/PageTable.h"

#include "platform/TextCodec.h"
#include "printing/FittedImage.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace pagetable {
namespace {

const QColor kHeadingShade(0xEE, 0xEE, 0xEE);

const Text& cellFace(bool heading) { return heading ? gbk<u"粗体">() : gbk<u"宋体">(); }

// A default QSizeF has negative sides and counts as empty, so a column holds text unless both
// sides are positive.
bool holdsImages(const Column& column) { return !column.imageMm.isEmpty(); }

QString valueOf(const QStringList& values, size_t column)
{
    return static_cast<qsizetype>(column) < values.size() ? values[static_cast<qsizetype>(column)] : QString();
}

// The first row of each page, for pages that leave `room` (device pixels)
// below the heading for rows: as many whole rows as fit; a row taller than
// that still gets a page of its own.
std::vector<size_t> pageStarts(std::span<const RowLayout> rows, double room)
{
    // Starts with row 0 even when there are no rows, so an empty table still gets one page with
    // its heading.
    std::vector<size_t> starts{0};
    double used = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The second condition stops a page from being closed before it holds a row. With room 100
        // and heights 60, 50, 120, 30 the starts are 0, 1, 2, 3: 60 + 50 is too much, the 120 row
        // overflows its own page, and the last row then moves on.
        if (used + rows[i].height > room && i > starts.back()) {
            starts.push_back(i);
            used = 0;
        }
        used += rows[i].height;
    }
    return starts;
}

}  // namespace

// The device and the columns are referred to, not copied, so both must outlive the table; the
// style is copied.
Table::Table(QPaintDevice& device, std::span<const Column> columns, const Style& style)
    : device_(device), columns_(columns), style_(style), dotsPerMm_(device.logicalDpiX() / 25.4)
{
}

// A point is 1/72 inch: at 1200 dots per inch, 11 points give 183.3, rounded to 183 pixels.
int Table::pixels(double points) const { return qRound(points * 25.4 / 72.0 * dotsPerMm_); }

double Table::width() const
{
    double total = 0;
    for (const Column& column : columns_)
        total += mm(column.widthMm);
    return total;
}

double Table::headingHeight() const { return mm(style_.headingRowMm); }

RowLayout Table::measure(const QStringList& values) const
{
    RowLayout layout;
    layout.height = mm(style_.minimumRowMm);
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (holdsImages(columns_[i])) {
            // An unused entry keeps cells in step with the columns, since drawRow() looks them up
            // by column index.
            layout.cells.emplace_back();
            layout.height = std::max(layout.height, mm(columns_[i].imageMm.height() + 2 * style_.paddingMm));
            continue;
        }
        const QString value = valueOf(values, i);
        const double inner = mm(columns_[i].widthMm - 2 * style_.paddingMm);
        layout.cells.push_back(fittedtext::fit(value, cellFace(false), pixels(style_.cellPoints), inner, &device_));
        if (!value.isEmpty())
            layout.height = std::max(layout.height, layout.cells.back().height + 2 * mm(style_.paddingMm));
    }
    return layout;
}

double Table::drawHeading(QPainter& painter, double left, double top) const
{
    const double height = headingHeight();
    painter.fillRect(QRectF(left, top, width(), height), kHeadingShade);
    double x = left;
    for (const Column& column : columns_) {
        const double columnWidth = mm(column.widthMm);
        const QRectF cell(x, top, columnWidth, height);
        const QRectF inner = cell.adjusted(mm(style_.paddingMm), 0, -mm(style_.paddingMm), 0);
        const QString heading = QString::fromUtf16(column.heading);
        fittedtext::draw(painter, heading,
                         fittedtext::fit(heading, cellFace(true), pixels(style_.cellPoints), inner.width(), &device_),
                         inner, Qt::AlignHCenter);
        // drawRect() also fills with the painter's current brush, so the painter must come without
        // one or the text just drawn is covered.
        painter.drawRect(cell);
        x += columnWidth;
    }
    return top + height;
}

double Table::drawRow(QPainter& painter, const QStringList& values, const RowLayout& layout, double left,
                      double top, std::span<const QImage> images) const
{
    double x = left;
    size_t image = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const double columnWidth = mm(columns_[i].widthMm);
        const QRectF cell(x, top, columnWidth, layout.height);
        if (holdsImages(columns_[i])) {
            if (image < images.size())
                fittedimage::draw(painter, images[image],
                                  fittedimage::centred(columns_[i].imageMm * dotsPerMm_, cell));
            // Counts image columns, not table columns, and moves on even when no image was
            // supplied, so later ones keep their place.
            ++image;
        } else if (const QString value = valueOf(values, i); !value.isEmpty()) {
            fittedtext::draw(painter, value, layout.cells[i],
                             cell.adjusted(mm(style_.paddingMm), 0, -mm(style_.paddingMm), 0),
                             columns_[i].alignment);
        }
        painter.drawRect(cell);
        x += columnWidth;
    }
    return top + layout.height;
}


bool Table::drawPages(QPagedPaintDevice& device, QPainter& painter, std::span<const QStringList> rows,
                      const Placement& placement, const Surround& surround, int* pages) const
{
    std::vector<RowLayout> layouts;
    layouts.reserve(rows.size());
    for (const QStringList& row : rows)
        layouts.push_back(measure(row));
    // The heading is repeated on each page, so its height comes off the room for rows every time.
    const std::vector<size_t> starts = pageStarts(layouts, placement.bottom - placement.top - headingHeight());
    const int pageCount = static_cast<int>(starts.size());
    for (int page = 0; page < pageCount; ++page) {
        // A device just begun already has its first page, so newPage() is skipped while the count
        // is 0. On failure the count still holds the pages started.
        if (*pages > 0 && !device.newPage())
            return false;
        ++*pages;
        // Called without a check, unlike imagesOf, so drawFrame must be set: an empty
        // std::function throws.
        surround.drawFrame(page + 1, pageCount);
        double y = drawHeading(painter, placement.left, placement.top);
        const size_t end = page + 1 < pageCount ? starts[static_cast<size_t>(page) + 1] : layouts.size();
        for (size_t i = starts[static_cast<size_t>(page)]; i < end; ++i)
            y = drawRow(painter, rows[i], layouts[i], placement.left, y,
                        surround.imagesOf ? surround.imagesOf(i) : std::span<const QImage>());
    }
    return true;
}

bool beginA4(QPagedPaintDevice& device, QPainter& painter, double* dotsPerMm)
{
    // The page layout must be set before begin() for it to apply to the first page.
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!painter.begin(&device))
        return false;
    *dotsPerMm = device.logicalDpiX() / 25.4;
    return true;
}

void drawFooter(QPainter& painter, const QString& text, const QFont& font, double left, double width,
                double bottom)
{
    QTextLayout layout(text, font, painter.device());
    const double height = fittedtext::layOut(layout, width, Qt::AlignHCenter);
    // The text is laid out first because its height sets the top: extra lines push it upwards.
    layout.draw(&painter, QPointF(left, bottom - height));
}

}  // namespace pagetable
