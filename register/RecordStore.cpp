#include "register/RecordStore.h"

#include "platform/FileSystem.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Marks the file as one of ours, so another SQLite database is not taken for a
// store ("ATKT").
constexpr int kApplicationId = 0x41544B54;
constexpr int kFormatVersion = 1;

std::string columnList(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", f" : "f") + std::to_string(i);
    return list;
}

QByteArray immutableUri(const QByteArray& path)
{
    const QByteArray absolute = path.startsWith('/') ? path : "./" + path;
    return "file:" + absolute.toPercentEncoding("/") + "?immutable=1";
}

bool validLayout(const std::vector<FieldSpec>& fields)
{
    if (fields.empty())
        return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& field = fields[i];
        if (field.name.empty() || field.kind != FieldKind::Text || field.width <= 0)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (fields[j].name == field.name)
                return false;
    }
    return true;
}

// Creates the file itself, so that an existing one is never taken over.
bool createEmptyFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        qWarning("cannot create %s: %s", path.constData(), std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

bool writeLayout(sqlite3* database, const std::vector<FieldSpec>& fields)
{
    const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    std::string records = "CREATE TABLE records (recno INTEGER PRIMARY KEY";
    for (size_t i = 1; i <= fields.size(); ++i)
        records += ", f" + std::to_string(i) + " BLOB NOT NULL";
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
                           insert.bindBlob(2, fields[i].name) &&
                           insert.bindInt(3, static_cast<int>(fields[i].kind)) &&
                           insert.bindInt(4, fields[i].width);
        if (!bound || insert.step() != Statement::Step::Done)
            return false;
        insert.reset();
    }
    return execute(database, "COMMIT");
}

}  // namespace

RecordStore::~RecordStore() { close(); }

bool RecordStore::create(TextView fileName, const std::vector<FieldSpec>& fields)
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

bool RecordStore::open(TextView fileName, Access access)
{
    close();
    writable_ = access == Access::ReadWrite;
    // Read-only, the file is opened as immutable: SQLite then neither locks it
    // nor makes -wal or -shm files beside it, whatever its header asks for.
    const QByteArray path = FileSystem::nativeName(fileName);
    database_ = writable_ ? openDatabase(path.constData(), SQLITE_OPEN_READWRITE)
                          : openDatabase(immutableUri(path).constData(),
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (!database_)
        return false;
    sqlite3_busy_timeout(database_.get(), 2000);
    if (!writable_)
        execute(database_.get(), "PRAGMA query_only = 1");
    if (!loadLayout() || !prepareStatements()) {
        qWarning("record store: %s is not a record store of a known layout",
                 path.constData());
        close();
        return false;
    }
    return true;
}

bool RecordStore::loadLayout()
{
    sqlite3* database = database_.get();
    Statement identity(database, "PRAGMA application_id");
    if (!identity || identity.step() != Statement::Step::Row ||
        identity.columnInt(0) != kApplicationId)
        return false;
    // Tables, not views: a view can be any query, even one that never ends.
    Statement tables(database,
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                     "name IN ('fields', 'records')");
    if (!tables || tables.step() != Statement::Step::Row || tables.columnInt(0) != 2)
        return false;

    Statement layout(database, "SELECT position, name, kind, width FROM fields ORDER BY position");
    if (!layout)
        return false;
    std::vector<FieldSpec> fields;
    Statement::Step step;
    while ((step = layout.step()) == Statement::Step::Row) {
        if (layout.columnInt(0) != static_cast<sqlite3_int64>(fields.size() + 1))
            return false;
        FieldSpec field;
        field.name = Text(layout.columnBytes(1));
        field.kind = static_cast<FieldKind>(layout.columnInt(2));
        field.width = static_cast<int>(layout.columnInt(3));
        fields.push_back(std::move(field));
    }
    if (step != Statement::Step::Done || !validLayout(fields))
        return false;
    fields_ = std::move(fields);
    return true;
}

bool RecordStore::prepareStatements()
{
    sqlite3* database = database_.get();
    const std::string columns = columnList(fields_.size());
    readRow_ = Statement(database, ("SELECT recno, " + columns + " FROM records WHERE recno = ?1").c_str());
    scan_ = Statement(database, ("SELECT recno, " + columns +
                                 " FROM records WHERE recno >= ?1 ORDER BY recno").c_str());
    if (writable_) {
        std::string values = "?1";
        for (size_t i = 2; i <= fields_.size(); ++i)
            values += ", ?" + std::to_string(i);
        insert_ = Statement(database,
                            ("INSERT INTO records (" + columns + ") VALUES (" + values + ")").c_str());
    }
    scanByColumn_.resize(fields_.size());
    return readRow_ && scan_ && (!writable_ || insert_);
}

void RecordStore::append(const std::vector<Text>& values)
{
    if (!isOpen())
        return;
    auto refuse = [this](const char* why) {
        qWarning("record store: append refused: %s", why);
        writeFailed_ = true;
    };
    if (!writable_)
        return refuse("the store is open for reading only");
    if (values.size() != fields_.size())
        return refuse("wrong number of values");
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].size() > static_cast<size_t>(fields_[i].width))
            return refuse("a value is wider than its field");
        if (values[i].find('\0') != Text::npos)
            return refuse("a value holds a NUL byte");
    }
    if (!inTransaction_) {
        if (!execute(database_.get(), "BEGIN IMMEDIATE"))
            return refuse("cannot start a transaction");
        inTransaction_ = true;
    }
    bool bound = true;
    for (size_t i = 0; i < values.size() && bound; ++i)
        bound = insert_.bindBlob(static_cast<int>(i + 1), values[i]);
    if (!bound || insert_.step() != Statement::Step::Done)
        refuse("insert failed");
    insert_.reset();
}

void RecordStore::goTo(long long recordNumber)
{
    if (!isOpen())
        return;
    // Read when a field is asked for: a search that follows reads it anyway.
    cursor_ = recordNumber;
    currentLoaded_ = false;
}

bool RecordStore::search(const std::function<bool()>& condition, TextView readsField)
{
    if (!isOpen())
        return false;
    const int onlyColumn = columnOf(readsField);
    Statement& scan = onlyColumn > 0 ? scanOf(onlyColumn) : scan_;
    if (!scan)
        return false;
    bool found = false;
    if (scan.bindInt(1, cursor_)) {
        scanRow_ = &scan;
        scanColumn_ = onlyColumn;
        readFailed_ = false;
        while (scan.step() == Statement::Step::Row && !readFailed_) {
            if (condition() && !readFailed_) {
                found = true;
                cursor_ = scan.columnInt(0);
                break;
            }
        }
        scanRow_ = nullptr;
        scanColumn_ = 0;
    }
    scan.reset();
    // What the condition read along the way was some earlier record.
    currentLoaded_ = false;
    // After a failed search the cursor stands past the last record.
    if (!found)
        cursor_ = std::numeric_limits<long long>::max();
    return found;
}

Statement& RecordStore::scanOf(int column)
{
    Statement& scan = scanByColumn_[static_cast<size_t>(column - 1)];
    if (!scan) {
        const std::string sql = "SELECT recno, f" + std::to_string(column) +
                                " FROM records WHERE recno >= ?1 ORDER BY recno";
        scan = Statement(database_.get(), sql.c_str());
    }
    return scan;
}

int RecordStore::columnOf(TextView fieldName) const
{
    if (fieldName.empty())
        return 0;
    // A condition asks for the same field on every record.
    if (lastColumn_ > 0 && fields_[static_cast<size_t>(lastColumn_ - 1)].name == fieldName)
        return lastColumn_;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name == fieldName) {
            lastColumn_ = static_cast<int>(i + 1);
            return lastColumn_;
        }
    }
    return 0;
}

void RecordStore::loadRecord(long long recordNumber) const
{
    current_.assign(fields_.size(), Text());
    const Statement::Step step =
        readRow_.bindInt(1, recordNumber) ? readRow_.step() : Statement::Step::Failed;
    if (step == Statement::Step::Row)
        for (size_t i = 0; i < fields_.size(); ++i)
            current_[i] = Text(readRow_.columnBytes(static_cast<int>(i + 1)));
    // On a damaged file SQLite aborts the running scan too, and a scan stepped
    // again after that starts over from its first record: it must end here.
    if (step == Statement::Step::Failed)
        readFailed_ = true;
    readRow_.reset();
    currentLoaded_ = true;
    loadedRecord_ = recordNumber;
}

TextView RecordStore::fieldView(TextView fieldName) const
{
    const int column = columnOf(fieldName);
    if (column == 0)
        return {};
    if (scanRow_ && scanColumn_ == 0)
        return scanRow_->columnBytes(column);
    if (scanRow_ && scanColumn_ == column)
        return scanRow_->columnBytes(1);
    // Loaded once per record, so views of its other fields stay valid.
    const long long record = scanRow_ ? scanRow_->columnInt(0) : cursor_;
    if (!currentLoaded_ || loadedRecord_ != record)
        loadRecord(record);
    return current_[static_cast<size_t>(column - 1)];
}

Text RecordStore::readField(TextView fieldName) const { return Text(fieldView(fieldName)); }

bool RecordStore::close()
{
    if (!isOpen())
        return true;
    bool committed = !writeFailed_;
    if (inTransaction_) {
        committed = committed && execute(database_.get(), "COMMIT");
        if (!committed)
            execute(database_.get(), "ROLLBACK");
    }
    readRow_ = Statement();
    scan_ = Statement();
    scanByColumn_.clear();
    insert_ = Statement();
    database_.reset();
    fields_.clear();
    current_.clear();
    currentLoaded_ = false;
    lastColumn_ = 0;
    cursor_ = 0;
    inTransaction_ = false;
    writeFailed_ = false;
    writable_ = false;
    return committed;
}
