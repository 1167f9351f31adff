/*
 * Builds the ticket as a list of font and text steps, then sends such a list to a print service.
 * The table's fixed texts are encoded once and shared by later pages, while the particulars and
 * date are added for each page. Drawing neither starts nor ends a job, so the caller must do both
 * around it.
 */
#include "ticket/TicketPage.h"

#include "platform/TextCodec.h"
#include "ticket/TicketLayout.h"

namespace {

// The table's texts and faces as bytes, made once for every page to come.
struct EncodedStep {
    const PrintStep* step;
    Text text;
    Text fontFace;
};

const std::vector<EncodedStep>& encodedSteps()
{
    // Filled on the first call and then reused. The start and end rows are dropped, because the
    // caller controls the job.
    static const std::vector<EncodedStep> steps = [] {
        std::vector<EncodedStep> encoded;
        for (const PrintStep& step : ticketSteps())
            if (step.action == StepAction::Font || step.action == StepAction::Write)
                encoded.push_back({&step, textcodec::toText(step.text), textcodec::toText(step.fontFace)});
        return encoded;
    }();
    return steps;
}

}  // namespace

std::vector<PageStep> ticketPage(const TicketParticulars& particulars, const CalendarDate& printDate)
{
    std::vector<PageStep> page;
    page.reserve(encodedSteps().size());
    for (const EncodedStep& encoded : encodedSteps()) {
        const PrintStep& step = *encoded.step;
        // Only font and write rows were encoded, so the else branch can only be a write.
        if (step.action == StepAction::Font)
            page.push_back({PageStep::Kind::Font, 0, 0, {}, step.fontSize, encoded.fontFace});
        else
            page.push_back({PageStep::Kind::Write, step.x, step.y,
                            encoded.text + particularValue(step.particular, particulars, printDate),
                            0, {}});
    }
    return page;
}

void drawPage(PrintService& printer, std::span<const PageStep> page)
{
    for (const PageStep& step : page) {
        switch (step.kind) {
        case PageStep::Kind::Font:
            printer.setFontSize(step.fontSize);
            printer.setFontName(step.fontFace);
            break;
        case PageStep::Kind::Write:
            printer.writeAt(step.x, step.y, step.text);
            break;
        }
    }
}

JobOptions ticketJob()
{
    // The number of copies keeps its JobOptions default; the tests expect one.
    JobOptions job;
    job.target = PrintTarget::AskInDialog;
    job.orientation = PageOrientation::Portrait;
    job.resolution = PrintResolution::High;
    job.paper = PaperSize::A4;
    job.documentName = gbk<u"准考证">();
    return job;
}
