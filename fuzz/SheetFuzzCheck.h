#pragma once

// What every sheet fuzzer asks of the reader, whatever the bytes: rows in
// increasing order and within the limits, and no refusal without a reason.
// Kept in one place so the CSV and XLSX targets hold the reader to the same
// promises.

#include "sheet/SheetReader.h"

#include <QString>

namespace sheetfuzz {

// The sheet fuzzers' own report: one line, so a crash log reads the same
// from either target.
[[noreturn]] void failCheck(const char* what);

// A file of this process's own in the temp folder, named by the target and
// ending in `suffix` so the reader sees the kind of file it is fed.
QString inputPath(const char* target, const char* suffix);

// Reads the sheet at `path`, checking every row as it comes, and fails the
// run on a refusal that does not say why.
sheet::SheetResult readChecked(const QString& path, const sheet::SheetOptions& options);

}  // namespace sheetfuzz
