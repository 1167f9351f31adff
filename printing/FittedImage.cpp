/*
 * Scales a picture's size to the largest that fits a box, centres the result there and draws the
 * picture into it.
 */
#include "printing/FittedImage.h"

#include <QImage>
#include <QPainter>

namespace fittedimage {

QRectF placed(const QSizeF& size, const QRectF& box)
{
    // For a size with a zero side scaled() would return the whole box, not an empty rectangle.
    if (size.isEmpty())
        return {};
    return centred(size.scaled(box.size(), Qt::KeepAspectRatio), box);
}

QRectF centred(const QSizeF& size, const QRectF& outer)
{
    QRectF box(QPointF(), size);
    box.moveCenter(outer.center());
    return box;
}

QRectF draw(QPainter& painter, const QImage& image, const QRectF& box)
{
    const QRectF target = placed(image.size(), box);
    if (!target.isEmpty())
        painter.drawImage(target, image);
    return target;
}

}  // namespace fittedimage
