#pragma once

#include <sqlite3.h>

#include <QString>

#include <string>
#include <string_view>

// Owning wrappers for SQLite's handles. Each SQLite call's result is checked
// where it is made: a failure is logged once here and kept, with SQLite's own
// code and words, on the connection it happened on, for the message the user
// reads.

// What SQLite said when a call failed.
struct SqliteError {
    int code = SQLITE_OK;  // the extended result code (SQLITE_IOERR_WRITE, ...)
    std::string message;   // sqlite3_errmsg's words, or sqlite3_errstr's without a connection
    int systemErrno = 0;   // sqlite3_system_errno: the system's reason behind an I/O error
    explicit operator bool() const { return code != SQLITE_OK; }
};

// The reason for a user, in Chinese where the code is a common one, with
// SQLite's own words kept: "磁盘已满（database or disk is full）".
QString describe(const SqliteError& error);

class Database {
public:
    Database() = default;
    ~Database() { close(); }
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens `path` with `flags`. On failure the result is not open and its
    // error() says why.
    static Database open(const char* path, int flags);

    explicit operator bool() const { return handle_ != nullptr; }
    sqlite3* get() const { return handle_; }
    void close();

    // Runs SQL that returns no rows.
    bool execute(const char* sql);
    // A statement that finds the file locked by another connection retries
    // for this long before it fails as busy.
    bool waitWhenBusy(int milliseconds);

    // The first failure since the connection opened (or clearError()): the
    // cause; whatever failed after it failed because of it.
    const SqliteError& error() const { return error_; }
    void clearError() { error_ = {}; }
    // Keeps the connection's current error unless one is kept already;
    // `what` names the call in the log.
    void noteFailure(int code, const char* what);

private:
    sqlite3* handle_ = nullptr;
    SqliteError error_;
};

class Statement {
public:
    Statement() = default;
    Statement(Database& database, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }

    enum class Step { Row, Done, Failed };
    Step step();
    void reset();

    bool bindInt(int index, sqlite3_int64 value);
    // The bytes are not copied: they must stay until reset(), which clears them.
    bool bindBlob(int index, std::string_view bytes);

    sqlite3_int64 columnInt(int index) const;
    // The bytes of a column of the current row, valid until the next step.
    std::string_view columnBytes(int index) const;
    bool columnIsBlob(int index) const;

private:
    Database* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// A transaction that rolls back when it goes out of scope uncommitted: a
// failure part-way, an early return, leaves the file as it was.
class Transaction {
public:
    enum class Lock { Deferred, Immediate };
    explicit Transaction(Database& database, Lock lock = Lock::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when it could not begin.
    explicit operator bool() const { return open_; }
    // False when it was not open or did not commit; it is then rolled back.
    bool commit();

private:
    Database& database_;
    bool open_ = false;
};
