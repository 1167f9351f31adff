#pragma once

#include <QString>

#include <array>

// The authority's candidate lists the import and batch benchmarks read: one
// generated candidate per row, the same rows in every file, so that a sheet
// of N rows is the first N rows of the million. Each file is written once
// under a temporary name, renamed when whole, and reused while it is there.
namespace benchsheets {

inline constexpr long long kMillion = 1'000'000;
inline constexpr long long kXlsxRows = 100'000;

// One candidate, as the sheet shows it: name, ID number (valid check
// character, unique), admission number UNIT-RR-SS (unique), exam time,
// remarks (mostly empty). Names are Chinese, some with a middle dot, some
// with characters outside GBK that GB18030 still encodes.
using Row = std::array<QString, 5>;
Row row(long long number);  // 1-based

// The header the rows go under.
Row header();

// A UTF-8 CSV (with a byte order mark, as spreadsheets save one) of the
// header and rows 1..rows.
bool ensureCsv(const QString& path, long long rows);

// An XLSX workbook of one sheet, the header and rows 1..rows, every cell a
// shared string, as a spreadsheet program saves a sheet typed as text.
bool ensureXlsx(const QString& path, long long rows);

}  // namespace benchsheets
