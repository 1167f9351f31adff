#pragma once

#include "platform/HiddenFile.h"
#include "platform/Text.h"
#include "register/SqliteHandles.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// Candidates' photos, kept in the register file itself so that the one file
// copied to each desk carries them:
//   photos(id BLOB PRIMARY KEY, jpeg BLOB NOT NULL, width INTEGER NOT NULL,
//          height INTEGER NOT NULL)
// `id` is the candidate's ID number as the records hold it. The window never
// reads this table; a register without it simply has no photos. Photos are
// stored ready for print: JPEG, upright, 3:4 portrait, at most 283 × 378
// pixels (24 × 32 mm at 300 dpi).

struct StoredPhoto {
    QByteArray jpeg;  // the JPEG file's bytes
    int width = 0;    // pixels
    int height = 0;
};

// Reading the photos of a register, with a connection of its own opened as
// the window opens a register: read-only, never writing the file.
class PhotoReader {
public:
    PhotoReader();
    ~PhotoReader();
    PhotoReader(const PhotoReader&) = delete;
    PhotoReader& operator=(const PhotoReader&) = delete;

    // False when the file cannot be opened as an SQLite database. A register
    // without photos opens; hasPhotos() then says false.
    bool open(const QString& registerPath);
    void close();

    // True when the register holds at least one photo.
    bool hasPhotos() const { return hasPhotos_; }
    // The photo of the candidate with this ID number; none when there is
    // none, or when the stored one is not a photo of ours (not JPEG, no size).
    std::optional<StoredPhoto> photoFor(TextView idNumber);

private:
    Database database_;
    Statement select_;
    bool hasPhotos_ = false;
};

// Writing photos, for an open writable connection inside its transaction.
namespace photo_table {
// Creates the table when the file has none yet.
bool create(sqlite3* database);
// Adds the candidate's photo, replacing one stored before.
class Inserter {
public:
    explicit Inserter(sqlite3* database);
    explicit operator bool() const { return static_cast<bool>(insert_); }
    bool put(TextView idNumber, const QByteArray& jpeg, int width, int height);

private:
    Statement insert_;
};
long long count(sqlite3* database);
}  // namespace photo_table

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
    // Adds the candidate's photo, replacing the one it had.
    bool put(TextView idNumber, const QByteArray& jpeg, int width, int height);

    struct Published {
        bool ok = false;
        QString error;
        QString backupPath;
    };
    Published publish();

private:
    void abandon();

    QString registerPath_;
    HiddenFile hidden_;
    Database database_;
    std::unique_ptr<photo_table::Inserter> inserter_;
    long long records_ = 0;
    long long photosBefore_ = 0;
};
