#include "ticket/TicketPrinter.h"

#include "ticket/TicketValues.h"

TicketPrinter::TicketPrinter(WindowServices& window, PrintService& printer, const Clock& clock)
    : window_(window), printer_(printer), clock_(clock)
{
}

void TicketPrinter::printTicket()
{
    // The remarks box is not part of the ticket.
    const TicketParticulars particulars{
        window_.text(Control::编辑框_姓名),
        window_.text(Control::编辑框_身份证号码),
        window_.text(Control::编辑框_准考证号),
        window_.text(Control::编辑框_考试时间),
    };
    for (const PrintStep& step : ticketSteps()) {
        switch (step.action) {
        case StepAction::StartJob:
            printer_.startJob(kTicketJob);
            break;
        case StepAction::Font:
            printer_.setFontSize(step.fontSize);
            printer_.setFontName(step.fontFace);
            break;
        case StepAction::Write:
            printer_.writeAt(step.x, step.y, step.text + particularValue(step.particular, particulars, clock_));
            break;
        case StepAction::EndJob:
            printer_.endJob();
            break;
        }
    }
}
