#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

// The ticket's page reduced to what a bare QPainter needs to draw it: the
// lines in each font, as ready Unicode texts at their page positions.
struct BareLine {
    int x;  // page units of 0.1 mm, as the print steps give them
    int y;
    QString text;
};

struct BareFontRun {
    QStringList families;  // the ticket's face, resolved beforehand
    QFont::Weight weight;
    int size;
    std::vector<BareLine> lines;
};

// The ticket the tool prints for the last seeded candidate today, taken from
// the same ticket page, so both draw the same texts in the same fonts.
std::vector<BareFontRun> bareTicketOfLastCandidate();

int lineCount(const std::vector<BareFontRun>& ticket);

// One PDF page at the printer's high resolution (1200 dpi): a QPdfWriter, a
// QPainter, one font per run and one drawText per line, the fonts embedded
// (Qt's default). False if the page could not be made.
bool printBareTicket(const std::vector<BareFontRun>& ticket, const QString& pdfPath);
