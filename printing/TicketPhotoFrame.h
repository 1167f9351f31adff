#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// The candidate's photo on a printed ticket: a framed box with the photo
// centred in it, or, for a candidate without one, the empty frame with
// "贴照片处" where a photo is pasted by hand.
namespace ticketphoto {

inline constexpr double kFrameWidthMm = 28.0;
inline constexpr double kFrameHeightMm = 36.0;
inline constexpr double kPhotoWidthMm = 24.0;
inline constexpr double kPhotoHeightMm = 32.0;

inline constexpr const char16_t* kPasteHere = u"贴照片处";

// Draws in the painter's units, `unitsPerMm` to the millimetre; `frame` is
// the frame's outer edge.
void drawPhotoFrame(QPainter& painter, const QRectF& frame, double unitsPerMm, const QImage* photo);

}  // namespace ticketphoto
