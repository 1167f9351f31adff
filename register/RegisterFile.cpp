/*
 * Stores a register as an SQLite database: a fields table that describes the layout, a records
 * table with one BLOB column for each field, and, once photos are added, a photos table. create()
 * writes an empty register. open() accepts only a file with the expected marks and layout and
 * prepares the statements that the record methods share, while openAnyForReading() skips those
 * checks and serves photo lookups and integrity checks. A shared statement is reset after each
 * use, so that it can be bound again and holds no read transaction open.
 */
#include "register/RegisterFile.h"

#include "platform/Joined.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks the file as one of ours, so another SQLite database is not taken for a
// register ("ATKT").
constexpr int kApplicationId = 0x41544B54;
// Written on creation and compared for equality on opening, so changing it shuts out every
// register written with the old number.
constexpr int kFormatVersion = 1;

// Positions count from 1, so column(3) is "f3". SQL text is built from these generated names; the
// fields' real names reach SQLite only as bound values.
std::string column(size_t position) { return joined('f', position); }

// For a count of 3 this gives "f1, f2, f3".
std::string columnList(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i) {
        if (i > 1)
            list += ", ";
        list += column(i);
    }
    return list;
}

// Creates the file itself, so that an existing one is never taken over. It
// holds ID numbers of real people: readable by its owner only.
bool createEmptyFile(const QByteArray& path, SqliteError* error)
{
    // O_EXCL makes the test for an existing file and the creation one step. The file stays empty
    // here, which SQLite accepts as a new database.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Copied at once, because logging may change errno before the second strerror call.
        const int reason = errno;
        qWarning("cannot create %s: %s", path.constData(), std::strerror(reason));
        if (error)
            *error = {SQLITE_CANTOPEN, std::strerror(reason)};
        return false;
    }
    ::close(fd);
    return true;
}

// Marks, tables and field rows go into one transaction; an early return leaves it uncommitted.
bool writeLayout(Database& database, const std::vector<FieldDefinition>& fields)
{
    // Both numbers live in the database header, so they are committed or rolled back with the
    // tables.
    const std::string pragmas =
        joined("PRAGMA application_id = ", kApplicationId, "; PRAGMA user_version = ", kFormatVersion, ";");
    // An INTEGER PRIMARY KEY is the row's own number. An insert that leaves it out gets the
    // largest number plus one, which makes 1, 2, 3 in append order.
    std::string records = "CREATE TABLE records (recno INTEGER PRIMARY KEY";
    for (size_t i = 1; i <= fields.size(); ++i)
        records += joined(", f", i, " BLOB NOT NULL");
    records += ")";
    Transaction transaction(database, Transaction::Lock::Deferred);
    if (!transaction || !database.execute(pragmas.c_str()) ||
        !database.execute("CREATE TABLE fields (position INTEGER PRIMARY KEY, name BLOB NOT NULL, "
                          "kind INTEGER NOT NULL, width INTEGER NOT NULL)") ||
        !database.execute(records.c_str()))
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
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
    }
    return transaction.commit();
}

bool isRegularFile(const QByteArray& path)
{
    // stat follows a symlink: a link to a FIFO is no more a register than the FIFO.
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool looksLikeJpeg(std::string_view bytes)
{
    // Looks only at the start-of-image marker FF D8 and decodes nothing. The casts are needed
    // where char is signed: there the byte 0xFF reads as -1 and would not equal 255.
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

}  // namespace

RegisterFile::RegisterFile() = default;
RegisterFile::~RegisterFile() { close(); }

// Applied before writing and after reading, so that a layout which loads also meets the rules for
// creating one. Each name is compared with those before it, which for five fields is 0+1+2+3+4 =
// 10 comparisons.
bool RegisterFile::validLayout(const std::vector<FieldDefinition>& fields)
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

bool RegisterFile::create(const QByteArray& path, const std::vector<FieldDefinition>& fields,
                          SqliteError* error)
{
    // Checked before the file is made, so a bad field list leaves nothing on disk.
    if (!validLayout(fields)) {
        qWarning("register: refusing an invalid field list");
        return false;
    }
    if (!createEmptyFile(path, error))
        return false;
    bool written = false;
    {
        // The inner block closes the database before the file is removed, and takes its error
        // while the object still exists.
        Database database = Database::open(path.constData(), SQLITE_OPEN_READWRITE);
        written = database && writeLayout(database, fields);
        if (!written && error)
            *error = database.error();
    }
    // Getting this far means that this call created the file, so an existing register is never the
    // one removed.
    if (!written)
        ::unlink(path.constData());
    return written;
}

bool RegisterFile::open(const QByteArray& path, Access access)
{
    close();
    // A FIFO would block the open until a writer came; a device or a folder
    // is no register either.
    if (!isRegularFile(path)) {
        qWarning("register: %s is not a regular file", path.constData());
        return false;
    }
    writable_ = access == Access::ReadWrite;
    // Neither mode includes SQLITE_OPEN_CREATE, so opening cannot bring a new file into being.
    database_ = Database::open(path.constData(), writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    if (!database_)
        return false;
    // A reader must not write the file by mistake: a connection that cannot
    // be made read-only is not used.
    if (!database_.waitWhenBusy(2000) || (!writable_ && !database_.execute("PRAGMA query_only = 1"))) {
        close();
        return false;
    }
    if (!loadLayout()) {
        qWarning("register: %s is not a register of a known layout", path.constData());
        close();
        return false;
    }
    const std::string columns = columnList(fields_.size());
    readRecord_ = Statement(database_, ("SELECT " + columns + " FROM records WHERE recno = ?1").c_str());
    recordNumbers_ = Statement(database_, "SELECT recno FROM records WHERE recno >= ?1 ORDER BY recno");
    count_ = Statement(database_, "SELECT count(*) FROM records");
    // One empty slot for each field; firstRecordWhere() prepares a slot when that field is first
    // searched.
    firstEqual_.resize(fields_.size());
    if (writable_) {
        // For three fields the list becomes "?1, ?2, ?3". recno is left out, so SQLite numbers the
        // record.
        std::string values = "?1";
        for (size_t i = 2; i <= fields_.size(); ++i)
            values += joined(", ?", i);
        insert_ = Statement(database_, ("INSERT INTO records (" + columns + ") VALUES (" + values + ")").c_str());
    }
    // Preparing checks the SQL against the real tables: if fields lists five names but records
    // ends at f4, the unknown f5 makes it fail here.
    if (!readRecord_ || !recordNumbers_ || !count_ || (writable_ && !insert_)) {
        qWarning("register: %s is not a register of a known layout", path.constData());
        close();
        return false;
    }
    return true;
}

// Loads no layout and prepares no record statements, so afterwards columnOf() and recordCount()
// give 0 and forEachRecord() gives false.
bool RegisterFile::openAnyForReading(const QByteArray& path)
{
    close();
    if (!isRegularFile(path))
        return false;
    database_ = Database::open(path.constData(), SQLITE_OPEN_READONLY);
    return database_ && database_.execute("PRAGMA query_only = 1");
}

void RegisterFile::close()
{
    // The statements go before their database.
    readRecord_ = Statement();
    recordNumbers_ = Statement();
    firstEqual_.clear();
    count_ = Statement();
    insert_ = Statement();
    putPhoto_ = Statement();
    selectPhoto_ = Statement();
    fields_.clear();
    // Its error stays, to say why an open failed or what a last write hit.
    database_.close();
    writable_ = false;
}

// Checks the marks, then the tables, then each field row. Rows gather in a local list, and fields_
// changes only once everything has passed.
bool RegisterFile::loadLayout()
{
    Statement identity(database_, "PRAGMA application_id");
    if (!identity || identity.step() != Statement::Step::Row || identity.columnInt(0) != kApplicationId)
        return false;
    // Another version's layout is not one this build can read.
    Statement version(database_, "PRAGMA user_version");
    if (!version || version.step() != Statement::Step::Row || version.columnInt(0) != kFormatVersion)
        return false;
    // Tables, not views: a view can be any query, even one that never ends.
    Statement tables(database_,
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                     "name IN ('fields', 'records')");
    // Names are unique within a schema, so a count of 2 means that both tables exist.
    if (!tables || tables.step() != Statement::Step::Row || tables.columnInt(0) != 2)
        return false;

    Statement layout(database_, "SELECT position, name, kind, width FROM fields ORDER BY position");
    if (!layout)
        return false;
    std::vector<FieldDefinition> fields;
    Statement::Step step;
    while ((step = layout.step()) == Statement::Step::Row) {
        // The position is also the number in the column's name, so gaps are refused: after two
        // rows the next must be 3, and a 4 fails the layout.
        if (layout.columnInt(0) != static_cast<sqlite3_int64>(fields.size() + 1))
            return false;
        FieldDefinition field;
        field.name = Text::fromBytes(layout.columnBytes(1));
        // The cast itself checks nothing; validLayout() below refuses a kind other than Text.
        field.kind = static_cast<FieldKind>(layout.columnInt(2));
        const sqlite3_int64 width = layout.columnInt(3);
        // Tested in 64 bits before narrowing: 4294967316 would otherwise turn into a plausible 20.
        if (width <= 0 || width > std::numeric_limits<int>::max())
            return false;
        field.width = static_cast<int>(width);
        fields.push_back(std::move(field));
    }
    // The loop ends on a read error as well, and a list cut short by one must not pass for a
    // complete layout.
    if (step != Statement::Step::Done || !validLayout(fields))
        return false;
    fields_ = std::move(fields);
    return true;
}

int RegisterFile::columnOf(TextView fieldName) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == fieldName)
            return static_cast<int>(i + 1);
    // Positions start at 1, which leaves 0 free to mean that there is no such field.
    return 0;
}

// Prepares on first use and keeps the result. The SQL is ignored once the statement exists, so a
// given statement must be passed the same text each time. One that failed to prepare is tried
// again on the next call.
Statement& RegisterFile::prepared(Statement& statement, const std::string& sql)
{
    if (!statement)
        statement = Statement(database_, sql.c_str());
    return statement;
}

// Every value is checked before the first is bound. One wrong value refuses the whole record, and
// nothing is cut to fit.
bool RegisterFile::insertRecord(const std::vector<Text>& values)
{
    auto refuse = [](const char* why) {
        qWarning("register: record refused: %s", why);
        return false;
    };
    if (!insert_)
        return refuse("the register is not open for writing");
    if (values.size() != fields_.size())
        return refuse("wrong number of values");
    for (size_t i = 0; i < values.size(); ++i) {
        // The width is inclusive: a field of width 20 takes a value of size 20 and refuses one of
        // 21.
        if (values[i].size() > static_cast<size_t>(fields_[i].width))
            return refuse("a value is wider than its field");
        if (values[i].bytes().find('\0') != std::string_view::npos)
            return refuse("a value holds a NUL byte");
    }
    bool bound = true;
    for (size_t i = 0; i < values.size() && bound; ++i)
        bound = insert_.bindBlob(static_cast<int>(i + 1), values[i].bytes());
    const bool inserted = bound && insert_.step() == Statement::Step::Done;
    // Done after a failure too, or the next record could not be bound.
    insert_.reset();
    // refuse() logs and returns false, so it runs only when the insert did not go through.
    return inserted || refuse("insert failed");
}

std::optional<std::vector<Text>> RegisterFile::record(long long number)
{
    std::optional<std::vector<Text>> values;
    // The columns are read before the reset, which ends the life of the memory SQLite returned.
    // Result columns count from 0, so f1 is column 0.
    if (readRecord_ && readRecord_.bindInt(1, number) && readRecord_.step() == Statement::Step::Row) {
        values.emplace();
        values->reserve(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i)
            values->push_back(Text::fromBytes(readRecord_.columnBytes(static_cast<int>(i))));
    }
    readRecord_.reset();
    return values;
}

long long RegisterFile::recordCount()
{
    if (!count_)
        return 0;
    // A count that cannot be read also gives 0, so 0 alone does not prove the register empty.
    const long long records = count_.step() == Statement::Step::Row ? count_.columnInt(0) : 0;
    count_.reset();
    return records;
}

std::optional<long long> RegisterFile::firstRecordWhere(int position, TextView value, long long from,
                                                        std::optional<std::vector<Text>>* values)
{
    // The position is used both as a vector index and in the SQL text, so it is checked before
    // either.
    if (position <= 0 || static_cast<size_t>(position) > fields_.size())
        return std::nullopt;
    // A column name cannot be a bound parameter, so each field has its own statement: position 2
    // uses slot 1 and asks for "f2 = ?1".
    Statement& first = prepared(firstEqual_[static_cast<size_t>(position - 1)],
                                joined("SELECT recno FROM records WHERE f", position,
                                       " = ?1 AND recno >= ?2 ORDER BY recno LIMIT 1"));
    if (!first)
        return std::nullopt;
    std::optional<long long> found;
    // The value is bound as a BLOB, so the match is byte for byte, with case and spaces counting.
    if (first.bindBlob(1, value.bytes()) && first.bindInt(2, from) && first.step() == Statement::Step::Row) {
        found = first.columnInt(0);
        if (values)
            *values = record(*found);
    }
    first.reset();
    return found;
}

std::vector<long long> RegisterFile::recordNumbersFrom(long long from)
{
    // Collected in full and then reset, so the caller can run other statements while it goes
    // through the numbers.
    std::vector<long long> numbers;
    if (recordNumbers_ && recordNumbers_.bindInt(1, from))
        while (recordNumbers_.step() == Statement::Step::Row)
            numbers.push_back(recordNumbers_.columnInt(0));
    recordNumbers_.reset();
    return numbers;
}

bool RegisterFile::forEachRecord(const std::function<bool(long long, const std::vector<Text>&)>& visit)
{
    if (!database_ || fields_.empty())
        return false;
    const std::string sql = joined("SELECT recno, ", columnList(fields_.size()), " FROM records ORDER BY recno");
    // A statement of its own, so that visit may call record() or firstRecordWhere() without
    // disturbing the walk.
    Statement all(database_, sql.c_str());
    if (!all)
        return false;
    // The same vector is filled again for each row, so visit must copy what it wants to keep.
    std::vector<Text> values(fields_.size());
    Statement::Step step;
    while ((step = all.step()) == Statement::Step::Row) {
        // Column 0 is recno, so f1 is read from column 1.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Text::fromBytes(all.columnBytes(static_cast<int>(i + 1)));
        if (!visit(all.columnInt(0), values))
            return true;
    }
    // A stop asked for by visit returned true above; here only a walk that reached the last row
    // does.
    return step == Statement::Step::Done;
}

bool RegisterFile::setFieldWidth(int position, int width)
{
    if (position <= 0 || static_cast<size_t>(position) > fields_.size() || !writable_ || width <= 0)
        return false;
    Statement update(database_, "UPDATE fields SET width = ?1 WHERE position = ?2");
    const bool updated = update && update.bindInt(1, width) && update.bindInt(2, position) &&
                         update.step() == Statement::Step::Done;
    // insertRecord() checks against this list, so the new width holds for the next record at once.
    // Values already stored are not compared with it.
    if (updated)
        fields_[static_cast<size_t>(position - 1)].width = width;
    return updated;
}

bool RegisterFile::indexColumn(int position)
{
    if (position <= 0 || static_cast<size_t>(position) > fields_.size() || !writable_)
        return false;
    // Position 3 gives an index records_f3 on column f3. SQLite index entries end with the row
    // number, so the search by value in firstRecordWhere() finds its matches already in recno
    // order.
    const std::string name = column(static_cast<size_t>(position));
    return database_.execute(("CREATE INDEX IF NOT EXISTS records_" + name + " ON records(" + name + ")").c_str());
}

// Has three answers: true, false, and none when the schema could not be read. Callers must not
// take none for a missing table.
std::optional<bool> RegisterFile::photoTableExists()
{
    Statement table(database_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'photos'");
    if (!table || table.step() != Statement::Step::Row)
        return std::nullopt;
    return table.columnInt(0) != 0;
}

std::optional<bool> RegisterFile::hasPhotos()
{
    const std::optional<bool> table = photoTableExists();
    // Passes on both "unknown" and "no table", because a query on a missing table would fail to
    // prepare and look like a damaged file.
    if (!table || !*table)
        return table;
    // Not a count: that would walk the whole table.
    Statement any(database_, "SELECT EXISTS (SELECT 1 FROM photos)");
    if (!any || any.step() != Statement::Step::Row)
        return std::nullopt;
    return any.columnInt(0) != 0;
}

// -1 means that the count could not be read; 0 stands for a missing table as well as an empty one.
long long RegisterFile::photoCount()
{
    const std::optional<bool> table = photoTableExists();
    if (!table)
        return -1;
    if (!*table)
        return 0;
    Statement photos(database_, "SELECT count(*) FROM photos");
    if (!photos || photos.step() != Statement::Step::Row)
        return -1;
    return photos.columnInt(0);
}

bool RegisterFile::createPhotoTable()
{
    // A register that already has photos keeps them. The primary key makes IDs unique, which the
    // replacing insert in putPhoto() depends on.
    return database_.execute("CREATE TABLE IF NOT EXISTS photos (id BLOB PRIMARY KEY, jpeg BLOB NOT NULL, "
                             "width INTEGER NOT NULL, height INTEGER NOT NULL)");
}

bool RegisterFile::putPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    Statement& insert =
        prepared(putPhoto_, "INSERT OR REPLACE INTO photos (id, jpeg, width, height) VALUES (?1, ?2, ?3, ?4)");
    // The ID is bound as a BLOB here and in photoFor(). SQLite never treats text and a BLOB as
    // equal, so both sides must bind the same type.
    const bool done =
        insert && insert.bindBlob(1, idNumber.bytes()) &&
        insert.bindBlob(2, std::string_view(jpeg.constData(), static_cast<size_t>(jpeg.size()))) &&
        insert.bindInt(3, width) && insert.bindInt(4, height) && insert.step() == Statement::Step::Done;
    if (insert)
        insert.reset();
    return done;
}

std::optional<StoredPhoto> RegisterFile::photoFor(TextView idNumber, bool* damaged)
{
    if (damaged)
        *damaged = false;
    Statement& select = prepared(selectPhoto_, "SELECT jpeg, width, height FROM photos WHERE id = ?1");
    if (!select)
        return std::nullopt;
    std::optional<StoredPhoto> found;
    if (select.bindBlob(1, idNumber.bytes()) && select.step() == Statement::Step::Row) {
        // This view points into SQLite's memory and ends with the reset below; the QByteArray
        // takes a copy before that.
        const std::string_view jpeg = select.columnBytes(0);
        const sqlite3_int64 width = select.columnInt(1);
        const sqlite3_int64 height = select.columnInt(2);
        // The sizes are tested in 64 bits before the casts to int. A side of 10,000 is still
        // accepted; 0 or 10,001 reports the photo as damaged.
        if (looksLikeJpeg(jpeg) && width > 0 && height > 0 && width <= 10'000 && height <= 10'000)
            found = StoredPhoto{QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())),
                                static_cast<int>(width), static_cast<int>(height)};
        else if (damaged)
            *damaged = true;
    }
    // Ends the read transaction, so a reader never holds the file locked.
    select.reset();
    return found;
}

bool RegisterFile::copyTo(const QByteArray& path, SqliteError* error)
{
    // Opened without SQLITE_OPEN_CREATE, so the caller must have made the target file already.
    Database target = Database::open(path.constData(), SQLITE_OPEN_READWRITE);
    if (!target) {
        *error = target.error();
        return false;
    }
    // The backup copies whole database pages, so the format marks, the indexes and any photos come
    // along without being named here.
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", database_.get(), "main");
    if (!backup) {
        // When the backup cannot start, SQLite leaves the reason on the destination connection,
        // not on the source.
        target.noteFailure(sqlite3_errcode(target.get()), "backup");
        *error = target.error();
        return false;
    }
    // -1 asks for all the pages in a single step, so SQLITE_DONE is the one good result.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Finishing also frees the handle, so it is called even when the step failed. Its result alone
    // is not enough: after a step stopped by SQLITE_BUSY it can still return SQLITE_OK.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        target.noteFailure(finished != SQLITE_OK ? finished : stepped, "backup");
        *error = target.error();
        return false;
    }
    return true;
}

// True means that the check ran to its end, not that the file is sound; what it found is in
// problems.
bool RegisterFile::checkIntegrity(QStringList* problems)
{
    Statement check(database_, "PRAGMA integrity_check");
    if (!check)
        return false;
    Statement::Step step;
    while ((step = check.step()) == Statement::Step::Row) {
        const std::string_view line = check.columnBytes(0);
        // A sound database yields the single row "ok"; any other row describes one problem.
        if (line != "ok")
            *problems << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    return step == Statement::Step::Done;
}

// An empty list means that the check finished and found nothing. Failing to open or to finish is
// reported as an entry too.
QStringList integrityProblems(const QString& path)
{
    RegisterFile file;
    if (!file.openAnyForReading(QFile::encodeName(path)))
        return {QStringLiteral(u"SQLite 无法打开该文件")};
    QStringList problems;
    // SQLite's reason is given only when nothing was found before the failure; otherwise the note
    // about the interrupted check follows the findings.
    if (!file.checkIntegrity(&problems))
        problems << (problems.isEmpty() && file.error() ? QStringLiteral(u"SQLite 无法检查该文件：%1").arg(describe(file.error()))
                                                        : QStringLiteral(u"SQLite 的完整性检查中途失败"));
    return problems;
}
