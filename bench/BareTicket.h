#pragma once

#include "platform/Text.h"

#include <QString>

#include <vector>

// The ticket's page reduced to what a bare QPainter needs to draw it: the
// lines in each font, as ready Unicode texts at their page positions.
struct BareLine {
    int x;  // page units of 0.1 mm, as the print steps give them
    int y;
    QString text;
};

struct BareFontRun {
    Text face;
    int size;
    std::vector<BareLine> lines;
};

// The ticket the tool prints for the last seeded candidate today, taken from
// the same ticket page, so both draw the same texts in the same fonts.
std::vector<BareFontRun> bareTicketOfLastCandidate();

int lineCount(const std::vector<BareFontRun>& ticket);

// One PDF page at the printer's high resolution: a QPrinter, a QPainter, one
// font per run and one drawText per line. False if the page could not be made.
bool printBareTicket(const std::vector<BareFontRun>& ticket, const QString& pdfPath);
