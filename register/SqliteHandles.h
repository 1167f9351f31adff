#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

// Owning wrappers for SQLite's handles. Each SQLite call's result is checked
// where it is made; a failure is logged once here with the database's message.

struct DatabaseCloser {
    void operator()(sqlite3* database) const;
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Opens `path` with `flags`; null (and a warning) when it cannot be opened.
Database openDatabase(const char* path, int flags);

// Runs SQL that returns no rows.
bool execute(sqlite3* database, const char* sql);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* database, const char* sql);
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
    sqlite3_stmt* statement_ = nullptr;
};

void warnSqlite(sqlite3* database, const char* what);
