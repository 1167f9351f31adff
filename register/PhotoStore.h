#pragma once

#include "platform/HiddenFile.h"
#include "platform/Text.h"
#include "register/RegisterFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Candidates' photos, kept in the register file itself so that the one file
// copied to each desk carries them (register/RegisterFile.h holds the table).

// Reading the photos of a register, opened as the window opens a register:
// read-only, never writing the file.
class PhotoReader {
public:
    // False when the file cannot be opened as an SQLite database. A register
    // without photos opens; hasPhotos() then says false.
    bool open(const QString& registerPath);
    void close();

    // True when the register holds at least one photo.
    bool hasPhotos() const { return hasPhotos_; }
    // The photo of the candidate with this ID number; none when there is
    // none, or when the stored one is not a photo of ours (not JPEG, no size):
    // then `damaged`, when given, is set.
    std::optional<StoredPhoto> photoFor(TextView idNumber, bool* damaged = nullptr);

private:
    RegisterFile file_;
    bool hasPhotos_ = false;
};

// Adding photos to a register already published, or replacing some: a copy
// of it under a hidden name takes them in one transaction and then replaces
// the register whole, the old file kept as <name>.<date-time>.bak. A window
// that has the old file open keeps reading it; a stop half-way leaves the
// register as it was and no journal beside it.
class PhotoUpdate {
public:
    explicit PhotoUpdate(QString registerPath);
    ~PhotoUpdate();
    PhotoUpdate(const PhotoUpdate&) = delete;
    PhotoUpdate& operator=(const PhotoUpdate&) = delete;

    // Copies the register. False with `error` said.
    bool begin(QString* error);
    // Adds the candidate's photo, replacing the one it had. False when the
    // copy would not take it: writeError() then says why.
    bool put(TextView idNumber, const QByteArray& jpeg, int width, int height);
    // "写入名册 <register> 的副本失败：<SQLite's reason>".
    QString writeError() const;

    // Replaces the register, keeping the old one as a backup.
    using Published = HiddenFile::Published;
    Published publish();

private:
    void abandon();

    QString registerPath_;
    HiddenFile hidden_;
    // Declared after the hidden file: closed before it is removed.
    RegisterFile copy_;
    std::optional<Transaction> transaction_;
    SqliteError error_;
    long long records_ = 0;
};
