#pragma once

#include "platform/PrivateFile.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace sheet {
class CsvWriter;
}

// The rows an import refused, as a CSV the user can correct and import again:
// the sheet's row number, its cells as they were, and why it was refused.
// Photos refused have their file in a column of its own.
class RejectsFile {
public:
    enum class Columns { SheetRows, SheetRowsAndFiles, Files };
    explicit RejectsFile(const QString& path, Columns columns = Columns::SheetRows);
    ~RejectsFile();

    bool begin(QString* error);
    // The sheet's header row, which the file repeats.
    void setHeader(const QStringList& cells);
    void add(int row, const QStringList& cells, const QString& reason);
    void addFile(const QString& file, const QString& reason);
    // A file under its name is replaced only with `replace`.
    bool publish(QString* error, bool replace);

private:
    void writeHeader();

    Columns columns_;
    QString path_;
    PrivateFile file_;
    std::unique_ptr<sheet::CsvWriter> writer_;
    QStringList header_;
    bool headerWritten_ = false;
};
