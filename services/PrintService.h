#pragma once

#include "platform/Text.h"

enum class PrintTarget { AskInDialog, DefaultPrinter };
enum class PageOrientation { Portrait, Landscape };
enum class PrintResolution { Screen, Printer, High };
enum class PaperSize { A4, B5, Letter, Legal, Executive };

// How a print job is started.
struct JobOptions {
    PrintTarget target = PrintTarget::AskInDialog;
    PageOrientation orientation = PageOrientation::Portrait;
    PrintResolution resolution = PrintResolution::High;
    PaperSize paper = PaperSize::A4;
    int copies = 1;
    Text documentName;
};

// A page printer that writes lines of text at page positions.
// Without a started job (for example after the user cancelled the print
// dialog) every call but startJob does nothing.
class PrintService {
public:
    virtual ~PrintService() = default;

    // False when no job was started: the user cancelled, or no printer took it.
    virtual bool startJob(const JobOptions& options) = 0;
    // The font of the texts written after it, until changed.
    virtual void setFontSize(int size) = 0;
    virtual void setFontName(TextView face) = 0;
    // One line of text with its top-left corner at (x, y).
    virtual void writeAt(int x, int y, TextView text) = 0;

    // What became of a job once it was ended.
    struct Outcome {
        bool failed = false;
        Text reason;  // the print system's own words, when it gave any
    };
    // The page goes to the printer.
    virtual Outcome endJob() = 0;
};
