#pragma once

#include "platform/Text.h"

// How a print job is started. The numbers are the classic printing ones:
// resolution 2 is high resolution, page size 0 is A4.
struct JobOptions {
    bool showDialog;   // let the user pick the printer, or cancel
    bool landscape;
    int resolution;    // 0 screen, 1 printer, 2 high resolution
    int pageSize;      // 0 A4, 1 B5, 2 Letter, 3 Legal, 4 Executive
    int copies = 1;
    Text documentName = "准考证";
};

// A page printer that writes lines of text at page positions.
// Without a started job (for example after the user cancelled the print
// dialog) every call but startJob does nothing.
class PrintService {
public:
    virtual ~PrintService() = default;

    virtual bool startJob(const JobOptions& options) = 0;
    // The font of the texts written after it, until changed.
    virtual void setFontSize(int size) = 0;
    virtual void setFontName(TextView face) = 0;
    // One line of text with its top-left corner at (x, y).
    virtual void writeAt(int x, int y, TextView text) = 0;
    // The page goes to the printer.
    virtual void endJob() = 0;
};
