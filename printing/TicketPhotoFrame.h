#pragma once

#include "photo/PrintedPhoto.h"

#include <QImage>
#include <QRectF>

class QPainter;

// The candidate's photo on a printed ticket: a framed box with the photo
// centred in it, or, for a candidate without one, the empty frame with
// "贴照片处" where a photo is pasted by hand.
namespace ticketphoto {

// The photo at its printed size with a margin all round.
inline constexpr double kFrameMarginMm = 2.0;
inline constexpr double kFrameWidthMm = photo::kPrintedWidthMm + 2 * kFrameMarginMm;
inline constexpr double kFrameHeightMm = photo::kPrintedHeightMm + 2 * kFrameMarginMm;

inline constexpr const char16_t* kPasteHere = u"贴照片处";

// Draws in the painter's units, `unitsPerMm` to the millimetre; `frame` is
// the frame's outer edge.
void drawPhotoFrame(QPainter& painter, const QRectF& frame, double unitsPerMm, const QImage* photo);

}  // namespace ticketphoto
