#pragma once

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// A picture printed in a box of another shape, a photo of any shape in its
// 3:4 frame: as large as it fits, its own shape kept, centred, so that
// nothing of it is cut and nothing is stretched.
namespace fittedimage {

// Where an image of `size` goes in `box`; empty for an image without pixels.
QRectF placed(const QSizeF& size, const QRectF& box);

// A box of `size` centred in `outer`, the place of a photo within its cell.
QRectF centred(const QSizeF& size, const QRectF& outer);

// Draws the image where placed() puts it; that place.
QRectF draw(QPainter& painter, const QImage& image, const QRectF& box);

}  // namespace fittedimage
