#pragma once

#include "platform/Text.h"
#include "register/FieldSpec.h"
#include "register/SqliteHandles.h"

#include <functional>
#include <vector>

// A file of records with named text fields and a current-record cursor, kept
// in an SQLite database:
//   fields(position INTEGER PRIMARY KEY, name BLOB, kind INTEGER, width INTEGER)
//   records(recno INTEGER PRIMARY KEY, f1 BLOB, ..., fN BLOB)
// Column fK holds the field at position K; every value is a BLOB of its exact
// GBK bytes. Records are numbered from 1 in append order.
//
// One store is open at a time. Without an open store every operation does
// nothing, readField gives the empty text and search finds nothing. No
// exception leaves this class; failures go to the debug log.
class RecordStore {
public:
    enum class Access { ReadOnly, ReadWrite };

    RecordStore() = default;
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Makes a new, empty store file with these fields. Fails, touching
    // nothing, if a file of that name already exists.
    bool create(TextView fileName, const std::vector<FieldSpec>& fields);

    // Opening for reading is the default: a store opened that way is never
    // written, not even by SQLite's housekeeping. A file that is not a store
    // of this layout fails to open and leaves no store open.
    bool open(TextView fileName, Access access = Access::ReadOnly);

    // Adds a record after the last. Appends made while the store is open go
    // into one transaction that close() commits.
    void append(const std::vector<Text>& values);

    void goTo(long long recordNumber);

    // Makes records current one by one from the current record onward and
    // stops at the first for which `condition` holds.
    bool search(const std::function<bool()>& condition);

    Text readField(TextView fieldName) const;

    // True when the store closed with every append committed.
    bool close();

    bool isOpen() const { return database_ != nullptr; }
    const std::vector<FieldSpec>& fields() const { return fields_; }

private:
    bool loadLayout();
    bool prepareStatements();
    int columnOf(TextView fieldName) const;
    void loadCurrent(Statement& row);

    Database database_;
    bool writable_ = false;
    bool inTransaction_ = false;
    bool writeFailed_ = false;
    std::vector<FieldSpec> fields_;
    Statement readRow_;
    Statement scan_;
    Statement insert_;

    long long cursor_ = 0;
    std::vector<Text> current_;        // the current record, when not scanning
    const Statement* scanRow_ = nullptr;  // the row a running search shows
};
