#pragma once

#include "printing/Barcode.h"

#include <QString>

#include <optional>

// The barcode of a candidate's admission number on the pages the command
// line prints with --barcode, and the warning for a page that goes without
// one: the page is still printed, and the user learns whose and why.
namespace admissionbarcode {

// Code 128 of the admission number; nothing, with the warning said, when it
// has none or one Code 128 cannot carry.
std::optional<barcode::Code128> encode(const QString& registerPath, long long record,
                                       const QString& admissionNumber);

// Says that the page of the candidate in that record of the register goes
// without a barcode, and why.
void warn(const QString& registerPath, long long record, const QString& admissionNumber, const QString& why);

}  // namespace admissionbarcode
