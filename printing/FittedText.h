#pragma once

#include "platform/Text.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;
class QTextLayout;

// Text printed whole in a box of a given width: a value too wide first gets
// smaller type on one line, then more lines, never cut. Shared by the pages
// that print candidates' values in cells and cards.
namespace fittedtext {

struct Rule {
    // The smallest share of the wanted size a value keeps on one line, and
    // the smallest it may get on several.
    double smallestOneLineShare = 0.75;
    double smallestShare = 0.55;
};

struct Fitted {
    QFont font;
    double width = 0;   // of the widest line, in device pixels
    double height = 0;  // of all lines
    int lines = 0;
};

// Breaks the layout's text into lines of at most `width`; their height.
double layOut(QTextLayout& layout, double width, Qt::Alignment alignment = Qt::AlignLeft);

// The font of `face` (a ticket face: 宋体, 仿宋, 粗体) at the largest size of
// at most `pixels` that the rule allows for the text within `width`, on the
// fewest lines it can take.
Fitted fit(const QString& text, TextView face, int pixels, double width, QPaintDevice* device,
           const Rule& rule = {});

// Draws fitted text in the box, aligned horizontally as asked and centred
// vertically; its height.
double draw(QPainter& painter, const QString& text, const Fitted& fitted, const QRectF& box,
            Qt::Alignment alignment);

}  // namespace fittedtext
