/*
 * Draws a single photo box on a painter the caller has begun, converting its fixed millimetre
 * sizes with unitsPerMm.
 */
#include "printing/TicketPhotoFrame.h"

#include "platform/TextCodec.h"
#include "printing/FittedImage.h"
#include "printing/FontFaces.h"

#include <QPainter>

namespace ticketphoto {
namespace {

constexpr double kFrameRuleMm = 0.3;
constexpr double kPasteHereEmMm = 3.5;
constexpr QSizeF kPrintedMm(photo::kPrintedWidthMm, photo::kPrintedHeightMm);

}  // namespace

void drawPhotoFrame(QPainter& painter, const QRectF& frame, double unitsPerMm, const QImage* photo)
{
    painter.save();
    // The rule lies inside the frame's edge, so the frame is its size on paper.
    const double rule = kFrameRuleMm * unitsPerMm;
    // This pen also gives the text below its colour.
    painter.setPen(QPen(Qt::black, rule));
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, hence the half: at 10 units per millimetre the rule is 3 and
    // each side moves in 1.5.
    painter.drawRect(frame.adjusted(rule / 2, rule / 2, -rule / 2, -rule / 2));
    // A null pointer and an empty image both mean no photo.
    if (photo && !photo->isNull()) {
        fittedimage::draw(painter, *photo, fittedimage::centred(kPrintedMm * unitsPerMm, frame));
    } else {
        painter.setFont(fontfaces::ticketFont(gbk<u"宋体">(), qRound(kPasteHereEmMm * unitsPerMm)));
        painter.drawText(frame, Qt::AlignCenter, QString::fromUtf16(kPasteHere));
    }
    painter.restore();
}

}  // namespace ticketphoto
