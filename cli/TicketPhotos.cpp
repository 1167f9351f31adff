/*
 * Works out where the photo frame and the barcode go on a ticket by walking the ticket's own print
 * steps, so both follow the layout if its lines move. A font step holds for the lines after it, so
 * each walk carries the current face and size along. The third walk runs over a finished page and
 * finds text that would run into the frame.
 */
#include "cli/TicketPhotos.h"

#include "platform/TextCodec.h"
#include "printing/Barcode.h"
#include "printing/FontFaces.h"
#include "printing/PdfPrintService.h"
#include "printing/TicketPhotoFrame.h"
#include "ticket/TicketLayout.h"

#include <QFontMetricsF>
#include <QPageSize>

#include <algorithm>

namespace {

constexpr double kUnitsPerMm = 10.0;
constexpr double kBelowDateLineMm = 6.0;
// The barcode's least distance from the lines around it.
constexpr double kBarcodeClearanceMm = 2.0;
// Fonts are measured this many times larger than a page unit, for precision.
constexpr int kMeasureScale = 10;

// A font of the ticket's size `size` (an em of 2 × size units), measured at
// kMeasureScale pixels to the unit.
QFontMetricsF metricsOf(TextView face, int size)
{
    // For size 12 the font is asked for at 2 × 12 × 10 = 240 pixels; callers divide the measures
    // by 10 and get back to an em of 24 units.
    return QFontMetricsF(fontfaces::ticketFont(face, 2 * size * kMeasureScale));
}

bool isBlank(const char16_t* text)
{
    for (; *text; ++text)
        if (*text != u' ')
            return false;
    return true;
}

}  // namespace

QRectF ticketPhotoFrame()
{
    // The ticket's paper, A4, inside the print service's margins.
    const double paperWidth = QPageSize(QPageSize::A4).size(QPageSize::Millimeter).width();
    // Both side margins come off A4's 210 mm: a margin of 10 mm would leave 190 mm, or 1900 units.
    const double printableWidth = (paperWidth - 2 * PdfPrintService::kMarginMm) * kUnitsPerMm;
    int size = 0;
    Text face;
    double top = 0;
    for (const PrintStep& step : ticketSteps()) {
        if (step.action == StepAction::Font) {
            size = step.fontSize;
            face = textcodec::toText(step.fontFace);
        } else if (step.action == StepAction::Write && step.particular == Particular::Date) {
            // The line's bottom plus 60 units: a date line at y 300 and 40 high puts the frame's
            // top at 400. The first date line ends the search.
            top = step.y + metricsOf(face, size).height() / kMeasureScale + kBelowDateLineMm * kUnitsPerMm;
            break;
        }
    }
    const double width = ticketphoto::kFrameWidthMm * kUnitsPerMm;
    return QRectF(printableWidth - width, top, width, ticketphoto::kFrameHeightMm * kUnitsPerMm);
}

// The date line splits the walk in two. Lines before it push the band's top down, and the first
// line with ink after it sets the band's bottom.
QRectF ticketBarcodeBox()
{
    int size = 0;
    Text face;
    double bandTop = 0;
    double bandBottom = 0;
    std::optional<double> dateLeft;
    for (const PrintStep& step : ticketSteps()) {
        if (step.action == StepAction::Font) {
            size = step.fontSize;
            face = textcodec::toText(step.fontFace);
        } else if (step.action == StepAction::Write) {
            if (step.particular == Particular::Date) {
                dateLeft = step.x;
            } else if (!dateLeft) {
                // Overwritten by each line before the date, so the last of them, the one nearest
                // above, decides.
                bandTop = step.y + metricsOf(face, size).height() / kMeasureScale;
            } else if (!isBlank(step.text)) {
                bandBottom = step.y;
                break;
            }
        }
    }
    const double clearance = kBarcodeClearanceMm * kUnitsPerMm;
    const double height = barcode::kHeightMm * kUnitsPerMm;
    // Centred, but never closer than 20 units to the line above. With a height of 120, a band from
    // 200 to 400 gives max(220, 240) = 240; a band from 200 to 330 gives max(220, 205) = 220.
    const double top = std::max(bandTop + clearance, (bandTop + bandBottom - height) / 2);
    return QRectF(0, top, dateLeft.value_or(0) - clearance, height);
}

std::optional<size_t> lineIntoFrame(std::span<const PageStep> page, const QRectF& frame)
{
    int size = 0;
    Text face;
    for (size_t i = 0; i < page.size(); ++i) {
        const PageStep& step = page[i];
        if (step.kind == PageStep::Kind::Font) {
            size = step.fontSize;
            face = step.fontFace;
            continue;
        }
        const QFontMetricsF metrics = metricsOf(face, size);
        const double height = metrics.height() / kMeasureScale;
        // A line wholly above or below the frame is passed over before its text is measured.
        // Touching is allowed: a line that ends exactly at the frame's top does not count.
        if (step.y + height <= frame.top() || step.y >= frame.bottom())
            continue;
        const QString line = textcodec::fromText(step.text);
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        if (end == 0)
            continue;
        // Measured only up to the last visible character, so padding at the end cannot make a
        // short line look too long.
        const double width = metrics.horizontalAdvance(line.left(end)) / kMeasureScale;
        if (QRectF(step.x, step.y, width, height).intersects(frame))
            return i;
    }
    return std::nullopt;
}
