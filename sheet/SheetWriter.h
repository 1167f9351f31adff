#pragma once

// Writing spreadsheets for Excel, row by row, to a device the caller opened
// (a file under a temporary name that it publishes, or standard output).

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

namespace sheet {

// UTF-8 with a BOM (without it Excel takes the bytes for the system's code
// page), comma separated, CRLF line ends; a value is quoted when it holds a
// quote, a separator of any kind (comma, semicolon, tab) or a line break. A
// value a spreadsheet would take for a formula is written after an
// apostrophe (sheet/CsvFormulaGuard.h), which the CSV reader takes off.
class CsvWriter {
public:
    // `shownName` is what a failure calls the output: the file the user
    // named (not the hidden one it is drafted in), or "标准输出".
    explicit CsvWriter(QIODevice& out, QString shownName = {});
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // False once writing failed; error() says why.
    bool writeRow(const QStringList& values);
    // Writes what is buffered; the caller then syncs and closes the device.
    bool finish();
    const QString& error() const { return error_; }

private:
    bool flush();

    QIODevice& out_;
    QString shownName_;
    QString pending_;
    bool bomWritten_ = false;
    QString error_;
};

// A workbook of one worksheet in which every cell is a text (an inline
// string with the text format @): Excel keeps 18-digit IDs whole and shows
// leading zeros. The rows go to a temporary file (mode 0600) in
// `temporaryFolder` until finish() builds the zip in memory and writes it.
class XlsxWriter {
public:
    explicit XlsxWriter(const QString& sheetName = QStringLiteral("Sheet1"),
                        const QString& temporaryFolder = QString());
    // The rows wait in a file of this very path instead, for a caller that
    // names its drafts itself (to remove those a killed run left); failures
    // to write it name `shown`, the file it is a draft of.
    struct Scratch {
        QString path;
        QString shown;
    };
    XlsxWriter(const QString& sheetName, const Scratch& scratch);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    bool writeRow(const QStringList& values);
    // The same, but the cells from column `numbersFrom` on (from 0) that
    // hold a whole number are numbers, for Excel to add up: counts, never
    // an ID or a room, which stay text.
    bool writeRow(const QStringList& values, qsizetype numbersFrom);
    // Writes the workbook to `out`, which must be open for writing; a
    // failure calls it `shownName` (see CsvWriter).
    bool finish(QIODevice& out, const QString& shownName = {});
    const QString& error() const { return error_; }

private:
    bool acceptsName();
    bool writeXml(const QString& xml);

    QString sheetName_;
    std::unique_ptr<QFile> sheetXml_;
    QString shown_;      // the file named when a write of the rows fails
    bool removeScratch_ = false;
    QString pending_;
    int rows_ = 0;
    QString error_;
};

}  // namespace sheet
