#include "BareTicket.h"

#include "platform/Clock.h"
#include "platform/FontFaces.h"
#include "platform/TextCodec.h"
#include "register/SeedCandidates.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketValues.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

std::vector<BareFontRun> bareTicketOfLastCandidate()
{
    const SeedCandidate& candidate = seedCandidates().back();
    const auto value = [&](Particular particular) -> Text {
        switch (particular) {
        case Particular::None:
            return {};
        case Particular::Date:
            return dateText(SystemClock().today());
        case Particular::Name:
            return candidate.name;
        case Particular::IdNumber:
            return candidate.idNumber;
        case Particular::AdmissionNumber:
            return candidate.admissionNumber;
        case Particular::ExamTime:
            return kSeedExamTime;
        case Particular::Room:
            return roomOf(candidate.admissionNumber);
        case Particular::Seat:
            return seatOf(candidate.admissionNumber);
        }
        return {};
    };
    std::vector<BareFontRun> ticket;
    for (const PrintStep& step : ticketSteps()) {
        if (step.action == StepAction::Font)
            ticket.push_back({step.fontFace, step.fontSize, {}});
        else if (step.action == StepAction::Write && !ticket.empty())
            ticket.back().lines.push_back(
                {step.x, step.y, textcodec::fromText(step.text + value(step.particular))});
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
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Page units are 0.1 mm and a font of size N has an em of 2N units, as on the ticket.
    const double scale = printer.resolution() / 254.0;
    for (const BareFontRun& run : ticket) {
        painter.setFont(fontfaces::ticketFont(run.face, qRound(2.0 * run.size * scale)));
        const double ascent = QFontMetricsF(painter.font(), &printer).ascent();
        for (const BareLine& line : run.lines)
            painter.drawText(QPointF(line.x * scale, line.y * scale + ascent), line.text);
    }
    return painter.end();
}
