#include "ticket/TicketPrinter.h"

#include "platform/TextCodec.h"
#include "ticket/TicketPage.h"

TicketPrinter::TicketPrinter(WindowServices& window, PrintService& printer, const Clock& clock)
    : window_(window), printer_(printer), clock_(clock)
{
}

void TicketPrinter::printTicket()
{
    // The remarks box is not part of the ticket.
    const TicketParticulars particulars{
        window_.text(Control::NameBox),
        window_.text(Control::IdNumberBox),
        window_.text(Control::AdmissionNumberBox),
        window_.text(Control::ExamTimeBox),
    };
    // Without a job (the dialog cancelled) the service ignores the page.
    printer_.startJob(ticketJob());
    // The date of printing: read once the job has begun, not when the dialog opened.
    drawPage(printer_, ticketPage(particulars, clock_.today()));
    // A job the print system did not take is said, so nobody walks away
    // without a ticket.
    const PrintService::Outcome outcome = printer_.endJob();
    if (outcome.failed)
        window_.messageBox(gbk<u"打印失败：">() + outcome.reason);
}
