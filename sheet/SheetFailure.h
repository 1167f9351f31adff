#pragma once

// The one place that words where a problem is: every reader error names the
// file, and the row and column when they are known.

#include "sheet/SheetReader.h"

namespace sheet::detail {

SheetResult failure(SheetResult::Status status, const QString& path, const QString& what,
                    int row = 0, int column = -1);

// The same, filling the result that a reader has built so far (format,
// encoding, sheet names).
void fail(SheetResult& result, SheetResult::Status status, const QString& path,
          const QString& what, int row = 0, int column = -1);

}  // namespace sheet::detail
