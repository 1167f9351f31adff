/*
 * Declares the XLSX reading function, which takes a per-row callback and returns a SheetResult.
 */
#pragma once

#include "sheet/SheetReader.h"

namespace sheet::detail {

SheetResult readXlsx(const QString& path, const SheetOptions& options,
                     const std::function<bool(const Row&)>& onRow);

}  // namespace sheet::detail
