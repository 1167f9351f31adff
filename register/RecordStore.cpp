/*
 * Keeps one open register file behind a record cursor and turns field names into column positions
 * for it. Reads by number or by value go straight to the file, while search(), searchEqual() and
 * readField() share the cursor and a cached copy of its record. The first write after open()
 * begins a transaction that later appends, width changes and new indexes join; close() commits it
 * unless a write has failed. Errors are saved in lastError_, because the file object that reported
 * them goes away on closing.
 */
#include "register/RecordStore.h"

#include "platform/FileSystem.h"
#include "register/RegisterFile.h"

#include <QtGlobal>

#include <limits>
#include <optional>

namespace {

// Where the cursor stands after a search that found nothing: past every record.
constexpr long long kPastTheEnd = std::numeric_limits<long long>::max();

}  // namespace

// The state of one open store, dropped as a whole, so no cursor or failure mark reaches the next
// one. The transaction is declared after the file and so is destroyed before it, while the
// database is still open.
struct RecordStore::OpenStore {
    RegisterFile file;
    // The appends' transaction, begun by the first of them, committed by close().
    std::optional<Transaction> appends;
    // Once set it stays set until the store closes, and close() then rolls back the appends that
    // succeeded too.
    bool writeFailed = false;

    // 0 lies below the first record number, so a search on a store just opened covers every
    // record.
    long long cursor = 0;
    std::optional<std::vector<Text>> current;  // the cursor's record, read when first asked for
    long long currentNumber = 0;
};

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() { close(); }

const std::vector<FieldDefinition>& RecordStore::fields() const
{
    static const std::vector<FieldDefinition> none;
    return open_ ? open_->file.fields() : none;
}

bool RecordStore::create(TextView fileName, const std::vector<FieldDefinition>& fields)
{
    return RegisterFile::create(FileSystem::nativeName(fileName), fields, &lastError_);
}

bool RecordStore::open(TextView fileName, Access access)
{
    close();
    lastError_ = {};
    // Built apart from open_, so that a failed open leaves no store behind; its error is saved
    // before the object goes.
    auto store = std::make_unique<OpenStore>();
    if (!store->file.open(FileSystem::nativeName(fileName),
                          access == Access::ReadWrite ? RegisterFile::Access::ReadWrite
                                                      : RegisterFile::Access::ReadOnly)) {
        lastError_ = store->file.error();
        return false;
    }
    open_ = std::move(store);
    return true;
}

const SqliteError& RecordStore::lastError() const
{
    return open_ && open_->file.error() ? open_->file.error() : lastError_;
}

void RecordStore::keepError()
{
    // The first failure is kept, since later ones are often only its consequences.
    if (open_ && !lastError_)
        lastError_ = open_->file.error();
}

bool RecordStore::append(const std::vector<Text>& values)
{
    if (!open_)
        return false;
    OpenStore& store = *open_;
    if (!store.file.writable()) {
        qWarning("record store: append refused: the store is open for reading only");
        // A refused append counts as a failed write: close() returns false although no transaction
        // was begun.
        store.writeFailed = true;
        return false;
    }
    if (!beginWriting() || !store.file.insertRecord(values)) {
        store.writeFailed = true;
        keepError();
        return false;
    }
    return true;
}

bool RecordStore::beginWriting()
{
    OpenStore& store = *open_;
    // Begun on the first write, so a store opened for writing but left unchanged has nothing to
    // commit.
    if (!store.appends) {
        store.appends.emplace(store.file.database());
        if (!*store.appends) {
            store.appends.reset();
            store.writeFailed = true;
            keepError();
            return false;
        }
    }
    return true;
}

bool RecordStore::setFieldWidth(TextView fieldName, int width)
{
    const int column = columnOf(fieldName);
    // columnOf() gives 0 when no store is open, so the test of column must come first: the tests
    // after it dereference open_. A wrong name or width is refused without setting writeFailed,
    // and earlier appends can still be committed.
    if (column == 0 || !open_->file.writable() || width <= 0 || !beginWriting())
        return false;
    if (!open_->file.setFieldWidth(column, width)) {
        open_->writeFailed = true;
        keepError();
        return false;
    }
    return true;
}

bool RecordStore::indexField(TextView fieldName)
{
    const int column = columnOf(fieldName);
    if (column == 0 || !open_->file.writable() || !beginWriting())
        return false;
    if (!open_->file.indexColumn(column)) {
        open_->writeFailed = true;
        keepError();
        return false;
    }
    return true;
}

int RecordStore::columnOf(TextView fieldName) const
{
    return open_ ? open_->file.columnOf(fieldName) : 0;
}

std::optional<long long> RecordStore::firstRecordWhere(TextView fieldName, TextView value,
                                                       long long from)
{
    const int column = columnOf(fieldName);
    if (column == 0)
        return std::nullopt;
    return open_->file.firstRecordWhere(column, value, from);
}

std::optional<std::vector<Text>> RecordStore::record(long long number)
{
    if (!open_)
        return std::nullopt;
    return open_->file.record(number);
}

long long RecordStore::recordCount() { return open_ ? open_->file.recordCount() : 0; }

bool RecordStore::forEachRecord(
    const std::function<bool(long long, const std::vector<Text>&)>& visit)
{
    return open_ && open_->file.forEachRecord(visit);
}

void RecordStore::goTo(long long recordNumber)
{
    if (!open_)
        return;
    // Read when a field is asked for: a search that follows reads anyway.
    open_->cursor = recordNumber;
    open_->current.reset();
}

bool RecordStore::loadCurrent()
{
    // The cached record counts only while its number equals the cursor. Callers must have made
    // sure that a store is open.
    if (!open_->current || open_->currentNumber != open_->cursor) {
        open_->current = record(open_->cursor);
        open_->currentNumber = open_->cursor;
    }
    return open_->current.has_value();
}

// The current record is tested too: with records 1 to 5 and the cursor at 3, the condition sees 3,
// 4 and 5. To go on after a hit, move the cursor to the next number first, or the same record is
// found again.
bool RecordStore::search(const std::function<bool()>& condition)
{
    if (!open_)
        return false;
    // The numbers come first: the condition reads through the cursor, which
    // must not share a statement with the walk.
    const std::vector<long long> numbers = open_->file.recordNumbersFrom(open_->cursor);
    // On a damaged file SQLite stops the walk part-way: what was read is searched.
    for (const long long number : numbers) {
        goTo(number);
        // A record that cannot be read ends the search.
        if (!loadCurrent())
            break;
        if (condition())
            return true;
    }
    goTo(kPastTheEnd);
    return false;
}

bool RecordStore::searchEqual(TextView fieldName, TextView value)
{
    if (!open_)
        return false;
    const int column = columnOf(fieldName);
    std::optional<long long> found;
    if (column != 0) {
        std::optional<std::vector<Text>> values;
        // Number and values arrive in one call, so a readField() after a hit needs no second read.
        found = open_->file.firstRecordWhere(column, value, open_->cursor, &values);
        if (found) {
            open_->cursor = open_->currentNumber = *found;
            open_->current = std::move(values);
        }
    }
    if (!found)
        goTo(kPastTheEnd);
    return found.has_value();
}

long long RecordStore::currentRecord() const { return open_ ? open_->cursor : 0; }

Text RecordStore::readField(TextView fieldName)
{
    const int column = columnOf(fieldName);
    if (column == 0 || !loadCurrent())
        return {};
    // Positions count from 1 and the vector from 0: the field at position 2 is element 1.
    return (*open_->current)[static_cast<size_t>(column - 1)];
}

bool RecordStore::close()
{
    if (!open_)
        return true;
    bool committed = !open_->writeFailed;
    if (open_->appends) {
        // Uncommitted, the transaction rolls back as it ends.
        committed = committed && open_->appends->commit();
        if (!committed)
            keepError();
        open_->appends.reset();
    }
    open_.reset();
    return committed;
}
