#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A list the command line writes as a spreadsheet, by the name's ending:
// UTF-8 CSV (.csv) or XLSX (.xlsx), readable by its owner only and
// published whole or not at all.
enum class SheetKind { None, Csv, Xlsx };
SheetKind sheetKindOf(const QString& path);

// Writes the rows `produce` gives, one call of `row` each, to `path`; in
// an XLSX file the whole numbers from column `numbersFrom` on are numbers.
// False with `error` said when a row could not be written, `produce` said
// stop, or the file could not be published.
using RowSink = std::function<bool(const QStringList& values, qsizetype numbersFrom)>;
bool writeSheetFile(const QString& path, const QString& sheetName, const std::function<bool(const RowSink&)>& produce,
                    QString* error);
