/*
 * Wraps text to a width with QTextLayout and looks for a type size that keeps it on few lines.
 * Both fit and draw go through layOut, so a size is tried with the same line breaking that later
 * prints it. For the two to agree, draw needs a box as wide as the width given to fit and a
 * painter on the same device.
 */
#include "printing/FittedText.h"

#include "printing/FontFaces.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace fittedtext {
namespace {

constexpr double kShrinkStep = 0.05;

int scaled(int pixels, double share) { return std::max(1, qRound(pixels * share)); }

}  // namespace

double layOut(QTextLayout& layout, double width, Qt::Alignment alignment)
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

Fitted fit(const QString& text, TextView face, int pixels, double width, QPaintDevice* device, const Rule& rule)
{
    const auto linesAt = [&](int size, Fitted* fitted) {
        fitted->font = fontfaces::ticketFont(face, size);
        QTextLayout layout(text, fitted->font, device);
        fitted->height = layOut(layout, width);
        fitted->lines = layout.lineCount();
        fitted->width = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            fitted->width = std::max(fitted->width, layout.lineAt(i).naturalTextWidth());
        return fitted->lines;
    };
    Fitted fitted;
    // As few lines as the smallest type needs, and for each count of lines
    // the largest type that needs no more; one line never below its own floor.
    const int fewest = linesAt(scaled(pixels, rule.smallestShare), &fitted);
    // The limit is at least 2 for text that fits one line only below the one-line floor: if that
    // takes a share of 0.60, fewest is 1, yet two lines allow larger type.
    for (int lines = 1; lines <= std::max(fewest, 2); ++lines) {
        const double floor = lines == 1 ? rule.smallestOneLineShare : rule.smallestShare;
        // The slack keeps the floor itself among the sizes tried, despite rounding in the repeated
        // subtraction.
        for (double share = 1.0; share >= floor - 1e-9; share -= kShrinkStep)
            if (linesAt(scaled(pixels, share), &fitted) <= lines)
                return fitted;
    }
    // The steps can pass over a floor such as 0.58, so that size is measured last.
    linesAt(scaled(pixels, rule.smallestShare), &fitted);
    return fitted;
}

double draw(QPainter& painter, const QString& text, const Fitted& fitted, const QRectF& box,
            Qt::Alignment alignment)
{
    QTextLayout layout(text, fitted.font, painter.device());
    const double height = layOut(layout, box.width(), alignment);
    layout.draw(&painter, QPointF(box.left(), box.top() + (box.height() - height) / 2));
    return height;
}

}  // namespace fittedtext
