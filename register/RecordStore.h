#pragma once

#include "platform/Text.h"
#include "register/FieldDefinition.h"
#include "register/SqliteHandles.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A file of records with named text fields and a current-record cursor, kept
// in a register file (register/RegisterFile.h holds its layout). Records are
// numbered from 1 in append order.
//
// One store is open at a time. Without an open store every operation does
// nothing, readField gives the empty text and searches find nothing. No
// exception leaves this class; failures go to the debug log, and the last
// one's reason, as SQLite gave it, stays in lastError().
class RecordStore {
public:
    enum class Access { ReadOnly, ReadWrite };

    RecordStore();
    virtual ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Makes a new, empty store file with these fields. Fails, touching
    // nothing, if a file of that name already exists.
    bool create(TextView fileName, const std::vector<FieldDefinition>& fields);

    // Opening for reading is the default: a store opened that way is never
    // written. A file that is not a store of this layout and version, or not a
    // regular file, fails to open and leaves no store open.
    virtual bool open(TextView fileName, Access access = Access::ReadOnly);

    // Adds a record after the last. Appends made while the store is open go
    // into one transaction that close() commits. False when it was refused.
    bool append(const std::vector<Text>& values);

    // For a store open for writing, in the appends' transaction: a field's
    // width once the widest value is known, and an index on a field so that
    // firstRecordWhere on it does not scan.
    bool setFieldWidth(TextView fieldName, int width);
    bool indexField(TextView fieldName);

    // True when the store closed with every append committed.
    bool close();

    // SQLite's reason for the first failure of the store open now, or of the
    // last open, create or close.
    const SqliteError& lastError() const;

    bool isOpen() const { return open_ != nullptr; }
    const std::vector<FieldDefinition>& fields() const;

    // Values, without the cursor.
    // The first record numbered `from` or later whose field holds exactly
    // `value`; SQLite compares, with the ID index when the file has one.
    std::optional<long long> firstRecordWhere(TextView fieldName, TextView value, long long from = 1);
    // A record's values in field order; none when there is no such record.
    std::optional<std::vector<Text>> record(long long number);
    long long recordCount();
    // Every record in record order, with its number, until `visit` says stop.
    // False when the file could not be read to its end.
    bool forEachRecord(const std::function<bool(long long, const std::vector<Text>&)>& visit);

    // The cursor.
    void goTo(long long recordNumber);
    // Makes records current one by one from the current record onward and
    // stops at the first for which `condition` holds.
    bool search(const std::function<bool()>& condition);
    // The same as a search whose condition is "the field equals `value`",
    // with the comparison left to SQLite.
    bool searchEqual(TextView fieldName, TextView value);
    // The current record's value of the field; empty when there is none.
    Text readField(TextView fieldName);
    long long currentRecord() const;

private:
    struct OpenStore;
    int columnOf(TextView fieldName) const;
    bool loadCurrent();
    bool beginWriting();
    void keepError();

    std::unique_ptr<OpenStore> open_;
    SqliteError lastError_;
};
