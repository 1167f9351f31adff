#pragma once

#include "platform/Clock.h"
#include "services/PrintService.h"
#include "services/WindowServices.h"

// Prints one admission ticket for whatever the result boxes hold when asked.
class TicketPrinter {
public:
    TicketPrinter(WindowServices& window, PrintService& printer, const Clock& clock);

    void printTicket();

private:
    WindowServices& window_;
    PrintService& printer_;
    const Clock& clock_;
};
