#pragma once

#include "printing/FittedText.h"

#include <QSizeF>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

class QFont;
class QImage;
class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

// A table of candidates' values on printed pages: a heading row repeated on
// every page, rows as tall as their values need and never split across
// pages. Each value is printed whole (fittedtext); a column of photos holds
// each as large as its box, centred in the cell (fittedimage); a column left
// for the candidate to write in is one whose values are all empty.
namespace pagetable {

struct Column {
    const char16_t* heading;
    double widthMm;
    Qt::Alignment alignment;
    // Not empty for a column of images: each as large as fits a box of this
    // size centred in its cell, every row tall enough for the box.
    QSizeF imageMm = {};
};

struct Style {
    double cellPoints = 11.0;
    double headingRowMm = 10.0;
    double minimumRowMm = 12.0;
    double paddingMm = 1.5;
};

struct RowLayout {
    std::vector<fittedtext::Fitted> cells;
    double height = 0;  // device pixels
};

// Where a table stands on each of its pages, in device pixels: its left
// edge, its heading's top and the lowest a row may reach.
struct Placement {
    double left = 0;
    double top = 0;
    double bottom = 0;
};

// What a print puts on the pages of its table besides the table.
struct Surround {
    // Draws page `page` of `pageCount` (from 1) but for the table: its
    // header and its footer.
    std::function<void(int page, int pageCount)> drawFrame = {};
    // The images of row `row` for the image columns; none when not given.
    std::function<std::span<const QImage>(size_t row)> imagesOf = {};
};

class Table {
public:
    Table(QPaintDevice& device, std::span<const Column> columns, const Style& style);

    double width() const;
    double headingHeight() const;
    // One value a column, in order; a missing or empty one leaves its cell
    // blank. An image column's value is not printed.
    RowLayout measure(const QStringList& values) const;

    // Both return the bottom of what they drew. A row's `images` go to the
    // image columns, in order; a missing or null one leaves its cell blank.
    double drawHeading(QPainter& painter, double left, double top) const;
    double drawRow(QPainter& painter, const QStringList& values, const RowLayout& layout, double left,
                   double top, std::span<const QImage> images = {}) const;

    // The table with one row a `rows`, on as many pages as it takes, each
    // with its heading and its surround. Every row is measured and given its
    // page first, so that each page can say how many there are. The first
    // page is a new one of the device unless `*pages`, the device's pages so
    // far, is 0. False when no new page could be started.
    bool drawPages(QPagedPaintDevice& device, QPainter& painter, std::span<const QStringList> rows,
                   const Placement& placement, const Surround& surround, int* pages) const;

private:
    double mm(double millimetres) const { return millimetres * dotsPerMm_; }
    int pixels(double points) const;

    QPaintDevice& device_;
    std::span<const Column> columns_;
    Style style_;
    double dotsPerMm_;
};

// Every print made for rooms is on A4 portrait, drawn to the paper's edge
// within margins of its own so that it looks the same on any printer. Sets
// the device so and begins painting on it; false when it cannot be painted
// on. `dotsPerMm` gets the device's resolution.
bool beginA4(QPagedPaintDevice& device, QPainter& painter, double* dotsPerMm);

// A page's footer: the text centred in lines of at most `width` from
// `left`, the last ending at `bottom`.
void drawFooter(QPainter& painter, const QString& text, const QFont& font, double left, double width,
                double bottom);

}  // namespace pagetable
