/*
 * Picks the reader for a spreadsheet by its first four bytes. readSheet() turns away missing
 * paths, folders and files that do not open, then hands the rows to the XLSX or CSV reader.
 * formatOf() makes the same choice without reading rows.
 */
#include "sheet/SheetReader.h"

#include "sheet/CsvReader.h"
#include "sheet/SheetFailure.h"
#include "sheet/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace sheet {
namespace {

// The name may say .csv for a workbook or the other way round; the bytes
// decide.
bool isZip(QFile& file)
{
    char magic[4] = {};
    // Peeking leaves the position at the start, where readCsv() needs it. A file shorter than four
    // bytes, even an empty one, counts as CSV.
    const qint64 got = file.peek(magic, sizeof magic);
    return got == qint64(sizeof magic) && QByteArrayView(magic, sizeof magic) == "PK\x03\x04";
}

}  // namespace

SheetResult readSheet(const QString& path, const SheetOptions& options,
                      const std::function<bool(const Row&)>& onRow)
{
    using Status = SheetResult::Status;
    const QFileInfo info(path);
    if (!info.exists())
        return detail::failure(Status::Unreadable, path, QStringLiteral(u"文件不存在"));
    if (info.isDir())
        return detail::failure(Status::NotASheet, path, QStringLiteral(u"这是文件夹，不是表格文件"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return detail::failure(Status::Unreadable, path,
                               QStringLiteral(u"无法打开（%1）").arg(file.errorString()));
    }
    if (isZip(file)) {
        // The XLSX reader is given the path, not this open file.
        file.close();
        return detail::readXlsx(path, options, onRow);
    }
    return detail::readCsv(file, path, options, onRow);
}

SheetFormat formatOf(const QString& path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return SheetFormat::Unknown;
    return isZip(file) ? SheetFormat::Xlsx : SheetFormat::Csv;
}

}  // namespace sheet
