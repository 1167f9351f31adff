/*
 * Writes a list as CSV or XLSX, by the path's ending, into a private file that publish() puts in
 * place as the last step. The producer pushes rows through a sink, which reports whether each row
 * was written.
 */
#include "cli/SheetFile.h"

#include "platform/PrivateFile.h"
#include "sheet/SheetWriter.h"

#include <QFileInfo>

SheetKind sheetKindOf(const QString& path)
{
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return SheetKind::Csv;
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return SheetKind::Xlsx;
    return SheetKind::None;
}

bool writeSheetFile(const QString& path, const QString& sheetName, const std::function<bool(const RowSink&)>& produce,
                    QString* error)
{
    PrivateFile file(path);
    if (!file.open(error))
        return false;
    bool written = false;
    // SheetKind::None takes the CSV branch too: `list.txt` would be filled with CSV text.
    if (sheetKindOf(path) == SheetKind::Xlsx) {
        // The rows wait beside the workbook under a hidden name of their own.
        HiddenFile rows(path + QStringLiteral(".rows"));
        if (!rows.reserve(error))
            return false;
        sheet::XlsxWriter writer(sheetName, {rows.path(), QFileInfo(path).absoluteFilePath()});
        written = produce([&](const QStringList& row, qsizetype numbersFrom) { return writer.writeRow(row, numbersFrom); }) &&
                  writer.finish(file.device());
        *error = writer.error();
    } else {
        sheet::CsvWriter writer(file.device());
        written = produce([&](const QStringList& row, qsizetype) { return writer.writeRow(row); }) && writer.finish();
        *error = writer.error();
    }
    // The system's reason for a write that failed, not the writer's account of it.
    if (!written && !file.writeFailure().isEmpty())
        *error = file.writeFailure();
    // Returning before publish() keeps a partly written list from appearing under `path`. The
    // general message covers a producer that stopped while neither the writer nor the file has a
    // reason to give.
    if (!written) {
        if (error->isEmpty())
            *error = QStringLiteral(u"写 %1 时出错").arg(path);
        return false;
    }
    return file.publish(error);
}
