/*
 * Turns the ticket into runs of lines grouped by font, then draws them on one PDF page. Text
 * conversion and the choice of faces happen while the runs are built, so the drawing step only
 * scales, sets fonts and places text.
 */
#include "BareTicket.h"

#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "printing/FontFaces.h"
#include "register/SeedCandidates.h"
#include "ticket/TicketPage.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

std::vector<BareFontRun> bareTicketOfLastCandidate()
{
    const std::vector<Text> record = seedRecord(seedCandidates().back());
    const TicketParticulars particulars{record[0], record[1], record[2], record[3]};
    std::vector<BareFontRun> ticket;
    // A font step opens a new run and later text joins the latest run; text before the first font
    // step is left out.
    for (const PageStep& step : ticketPage(particulars, SystemClock().today())) {
        if (step.kind == PageStep::Kind::Font) {
            // Only the families and weight are kept from this font, so the size 1 never reaches
            // the page.
            const QFont face = fontfaces::ticketFont(step.fontFace, 1);
            ticket.push_back({face.families(), face.weight(), step.fontSize, {}});
        }
        else if (!ticket.empty())
            ticket.back().lines.push_back({step.x, step.y, textcodec::fromText(step.text)});
    }
    return ticket;
}

int lineCount(const std::vector<BareFontRun>& ticket)
{
    int count = 0;
    for (const BareFontRun& run : ticket)
        count += static_cast<int>(run.lines.size());
    return count;
}

bool printBareTicket(const std::vector<BareFontRun>& ticket, const QString& pdfPath)
{
    QPdfWriter writer(pdfPath);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // Page units are 0.1 mm and a font of size N has an em of 2N units, as on the ticket.
    const double scale = writer.resolution() / 254.0;
    for (const BareFontRun& run : ticket) {
        QFont font;
        font.setFamilies(run.families);
        font.setWeight(run.weight);
        // At 1200 dpi the scale is about 4.72, so size 12 has an em of 24 units, or 113 pixels.
        font.setPixelSize(qRound(2.0 * run.size * scale));
        font.setStyleStrategy(QFont::PreferOutline);
        font.setHintingPreference(QFont::PreferNoHinting);
        painter.setFont(font);
        // A line's y is its top, but drawText places the baseline, so the ascent is added.
        const double ascent = QFontMetricsF(font, &writer).ascent();
        for (const BareLine& line : run.lines)
            painter.drawText(QPointF(line.x * scale, line.y * scale + ascent), line.text);
    }
    return painter.end();
}
