#include "register/SqliteHandles.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <utility>

QString describe(const SqliteError& error)
{
    const QString words = QString::fromUtf8(error.message.data(), static_cast<qsizetype>(error.message.size()));
    const char16_t* chinese = nullptr;
    // SQLite says "disk I/O error" for a write past a file-size limit; the
    // system's own words say which.
    if ((error.code & 0xFF) == SQLITE_IOERR && error.systemErrno == EFBIG)
        return QStringLiteral(u"%1（超过文件大小限制）").arg(QString::fromLocal8Bit(std::strerror(EFBIG)));
    switch (error.code & 0xFF) {
    case SQLITE_FULL:
        chinese = u"磁盘已满";
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        chinese = u"不可写";
        break;
    case SQLITE_CANTOPEN:
        chinese = u"打不开";
        break;
    case SQLITE_IOERR:
        chinese = u"读写出错";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        chinese = u"文件已损坏或不是名册";
        break;
    default:
        return words;
    }
    return QStringLiteral(u"%1（%2）").arg(QString::fromUtf16(chinese), words);
}

Database::Database(Database&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

Database Database::open(const char* path, int flags)
{
    Database database;
    const int result = sqlite3_open_v2(path, &database.handle_, flags, nullptr);
    if (result != SQLITE_OK) {
        database.noteFailure(result, "open");
        sqlite3_close(database.handle_);
        database.handle_ = nullptr;
        return database;
    }
    sqlite3_extended_result_codes(database.handle_, 1);
    return database;
}

void Database::close()
{
    if (handle_ && sqlite3_close(handle_) != SQLITE_OK)
        qWarning("sqlite: close: %s", sqlite3_errmsg(handle_));
    handle_ = nullptr;
}

void Database::noteFailure(int code, const char* what)
{
    // Without a connection (out of memory at open) only the code's own words are known.
    const char* words = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
    int systemErrno = 0;
    if (handle_) {
        code = sqlite3_extended_errcode(handle_);
        systemErrno = sqlite3_system_errno(handle_);
        // The connection's errno is the last system call's, often a later
        // one of the rollback; the file keeps the errno of its failed write.
        if (systemErrno == 0 && (code & 0xFF) == SQLITE_IOERR)
            sqlite3_file_control(handle_, "main", SQLITE_FCNTL_LAST_ERRNO, &systemErrno);
    }
    qWarning("sqlite: %s: %s", what, words);
    if (!error_)
        error_ = {code, words, systemErrno};
}

bool Database::execute(const char* sql)
{
    const int result = sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        noteFailure(result, sql);
        return false;
    }
    return true;
}

bool Database::waitWhenBusy(int milliseconds)
{
    const int result = sqlite3_busy_timeout(handle_, milliseconds);
    if (result != SQLITE_OK) {
        noteFailure(result, "busy_timeout");
        return false;
    }
    return true;
}

Statement::Statement(Database& database, const char* sql) : database_(&database)
{
    const int result = sqlite3_prepare_v3(database.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK) {
        database.noteFailure(result, sql);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        database_ = other.database_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::Step Statement::step()
{
    const int result = sqlite3_step(statement_);
    switch (result) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        if (database_)
            database_->noteFailure(result, sqlite3_sql(statement_));
        return Step::Failed;
    }
}

void Statement::reset()
{
    // reset repeats the last step's error, which step() has already kept
    sqlite3_reset(statement_);
    // bindBlob() leaves SQLite pointing at the caller's bytes; clearing drops those pointers
    // before the bytes go away.
    sqlite3_clear_bindings(statement_);
}

bool Statement::bindInt(int index, sqlite3_int64 value)
{
    const int result = sqlite3_bind_int64(statement_, index, value);
    if (result != SQLITE_OK) {
        database_->noteFailure(result, "bind");
        return false;
    }
    return true;
}

bool Statement::bindBlob(int index, std::string_view bytes)
{
    // A non-null pointer keeps an empty value an empty BLOB rather than NULL.
    static const char empty = 0;
    const char* data = bytes.empty() ? &empty : bytes.data();
    // Not copied: every caller binds, steps and resets in one scope, and
    // reset() clears the bindings. An import binds five values a row.
    const int result = sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_STATIC);
    if (result != SQLITE_OK) {
        database_->noteFailure(result, "bind");
        return false;
    }
    return true;
}

sqlite3_int64 Statement::columnInt(int index) const
{
    return sqlite3_column_int64(statement_, index);
}

std::string_view Statement::columnBytes(int index) const
{
    const void* data = sqlite3_column_blob(statement_, index);
    const int size = sqlite3_column_bytes(statement_, index);
    // SQL NULL and an empty BLOB both come back as an empty view; columnIsBlob() tells them apart.
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

// Ask before columnBytes(): once a read has converted the value, SQLite leaves its type undefined.
bool Statement::columnIsBlob(int index) const
{
    return sqlite3_column_type(statement_, index) == SQLITE_BLOB;
}

Transaction::Transaction(Database& database, Lock lock) : database_(database)
{
    open_ = database_.execute(lock == Lock::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction()
{
    // SQLite has rolled back already after some failures (a full disk, an
    // I/O error): there is nothing left to end then.
    if (open_ && !sqlite3_get_autocommit(database_.get()))
        database_.execute("ROLLBACK");
}

bool Transaction::commit()
{
    if (!open_)
        return false;
    if (database_.execute("COMMIT")) {
        open_ = false;
        return true;
    }
    // A COMMIT that fails may leave the transaction open: the destructor ends it.
    if (sqlite3_get_autocommit(database_.get()))
        open_ = false;
    return false;
}
