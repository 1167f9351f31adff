#pragma once

#include "ticket/TicketPage.h"

#include <QRectF>

#include <optional>
#include <span>

// Where the photo goes on the window's ticket, found from the ticket's own
// lines, in the print service's page units (0.1 mm from the top left of the
// printable area): the frame's right edge on the right margin, its top 6 mm
// below the print-date line, beside the particulars.
QRectF ticketPhotoFrame();

// Where the admission number's barcode goes on the window's ticket, in the
// same units: left of the print-date line, in the band between the rule above
// it and the particulars below it (the blank line between prints nothing),
// as tall as the barcode and its text, centred in the band.
QRectF ticketBarcodeBox();

// The first line of the page whose ink would reach into the frame, measured
// in the face and size it is printed in; nothing when none does. Blanks
// print nothing, so a line of spaces or a line's trailing spaces never do.
std::optional<size_t> lineIntoFrame(std::span<const PageStep> page, const QRectF& frame);
