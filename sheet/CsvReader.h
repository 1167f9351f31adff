#pragma once

#include "sheet/SheetReader.h"

class QFile;

namespace sheet::detail {

// Reads an open file (at its start) as CSV. A cell's first apostrophe is
// taken off when it guards a formula-like value (sheet/CsvFormulaGuard.h).
SheetResult readCsv(QFile& file, const QString& path, const SheetOptions& options,
                    const std::function<bool(const Row&)>& onRow);

// Comma, semicolon or tab: the one that splits the first lines (outside
// quotes) most alike; a comma when none does.
QChar detectSeparator(QStringView sample);

}  // namespace sheet::detail
