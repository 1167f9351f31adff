#pragma once

#include "platform/TextCodec.h"
#include "printing/FontFaces.h"
#include "printing/PageTable.h"

#include <QFont>
#include <QtMath>

// The type and page of the lists an exam room keeps at its desk (the
// sign-in sheet, the list of the absent), so that they look one set.
namespace sheetstyle {

// Page geometry in millimetres.
inline constexpr double kMarginMm = 15.0;
inline constexpr double kGapMm = 3.0;
inline constexpr double kRuleMm = 0.25;

// Type sizes in points.
inline constexpr double kTitlePoints = 22.0;
inline constexpr double kInfoPoints = 12.0;
inline constexpr double kFooterPoints = 9.5;
// What the footer's line takes below the table, with a gap above and below it.
inline constexpr double kFooterRoomMm = 2 * kGapMm + kFooterPoints * 25.4 / 72.0;

// Rows tall enough to sign in; a value on several lines makes its row taller.
inline constexpr pagetable::Style kTableStyle{11.0, 10.0, 12.0, 1.5};

// The ticket's own faces: bold for titles and the room, regular for the rest.
inline QFont font(bool bold, int pixelSize)
{
    return fontfaces::ticketFont(bold ? gbk<u"粗体">() : gbk<u"宋体">(), pixelSize);
}

inline int pointsToPixels(double points, double dotsPerMm) { return qRound(points * 25.4 / 72.0 * dotsPerMm); }

}  // namespace sheetstyle
