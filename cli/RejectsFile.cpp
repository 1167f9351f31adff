/*
 * Writes refused rows to a CSV through a PrivateFile. begin must succeed before add or publish, as
 * it makes the writer both use, and setHeader must come before the first add, which writes the
 * header.
 */
#include "cli/RejectsFile.h"

#include "sheet/SheetWriter.h"

RejectsFile::RejectsFile(const QString& path) : file_(path) {}

// Defined here because the header only forward declares CsvWriter, and deleting it needs the whole
// type.
RejectsFile::~RejectsFile() = default;

bool RejectsFile::begin(QString* error)
{
    if (!file_.open(error))
        return false;
    writer_ = std::make_unique<sheet::CsvWriter>(file_.file());
    return true;
}

void RejectsFile::setHeader(const QStringList& cells) { header_ = cells; }

void RejectsFile::add(int row, const QStringList& cells, const QString& reason)
{
    if (!headerWritten_) {
        writer_->writeRow(QStringList{QStringLiteral(u"行号")} + header_ + QStringList{QStringLiteral(u"原因")});
        headerWritten_ = true;
    }
    QStringList line{QString::number(row)};
    line << cells;
    // The reason stands in its own column after the sheet's last one.
    while (line.size() < header_.size() + 1)
        line << QString();
    // With a header of 3 cells and a row of 2, one blank has been added: row number, 2 cells,
    // blank, reason.
    line << reason;
    writer_->writeRow(line);
}

bool RejectsFile::publish(QString* error)
{
    // With no row refused, the file still gets its header.
    if (!headerWritten_) {
        writer_->writeRow(QStringList{QStringLiteral(u"行号")} + header_ + QStringList{QStringLiteral(u"原因")});
        headerWritten_ = true;
    }
    if (!writer_->finish()) {
        *error = writer_->error();
        return false;
    }
    return file_.publish(error);
}
