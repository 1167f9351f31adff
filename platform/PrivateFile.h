#pragma once

#include "platform/HiddenFile.h"

#include <QFile>
#include <QString>

// A HiddenFile written through a QFile, published over a file of the same
// name (platform/HiddenFile.h says where it lives until then and how it goes
// away on a failure, a signal or a crash).
class PrivateFile {
public:
    explicit PrivateFile(QString finalPath) : hidden_(std::move(finalPath)) {}
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Creates the hidden file (mode 0600). False with `error` said.
    bool open(QString* error);
    // Closes it again, for a writer that opens the hidden path itself (a
    // PDF engine): it then writes into a file that is already private.
    void handOver()
    {
        file_.close();
        file_.setFileName(hidden_.path());
    }
    QFile& file() { return file_; }
    QString hiddenPath() const { return hidden_.path(); }

    // Flushes it to the disk and gives it its final name, replacing a file
    // there. False with `error` said (the hidden file is then removed).
    bool publish(QString* error);

private:
    // Declared first: the file closes before its hidden name is removed.
    HiddenFile hidden_;
    QFile file_;
};
