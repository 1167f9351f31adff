/*
 * Wraps SQLite connections and prepared statements in owners that release them, and turns result
 * codes into bool, null or Step while logging the failure. A caller opens a Database, makes a
 * Statement on it and tests it, then binds, steps, reads columns and resets. Statements have to be
 * gone before their Database is, and a bound blob has to outlive the steps that use it.
 */
#include "register/SqliteHandles.h"

#include <QtGlobal>

#include <utility>

void warnSqlite(sqlite3* database, const char* what)
{
    // SQLite hands out a null handle when it could not allocate one, and then there is no
    // connection to ask for a message.
    qWarning("sqlite: %s: %s", what, database ? sqlite3_errmsg(database) : "out of memory");
}

void DatabaseCloser::operator()(sqlite3* database) const
{
    // sqlite3_close refuses with SQLITE_BUSY while a prepared statement remains, and the
    // connection then stays open.
    if (sqlite3_close(database) != SQLITE_OK)
        warnSqlite(database, "close");
}

Database openDatabase(const char* path, int flags)
{
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(path, &raw, flags, nullptr);
    // SQLite usually returns a handle even when opening fails, and that handle must be closed too.
    // Owning it at once covers both paths, and the warning can still read its message.
    Database database(raw);
    if (result != SQLITE_OK) {
        warnSqlite(raw, "open");
        return nullptr;
    }
    sqlite3_extended_result_codes(raw, 1);
    return database;
}

bool execute(sqlite3* database, const char* sql)
{
    if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        warnSqlite(database, sql);
        return false;
    }
    return true;
}

Statement::Statement(sqlite3* database, const char* sql)
{
    if (sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK) {
        warnSqlite(database, sql);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test a self-assignment would finalize the statement and then keep the dead
    // handle.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::Step Statement::step()
{
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    // Codes such as SQLITE_BUSY land here too: nothing is retried.
    default:
        warnSqlite(sqlite3_db_handle(statement_), sqlite3_sql(statement_));
        return Step::Failed;
    }
}

void Statement::reset()
{
    // reset repeats the last step's error, which step() has already reported
    sqlite3_reset(statement_);
    // bindBlob() leaves SQLite pointing at the caller's bytes; clearing drops those pointers
    // before the bytes go away.
    sqlite3_clear_bindings(statement_);
}

// SQLite counts parameters from 1, but the columns read below from 0.
bool Statement::bindInt(int index, sqlite3_int64 value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        warnSqlite(sqlite3_db_handle(statement_), "bind");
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
    if (sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_STATIC) !=
        SQLITE_OK) {
        warnSqlite(sqlite3_db_handle(statement_), "bind");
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
