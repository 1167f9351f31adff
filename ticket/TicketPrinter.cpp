#include "ticket/TicketPrinter.h"

#include "ticket/TicketValues.h"

TicketPrinter::TicketPrinter(WindowServices& window, PrintService& printer, const Clock& clock)
    : window_(window), printer_(printer), clock_(clock)
{
}

Text TicketPrinter::valueOf(Particular particular, const Particulars& particulars) const
{
    switch (particular) {
    case Particular::None:
        return {};
    case Particular::Date:
        return dateText(clock_.today());
    case Particular::Name:
        return particulars.name;
    case Particular::IdNumber:
        return particulars.idNumber;
    case Particular::AdmissionNumber:
        return particulars.admissionNumber;
    case Particular::ExamTime:
        return particulars.examTime;
    case Particular::Room:
        return roomOf(particulars.admissionNumber);
    case Particular::Seat:
        return seatOf(particulars.admissionNumber);
    }
    return {};
}

void TicketPrinter::printTicket()
{
    // The remarks box is not part of the ticket.
    const Particulars particulars{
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
            printer_.writeAt(step.x, step.y, step.text + valueOf(step.particular, particulars));
            break;
        case StepAction::EndJob:
            printer_.endJob();
            break;
        }
    }
}
