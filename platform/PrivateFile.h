#pragma once

#include "platform/CheckedFile.h"
#include "platform/HiddenFile.h"

#include <QString>

#include <optional>

// A HiddenFile written through a CheckedFile, published over a file of the
// same name or beside none (platform/HiddenFile.h says where it lives until
// then and how it goes away on a failure, a signal or a crash).
class PrivateFile {
public:
    // Failures name the file `shown`, by default the final path: a draft
    // that is never published is said as the file it is the draft of.
    explicit PrivateFile(QString finalPath, QString shown = {})
        : hidden_(std::move(finalPath)), shown_(shown.isEmpty() ? hidden_.finalPath() : std::move(shown))
    {
    }
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Creates the hidden file (mode 0600). False with `error` said.
    bool open(QString* error);
    // The open file to write into; its first failed write is kept.
    CheckedFile& device() { return *device_; }
    QString hiddenPath() const { return hidden_.path(); }
    const QString& finalPath() const { return hidden_.finalPath(); }

    // The first failed write as the file and the system's reason
    // (FileSystem::writeFailure); empty while none failed.
    QString writeFailure() const;

    // Flushes it to the disk and gives it its final name, replacing a file
    // there or, with Replace::Never, not (it then fails, saying the file is
    // there). False with `error` said; the hidden file is then removed.
    bool publish(QString* error, HiddenFile::Replace replace = HiddenFile::Replace::Always);

private:
    void close();

    HiddenFile hidden_;
    QString shown_;
    int fd_ = -1;
    std::optional<CheckedFile> device_;
};
