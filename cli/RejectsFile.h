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
class RejectsFile {
public:
    explicit RejectsFile(const QString& path);
    ~RejectsFile();

    bool begin(QString* error);
    // The sheet's header row, which the file repeats.
    void setHeader(const QStringList& cells);
    void add(int row, const QStringList& cells, const QString& reason);
    bool publish(QString* error);

private:
    PrivateFile file_;
    std::unique_ptr<sheet::CsvWriter> writer_;
    QStringList header_;
    bool headerWritten_ = false;
};
