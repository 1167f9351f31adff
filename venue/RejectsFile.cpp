/*
 * Writes refused rows and photos as CSV lines into a private file that gets its name only on
 * publishing. begin comes before any row, since it makes the writer. The header must be set before
 * the first row, because the first row or finish writes the heading line, once.
 */
#include "venue/RejectsFile.h"

#include "sheet/SheetWriter.h"

#include <QFileInfo>

RejectsFile::RejectsFile(const QString& path, Columns columns) : columns_(columns), path_(path), file_(path) {}

// Defined here because the unique_ptr needs the whole CsvWriter, which the header only declares.
RejectsFile::~RejectsFile() = default;

bool RejectsFile::begin(QString* error)
{
    if (!file_.open(error))
        return false;
    writer_ = std::make_unique<sheet::CsvWriter>(file_.device(), QFileInfo(path_).absoluteFilePath());
    return true;
}

void RejectsFile::setHeader(const QStringList& cells) { header_ = cells; }

void RejectsFile::writeHeader()
{
    if (headerWritten_)
        return;
    QStringList line;
    if (columns_ != Columns::Files)
        line << QStringLiteral(u"行号");
    if (columns_ != Columns::SheetRows)
        line << QStringLiteral(u"文件");
    line << header_ << QStringLiteral(u"原因");
    writer_->writeRow(line);
    headerWritten_ = true;
}

void RejectsFile::add(int row, const QStringList& cells, const QString& reason)
{
    writeHeader();
    QStringList line{QString::number(row)};
    if (columns_ == Columns::SheetRowsAndFiles)
        line << QString();
    // Counted after the leading columns, so only the sheet's cells are padded: with a header of 5,
    // a row of 3 cells gets two blanks. A longer row is kept whole, its reason after its last
    // cell.
    const qsizetype before = line.size();
    line << cells;
    // The reason stands in its own column after the sheet's last one.
    while (line.size() < before + header_.size())
        line << QString();
    line << reason;
    writer_->writeRow(line);
}

void RejectsFile::addFile(const QString& file, const QString& reason)
{
    writeHeader();
    QStringList line;
    if (columns_ != Columns::Files)
        line << QString();
    line << file;
    for (qsizetype i = 0; i < header_.size(); ++i)
        line << QString();
    line << reason;
    writer_->writeRow(line);
}

bool RejectsFile::finish(QString* error)
{
    // publish calls this again, so a second call after success must write nothing.
    if (finished_)
        return true;
    // With no row refused, the file still gets its heading line.
    writeHeader();
    if (!writer_->finish() || !file_.device().flush(error)) {
        // The system's reason for the write that failed, if it was one.
        const QString failed = file_.writeFailure();
        *error = failed.isEmpty() ? writer_->error() : failed;
        return false;
    }
    finished_ = true;
    return true;
}

bool RejectsFile::publish(QString* error, bool replace)
{
    return finish(error) && file_.publish(error, replace ? HiddenFile::Replace::Always : HiddenFile::Replace::Never);
}
