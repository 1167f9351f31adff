#pragma once

#include "app/MainWindow.h"
#include "lookup/CandidateLookup.h"
#include "lookup/SaveGuard.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "services/PrintService.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "ticket/TicketPrinter.h"

// The tool as a whole: the main window and the modules its events run.
class Application {
public:
    Application(PrintService& printer, const Clock& clock);

    // Opens (or first creates) the register, then shows the window.
    void start();

    MainWindow& window() { return window_; }
    RecordStore& store() { return store_; }

private:
    FileSystem fileSystem_;
    RecordStore store_;
    MainWindow window_;
    CandidateRegister register_;
    CandidateLookup lookup_;
    SaveGuard saveGuard_;
    TicketPrinter ticketPrinter_;
};
