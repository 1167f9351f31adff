#pragma once

// Reads a spreadsheet (CSV or XLSX) row by row, streaming: one row is in memory
// at a time, plus, for XLSX, the workbook's shared strings and styles.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace sheet {

struct Cell {
    enum class Kind {
        Empty,       // no value, or an empty text
        Text,        // every CSV value; XLSX shared, inline and formula strings
        Number,      // an XLSX number whose format is General, text (@) or digits
        Date,        // an XLSX number (or ISO date) with a date or time format
        Bool,        // shown as TRUE or FALSE
        Error,       // a formula error such as #N/A, in text and shown
        // An XLSX number whose format this reader cannot show as the sheet
        // does (currency, fractions, [DBNum1], system date formats...), or a
        // date outside 1900..9999. `shown` is then the General rendering and
        // `format` says which format it was.
        Unshowable,
        // An XLSX formula whose result was never stored: the file was
        // written by a program and never opened and saved in a spreadsheet,
        // which would have calculated it. Its text and shown are empty.
        Uncalculated,
    };

    Kind kind = Kind::Empty;
    // The value as stored: the string of a text cell, the stored number of
    // an XLSX numeric cell ("46180.375"), the error code of an error cell.
    QString text;
    double number = 0;  // Number, Date, Unshowable; 1 or 0 for Bool
    // How the sheet shows a Number, Date, Bool, Error or Unshowable cell,
    // for example "2026-06-07 09:00" for a date with format yyyy-mm-dd hh:mm,
    // or "3.10115198104116E+17" for an 18-digit number in General format.
    QString shown;
    // The number format code of an XLSX numeric cell ("General", "yyyy-mm-dd",
    // "numFmtId 5" for a built-in one without a code); empty otherwise.
    QString format;

    // The text the user sees in the cell.
    const QString& display() const
    {
        return kind == Kind::Empty || kind == Kind::Text ? text : shown;
    }
};

struct Row {
    // The row number as the spreadsheet shows it, from 1. A quoted line break
    // in a CSV does not start a new row. XLSX rows that hold nothing are
    // absent from the file, so numbers may jump.
    int number = 0;
    // XLSX: the row is hidden in the sheet (by hand, by a filter or in a
    // collapsed outline). A CSV hides nothing.
    bool hidden = false;
    // Column index = position, from 0 (column A). Cells skipped in the file
    // are present as Empty; the row ends at its last stored cell, so rows
    // differ in length and an empty row has no cells.
    std::vector<Cell> cells;
    // How far the reading has got when the row ends, for showing progress:
    // bytes of a CSV file, or of an XLSX sheet's uncompressed XML, consumed
    // so far (never more than the total), and that total; 0 when it is not
    // known beforehand (a pipe). Approximate within a piece of reading, and
    // rising from row to row.
    qint64 bytesRead = 0;
    qint64 bytesTotal = 0;
};

enum class Encoding { Auto, Utf8, Gb18030 };

struct SheetLimits {
    // Decompressed size of the XLSX worksheet part, streamed.
    qint64 sheetPartBytes = qint64(1) << 30;
    // Decompressed size of the shared strings, held in memory (at most
    // two bytes of memory for each byte of XML).
    qint64 sharedStringsBytes = qint64(256) << 20;
    // Workbook, relationships and styles.
    qint64 smallPartBytes = qint64(64) << 20;
    // Excel holds 32,767 characters in a cell; more is a broken sheet (in a
    // CSV, often a quote that is never closed).
    int cellCharacters = 65536;
    // All cells of a row together: a candidate's row is a few hundred.
    qsizetype rowCharacters = qsizetype(1) << 22;
    // Excel's last column is XFD.
    int columns = 16384;
    // Every part's XML: the longest text, tag or comment in bytes, and the
    // deepest nesting (the XML reader holds each whole; see XmlRunScanner).
    // A cell holds at most 32,767 characters of up to 10 bytes each in XML
    // ("&#x2A6D6;"); a workbook's parts nest a dozen deep.
    qint64 xmlRunBytes = qint64(1) << 20;
    int xmlNesting = 256;
};

struct SheetOptions {
    // CSV only: Auto takes UTF-8 when the whole file is valid UTF-8 (with or
    // without a BOM), UTF-16 when it starts with a UTF-16 BOM, else GB18030.
    Encoding encoding = Encoding::Auto;
    // XLSX only: the sheet's name (case-insensitive, as in Excel), hidden
    // or not. Empty for the sheet a person sees on opening the workbook:
    // the active one when it is visible, else the first visible worksheet.
    // A hidden sheet is read only by its name.
    QString sheetName;
    SheetLimits limits;
};

enum class SheetFormat { Unknown, Csv, Xlsx };

struct SheetResult {
    enum class Status {
        Ok,
        Unreadable,   // cannot open or read the file
        NotASheet,    // some other kind of file (PDF, picture, .xls, .docx...)
        NoSuchSheet,  // --sheet names no sheet of the workbook
        Broken,       // damaged zip or XML, an unclosed quote, a part too large
        Encoding,     // bytes that are not text in the encoding used
    };

    Status status = Status::Ok;
    // In Chinese, after the file and, when known, the row and column, as a
    // compiler says where: "名单.csv:12:C: 单元格太长…", "名单.csv: 文件不存在".
    QString message;
    QString reason;  // the same words without the place, for a front end that names the file itself
    int row = 0;      // 0 when the error is not in a row
    int column = -1;  // 0-based; -1 when not known
    SheetFormat format = SheetFormat::Unknown;
    // What was used to read a CSV: "UTF-8", "GB18030", "UTF-16LE"...
    QString encoding;
    QChar separator;  // CSV only
    QString sheetName;  // XLSX only: the sheet that was read
    bool sheetHidden = false;  // XLSX only: it is hidden (read by its name)
    QStringList sheetNames;  // XLSX only: all sheets, in workbook order
    bool stopped = false;  // onRow returned false

    bool ok() const { return status == Status::Ok; }
};

// Calls onRow for each row in order; a false return stops the reading (the
// result is then ok, with stopped set). The Row passed is reused for the
// next row: copy what is to be kept. The format is taken from the content (a
// zip file is read as XLSX, anything else as CSV), not from the name.
SheetResult readSheet(const QString& path, const SheetOptions& options,
                      const std::function<bool(const Row&)>& onRow);

// What readSheet would read `path` as, by its first bytes; Unknown when it
// cannot be read.
SheetFormat formatOf(const QString& path);

// "A", "B", ..., "Z", "AA", ... for a 0-based column index.
QString columnName(int column);

}  // namespace sheet
