#include "register/RecordStore.h"

#include "platform/FileSystem.h"
#include "platform/Joined.h"
#include "register/SqliteHandles.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Marks the file as one of ours, so another SQLite database is not taken for a
// store ("ATKT").
constexpr int kApplicationId = 0x41544B54;
constexpr int kFormatVersion = 1;

// Where the cursor stands after a search that found nothing: past every record.
constexpr long long kPastTheEnd = std::numeric_limits<long long>::max();

std::string columnList(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i)
        list += joined(i > 1 ? ", f" : "f", i);
    return list;
}

bool validLayout(const std::vector<FieldDefinition>& fields)
{
    if (fields.empty())
        return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDefinition& field = fields[i];
        if (field.name.empty() || field.kind != FieldKind::Text || field.width <= 0)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (fields[j].name == field.name)
                return false;
    }
    return true;
}

// Creates the file itself, so that an existing one is never taken over. It
// holds ID numbers of real people: readable by its owner only.
bool createEmptyFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning("cannot create %s: %s", path.constData(), std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

bool writeLayout(sqlite3* database, const std::vector<FieldDefinition>& fields)
{
    const std::string pragmas =
        joined("PRAGMA application_id = ", kApplicationId, "; PRAGMA user_version = ", kFormatVersion, ";");
    std::string records = "CREATE TABLE records (recno INTEGER PRIMARY KEY";
    for (size_t i = 1; i <= fields.size(); ++i)
        records += joined(", f", i, " BLOB NOT NULL");
    records += ")";
    if (!execute(database, "BEGIN") || !execute(database, pragmas.c_str()) ||
        !execute(database,
                 "CREATE TABLE fields (position INTEGER PRIMARY KEY, name BLOB NOT NULL, "
                 "kind INTEGER NOT NULL, width INTEGER NOT NULL)") ||
        !execute(database, records.c_str()))
        return false;
    Statement insert(database, "INSERT INTO fields VALUES (?1, ?2, ?3, ?4)");
    if (!insert)
        return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool bound = insert.bindInt(1, static_cast<sqlite3_int64>(i + 1)) &&
                           insert.bindBlob(2, fields[i].name.bytes()) &&
                           insert.bindInt(3, static_cast<int>(fields[i].kind)) &&
                           insert.bindInt(4, fields[i].width);
        if (!bound || insert.step() != Statement::Step::Done)
            return false;
        insert.reset();
    }
    return execute(database, "COMMIT");
}

}  // namespace

struct RecordStore::OpenStore {
    Database database;
    bool writable = false;
    bool inTransaction = false;
    bool writeFailed = false;
    std::vector<FieldDefinition> fields;
    Statement readRecord;
    Statement recordNumbers;                 // every record from a number on
    std::vector<Statement> firstEqual;       // one per field, prepared when first used
    Statement count;
    Statement insert;

    long long cursor = 0;
    std::optional<std::vector<Text>> current;  // the cursor's record, read when first asked for
    long long currentNumber = 0;

    std::optional<std::vector<Text>> read(long long number);
    // The first record numbered `from` or later whose column holds `value`.
    // With `makeCurrent` the cursor moves to it and it is read while the
    // search still stands on it, so both share one read transaction: every
    // transaction locks the file, looks for a journal and unlocks it again,
    // which costs as much as the search of a small register.
    std::optional<long long> findFirst(int column, TextView value, long long from, bool makeCurrent);
};

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() { close(); }

const std::vector<FieldDefinition>& RecordStore::fields() const
{
    static const std::vector<FieldDefinition> none;
    return open_ ? open_->fields : none;
}

bool RecordStore::create(TextView fileName, const std::vector<FieldDefinition>& fields)
{
    if (!validLayout(fields)) {
        qWarning("record store: refusing an invalid field list");
        return false;
    }
    const QByteArray path = FileSystem::nativeName(fileName);
    if (!createEmptyFile(path))
        return false;
    bool written = false;
    {
        const Database database = openDatabase(path.constData(), SQLITE_OPEN_READWRITE);
        written = database && writeLayout(database.get(), fields);
    }
    if (!written) {
        ::unlink(path.constData());
        return false;
    }
    return true;
}

namespace {

std::optional<std::vector<FieldDefinition>> loadLayout(sqlite3* database)
{
    Statement identity(database, "PRAGMA application_id");
    if (!identity || identity.step() != Statement::Step::Row ||
        identity.columnInt(0) != kApplicationId)
        return std::nullopt;
    // Another version's layout is not one this build can read.
    Statement version(database, "PRAGMA user_version");
    if (!version || version.step() != Statement::Step::Row ||
        version.columnInt(0) != kFormatVersion)
        return std::nullopt;
    // Tables, not views: a view can be any query, even one that never ends.
    Statement tables(database,
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                     "name IN ('fields', 'records')");
    if (!tables || tables.step() != Statement::Step::Row || tables.columnInt(0) != 2)
        return std::nullopt;

    Statement layout(database, "SELECT position, name, kind, width FROM fields ORDER BY position");
    if (!layout)
        return std::nullopt;
    std::vector<FieldDefinition> fields;
    Statement::Step step;
    while ((step = layout.step()) == Statement::Step::Row) {
        if (layout.columnInt(0) != static_cast<sqlite3_int64>(fields.size() + 1))
            return std::nullopt;
        FieldDefinition field;
        field.name = Text::fromBytes(layout.columnBytes(1));
        field.kind = static_cast<FieldKind>(layout.columnInt(2));
        const sqlite3_int64 width = layout.columnInt(3);
        if (width <= 0 || width > std::numeric_limits<int>::max())
            return std::nullopt;
        field.width = static_cast<int>(width);
        fields.push_back(std::move(field));
    }
    if (step != Statement::Step::Done || !validLayout(fields))
        return std::nullopt;
    return fields;
}

}  // namespace

bool RecordStore::open(TextView fileName, Access access)
{
    close();
    const QByteArray path = FileSystem::nativeName(fileName);
    // A FIFO would block the open until a writer came; a device or a folder
    // is no register either.
    if (!FileSystem().isRegularFile(fileName)) {
        qWarning("record store: %s is not a regular file", path.constData());
        return false;
    }
    auto store = std::make_unique<OpenStore>();
    store->writable = access == Access::ReadWrite;
    // Read-only opens write nothing; SQLite still sees what committed writers
    // left in a -wal file, and refuses a hot journal it may not roll back.
    store->database = openDatabase(
        path.constData(), store->writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    if (!store->database)
        return false;
    sqlite3* database = store->database.get();
    sqlite3_busy_timeout(database, 2000);
    if (!store->writable)
        execute(database, "PRAGMA query_only = 1");
    auto fields = loadLayout(database);
    if (!fields) {
        qWarning("record store: %s is not a record store of a known layout", path.constData());
        return false;
    }
    store->fields = std::move(*fields);
    const std::string columns = columnList(store->fields.size());
    store->readRecord = Statement(database, ("SELECT " + columns + " FROM records WHERE recno = ?1").c_str());
    store->recordNumbers =
        Statement(database, "SELECT recno FROM records WHERE recno >= ?1 ORDER BY recno");
    store->count = Statement(database, "SELECT count(*) FROM records");
    store->firstEqual.resize(store->fields.size());
    if (store->writable) {
        std::string values = "?1";
        for (size_t i = 2; i <= store->fields.size(); ++i)
            values += joined(", ?", i);
        store->insert = Statement(
            database, ("INSERT INTO records (" + columns + ") VALUES (" + values + ")").c_str());
    }
    if (!store->readRecord || !store->recordNumbers || !store->count ||
        (store->writable && !store->insert)) {
        qWarning("record store: %s is not a record store of a known layout", path.constData());
        return false;
    }
    open_ = std::move(store);
    return true;
}

bool RecordStore::append(const std::vector<Text>& values)
{
    if (!open_)
        return false;
    OpenStore& store = *open_;
    auto refuse = [&store](const char* why) {
        qWarning("record store: append refused: %s", why);
        store.writeFailed = true;
        return false;
    };
    if (!store.writable)
        return refuse("the store is open for reading only");
    if (values.size() != store.fields.size())
        return refuse("wrong number of values");
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].size() > static_cast<size_t>(store.fields[i].width))
            return refuse("a value is wider than its field");
        if (values[i].bytes().find('\0') != std::string_view::npos)
            return refuse("a value holds a NUL byte");
    }
    if (!beginWriting())
        return refuse("cannot start a transaction");
    bool bound = true;
    for (size_t i = 0; i < values.size() && bound; ++i)
        bound = store.insert.bindBlob(static_cast<int>(i + 1), values[i].bytes());
    const bool inserted = bound && store.insert.step() == Statement::Step::Done;
    store.insert.reset();
    return inserted || refuse("insert failed");
}

bool RecordStore::beginWriting()
{
    OpenStore& store = *open_;
    if (!store.inTransaction) {
        if (!execute(store.database.get(), "BEGIN IMMEDIATE")) {
            store.writeFailed = true;
            return false;
        }
        store.inTransaction = true;
    }
    return true;
}

bool RecordStore::setFieldWidth(TextView fieldName, int width)
{
    const int column = columnOf(fieldName);
    if (column == 0 || !open_->writable || width <= 0 || !beginWriting())
        return false;
    Statement update(open_->database.get(), "UPDATE fields SET width = ?1 WHERE position = ?2");
    const bool updated = update && update.bindInt(1, width) && update.bindInt(2, column) &&
                         update.step() == Statement::Step::Done;
    if (!updated) {
        open_->writeFailed = true;
        return false;
    }
    open_->fields[static_cast<size_t>(column - 1)].width = width;
    return true;
}

bool RecordStore::indexField(TextView fieldName)
{
    const int column = columnOf(fieldName);
    if (column == 0 || !open_->writable || !beginWriting())
        return false;
    const std::string sql = joined("CREATE INDEX IF NOT EXISTS records_f", column, " ON records(f", column, ")");
    if (!execute(open_->database.get(), sql.c_str())) {
        open_->writeFailed = true;
        return false;
    }
    return true;
}

int RecordStore::columnOf(TextView fieldName) const
{
    if (!open_)
        return 0;
    const auto& fields = open_->fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == fieldName)
            return static_cast<int>(i + 1);
    return 0;
}

std::optional<long long> RecordStore::OpenStore::findFirst(int column, TextView value,
                                                          long long from, bool makeCurrent)
{
    Statement& first = firstEqual[static_cast<size_t>(column - 1)];
    if (!first) {
        const std::string sql =
            joined("SELECT recno FROM records WHERE f", column, " = ?1 AND recno >= ?2 ORDER BY recno LIMIT 1");
        first = Statement(database.get(), sql.c_str());
        if (!first)
            return std::nullopt;
    }
    std::optional<long long> found;
    if (first.bindBlob(1, value.bytes()) && first.bindInt(2, from) &&
        first.step() == Statement::Step::Row) {
        found = first.columnInt(0);
        if (makeCurrent) {
            cursor = currentNumber = *found;
            current = read(*found);
        }
    }
    first.reset();
    return found;
}

std::optional<std::vector<Text>> RecordStore::OpenStore::read(long long number)
{
    std::optional<std::vector<Text>> values;
    if (readRecord.bindInt(1, number) && readRecord.step() == Statement::Step::Row) {
        values.emplace();
        values->reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            values->push_back(Text::fromBytes(readRecord.columnBytes(static_cast<int>(i))));
    }
    readRecord.reset();
    return values;
}

std::optional<long long> RecordStore::firstRecordWhere(TextView fieldName, TextView value,
                                                       long long from)
{
    const int column = columnOf(fieldName);
    if (column == 0)
        return std::nullopt;
    return open_->findFirst(column, value, from, false);
}

std::optional<std::vector<Text>> RecordStore::record(long long number)
{
    if (!open_)
        return std::nullopt;
    return open_->read(number);
}

long long RecordStore::recordCount()
{
    if (!open_)
        return 0;
    Statement& count = open_->count;
    const long long records = count.step() == Statement::Step::Row ? count.columnInt(0) : 0;
    count.reset();
    return records;
}

bool RecordStore::forEachRecord(
    const std::function<bool(long long, const std::vector<Text>&)>& visit)
{
    if (!open_)
        return false;
    const std::string sql = "SELECT recno, " + columnList(open_->fields.size()) +
                            " FROM records ORDER BY recno";
    Statement all(open_->database.get(), sql.c_str());
    if (!all)
        return false;
    std::vector<Text> values(open_->fields.size());
    Statement::Step step;
    while ((step = all.step()) == Statement::Step::Row) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Text::fromBytes(all.columnBytes(static_cast<int>(i + 1)));
        if (!visit(all.columnInt(0), values))
            return true;
    }
    return step == Statement::Step::Done;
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
    if (!open_->current || open_->currentNumber != open_->cursor) {
        open_->current = record(open_->cursor);
        open_->currentNumber = open_->cursor;
    }
    return open_->current.has_value();
}

bool RecordStore::search(const std::function<bool()>& condition)
{
    if (!open_)
        return false;
    // The numbers come first: the condition reads through the cursor, which
    // must not share a statement with the walk.
    std::vector<long long> numbers;
    Statement& walk = open_->recordNumbers;
    Statement::Step step = Statement::Step::Failed;
    if (walk.bindInt(1, open_->cursor))
        while ((step = walk.step()) == Statement::Step::Row)
            numbers.push_back(walk.columnInt(0));
    walk.reset();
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
    const bool found =
        column != 0 && open_->findFirst(column, value, open_->cursor, true).has_value();
    if (!found)
        goTo(kPastTheEnd);
    return found;
}

long long RecordStore::currentRecord() const { return open_ ? open_->cursor : 0; }

Text RecordStore::readField(TextView fieldName)
{
    const int column = columnOf(fieldName);
    if (column == 0 || !loadCurrent())
        return {};
    return (*open_->current)[static_cast<size_t>(column - 1)];
}

bool RecordStore::close()
{
    if (!open_)
        return true;
    bool committed = !open_->writeFailed;
    if (open_->inTransaction) {
        committed = committed && execute(open_->database.get(), "COMMIT");
        if (!committed)
            execute(open_->database.get(), "ROLLBACK");
    }
    // The statements go before their database.
    open_.reset();
    return committed;
}
