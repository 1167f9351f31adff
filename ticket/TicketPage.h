#pragma once

#include "platform/Clock.h"
#include "services/PrintService.h"
#include "platform/Text.h"
#include "ticket/TicketValues.h"

#include <span>
#include <vector>

// One step of a printed page: a change of font, or a line of text at a
// position, in the print service's page units.
struct PageStep {
    enum class Kind { Font, Write };
    Kind kind;
    int x = 0;
    int y = 0;
    Text text;
    int fontSize = 0;
    Text fontFace;
};

// The admission ticket's page for these particulars, printed on that date:
// the one source of the page for the window and for batches alike.
std::vector<PageStep> ticketPage(const TicketParticulars& particulars, const CalendarDate& printDate);

// Draws the steps on the page of a started job.
void drawPage(PrintService& printer, std::span<const PageStep> page);

// The job a ticket is printed with: ask for the printer, portrait, high
// resolution, A4, one copy.
JobOptions ticketJob();
