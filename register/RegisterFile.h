#pragma once

#include "platform/Text.h"
#include "register/FieldDefinition.h"
#include "register/SqliteHandles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A candidate's photo as the register keeps it, ready for print: JPEG,
// upright, 3:4 portrait, at most 283 × 378 pixels (24 × 32 mm at 300 dpi).
struct StoredPhoto {
    QByteArray jpeg;  // the JPEG file's bytes
    int width = 0;    // pixels
    int height = 0;
};

// The register file: one SQLite connection to it, and the one place that
// knows its layout:
//   fields(position INTEGER PRIMARY KEY, name BLOB, kind INTEGER, width INTEGER)
//   records(recno INTEGER PRIMARY KEY, f1 BLOB, ..., fN BLOB)
//   records_fK    an index on column fK (the import indexes the ID and the
//                 admission number)
//   photos(id BLOB PRIMARY KEY, jpeg BLOB NOT NULL, width INTEGER NOT NULL,
//          height INTEGER NOT NULL)
// Column fK holds the field at position K; every value is a BLOB of its exact
// bytes. Records are numbered from 1 in append order. The photos' `id` is a
// candidate's ID number as the records hold it; the window never reads that
// table, and a register without it simply has no photos. The file carries an
// application id ("ATKT") and a format version, so that another SQLite
// database is not taken for a register.
//
// Columns are numbered from 1, as fields' positions are. A failed call keeps
// SQLite's reason in error().
class RegisterFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    RegisterFile();
    ~RegisterFile();
    RegisterFile(const RegisterFile&) = delete;
    RegisterFile& operator=(const RegisterFile&) = delete;

    // A valid layout: fields of text, named, unique, of a positive width.
    static bool validLayout(const std::vector<FieldDefinition>& fields);

    // Makes a new, empty register with these fields: creates the file,
    // private to its owner, and fails, touching nothing, if one is there.
    // `error` (if given) says SQLite's reason for a failure.
    static bool create(const QByteArray& path, const std::vector<FieldDefinition>& fields,
                       SqliteError* error = nullptr);

    // Opens a regular file of this layout and version. A register opened
    // for reading is never written: SQLite still sees what committed
    // writers left in a -wal file, and refuses a hot journal it may not
    // roll back. False (and nothing open) otherwise.
    bool open(const QByteArray& path, Access access);
    // Opens any SQLite file as it is, for reading, to check it.
    bool openAnyForReading(const QByteArray& path);
    void close();
    bool isOpen() const { return static_cast<bool>(database_); }
    bool writable() const { return writable_; }
    Database& database() { return database_; }
    const SqliteError& error() const { return database_.error(); }

    const std::vector<FieldDefinition>& fields() const { return fields_; }
    // The column of the field of this name; 0 when there is none.
    int columnOf(TextView fieldName) const;

    // Records.
    // Adds a record after the last, its values in field order, none wider
    // than its field nor holding a NUL byte. Inside a transaction of the caller's.
    bool insertRecord(const std::vector<Text>& values);
    std::optional<std::vector<Text>> record(long long number);
    long long recordCount();
    // The first record numbered `from` or later whose column holds exactly
    // `value`. With `values` it is read too, while the search still stands on
    // it, so both share one read transaction: every transaction locks the
    // file, looks for a journal and unlocks it again, which costs as much as
    // the search of a small register.
    std::optional<long long> firstRecordWhere(int column, TextView value, long long from,
                                              std::optional<std::vector<Text>>* values = nullptr);
    // The numbers of the records numbered `from` or later, in order; on a
    // damaged file what could be read.
    std::vector<long long> recordNumbersFrom(long long from);
    // Every record in record order, with its number, until `visit` says stop.
    // False when the file could not be read to its end.
    bool forEachRecord(const std::function<bool(long long, const std::vector<Text>&)>& visit);
    // In a transaction: a field's recorded width, and an index on a column.
    bool setFieldWidth(int column, int width);
    bool indexColumn(int column);

    // Photos.
    // At least one photo stored; none when that cannot be read.
    std::optional<bool> hasPhotos();
    // Photos stored; -1 when they cannot be counted.
    long long photoCount();
    // Creates the photos table when the file has none yet, in a transaction.
    bool createPhotoTable();
    // Adds a candidate's photo, replacing one stored before.
    bool putPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height);
    // The photo of the candidate with this ID number; none when there is
    // none, or when the stored one is not a photo of ours (not JPEG, no size):
    // then `damaged`, when given, is set.
    std::optional<StoredPhoto> photoFor(TextView idNumber, bool* damaged = nullptr);

    // Copies the whole file, as it is, into the empty file at `path`.
    // False with SQLite's reason in `error`.
    bool copyTo(const QByteArray& path, SqliteError* error);

    // What SQLite's integrity check finds wrong; empty when it is sound.
    // False when the check could not run to its end.
    bool checkIntegrity(QStringList* problems);

private:
    bool loadLayout();
    // Whether the file has a photos table; none when that cannot be read.
    std::optional<bool> photoTableExists();
    Statement& prepared(Statement& statement, const std::string& sql);

    Database database_;
    bool writable_ = false;
    std::vector<FieldDefinition> fields_;
    Statement readRecord_;
    Statement recordNumbers_;
    std::vector<Statement> firstEqual_;  // one per field, prepared when first used
    Statement count_;
    Statement insert_;
    Statement putPhoto_;
    Statement selectPhoto_;
};

// What SQLite's integrity check finds wrong with the file; empty when it is
// sound, or one line saying it cannot be read.
QStringList integrityProblems(const QString& path);
