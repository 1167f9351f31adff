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
    // Writes out every row; what can fail in writing fails here, so that
    // the register it goes with is published only when this is whole.
    bool finish(QString* error);
    // Then gives it its name; a file under that name is replaced only with `replace`.
    bool publish(QString* error, bool replace);

private:
    void writeHeader();

    Columns columns_;
    QString path_;
    PrivateFile file_;
    std::unique_ptr<sheet::CsvWriter> writer_;
    QStringList header_;
    bool headerWritten_ = false;
    bool finished_ = false;
};
