#pragma once

#include "platform/Text.h"
#include "register/Field.h"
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
    // stops at the first for which `condition` holds. A condition that reads
    // one field only may name it, so the scan fetches that field alone; any
    // other field it reads is still right, only slower.
    bool search(const std::function<bool()>& condition, TextView readsField = {});

    Text readField(TextView fieldName) const;
    // The same bytes without a copy, valid until the cursor moves.
    TextView fieldView(TextView fieldName) const;

    // True when the store closed with every append committed.
    bool close();

    bool isOpen() const { return database_ != nullptr; }
    const std::vector<FieldSpec>& fields() const { return fields_; }

private:
    bool loadLayout();
    bool prepareStatements();
    int columnOf(TextView fieldName) const;
    Statement& scanOf(int column);
    void loadRecord(long long recordNumber) const;

    Database database_;
    bool writable_ = false;
    bool inTransaction_ = false;
    bool writeFailed_ = false;
    std::vector<FieldSpec> fields_;
    mutable Statement readRow_;
    Statement scan_;                        // every field
    std::vector<Statement> scanByColumn_;   // one field each, prepared when first used
    Statement insert_;

    long long cursor_ = 0;
    mutable std::vector<Text> current_;  // the current record, read when first asked for
    mutable bool currentLoaded_ = false;
    mutable long long loadedRecord_ = 0;
    mutable bool readFailed_ = false;
    mutable int lastColumn_ = 0;
    const Statement* scanRow_ = nullptr;  // the row a running search shows
    int scanColumn_ = 0;                  // its one field, or 0 for all
};
