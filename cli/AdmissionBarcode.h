#pragma once

#include "printing/Barcode.h"

#include <QString>

#include <optional>

// The barcode of a candidate's admission number on the pages the command
// line prints with --barcode, and the warning for a page that goes without
// one: the page is still printed, and the user learns whose and why.
namespace admissionbarcode {

// Where the barcode goes, as the warnings name it: 准考证, 桌贴.
struct Page {
    QString registerPath;
    QString printed;
};

// Code 128 of the admission number; nothing, with the warning said, when it
// has none or one a scanner cannot read back.
std::optional<barcode::Code128> encode(const Page& page, long long record, const QString& admissionNumber);

// Says that the print of the candidate in that record of the register goes
// without a barcode, and why.
void warn(const Page& page, long long record, const QString& admissionNumber, const QString& why);

}  // namespace admissionbarcode
