/*
 * Looks a record up by ID number with two prepared statements on one read-only connection. The
 * constructor opens the file and prepares both; stepFirst() then runs the search, and its callers
 * read the row and reset the statement for the next call. When opening or preparing fails, a
 * statement stays null and the object tests false, so test it before any lookup.
 */
#include "BareLookup.h"

#include <QFile>

#include <sqlite3.h>

void BareLookup::CloseDatabase::operator()(sqlite3* database) const { sqlite3_close(database); }
void BareLookup::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

BareLookup::BareLookup(const QString& path)
{
    sqlite3* database = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a connection even when opening fails, so it is owned before the status
    // is looked at.
    database_.reset(database);
    if (opened != SQLITE_OK)
        return;
    // f2 is the ID number's column in the register's layout.
    first_ = prepare("SELECT recno FROM records WHERE f2 = ?1 AND recno >= ?2 ORDER BY recno LIMIT 1");
    read_ = prepare("SELECT f1, f2, f3, f4, f5 FROM records WHERE recno = ?1");
}

BareLookup::~BareLookup() = default;

BareLookup::Statement BareLookup::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool BareLookup::stepFirst(std::string_view id)
{
    sqlite3_stmt* first = first_.get();
    // The ID is bound as a blob, because SQLite never finds a blob equal to a text value.
    // SQLITE_STATIC makes no copy, so the caller's bytes must last until the step is done.
    return sqlite3_bind_blob(first, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC) ==
               SQLITE_OK &&
           sqlite3_bind_int64(first, 2, 1) == SQLITE_OK && sqlite3_step(first) == SQLITE_ROW;
}

long long BareLookup::firstRecord(std::string_view id)
{
    // The number is taken before the reset, which ends the row. Record numbers are searched from
    // 1, so 0 is free to mean none.
    const long long found = stepFirst(id) ? sqlite3_column_int64(first_.get(), 0) : 0;
    sqlite3_reset(first_.get());
    return found;
}

std::optional<BareLookup::Values> BareLookup::find(std::string_view id)
{
    std::optional<Values> values;
    // The row is read while the search still stands on it, so both share the
    // search's read transaction and the file is locked and checked once.
    if (stepFirst(id)) {
        sqlite3_stmt* read = read_.get();
        if (sqlite3_bind_int64(read, 1, sqlite3_column_int64(first_.get(), 0)) == SQLITE_OK &&
            sqlite3_step(read) == SQLITE_ROW) {
            values.emplace();
            for (int column = 0; column < 5; ++column) {
                // SQLite gives a null pointer for NULL and for an empty blob; both become an empty
                // string.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, column));
                (*values)[static_cast<size_t>(column)].assign(
                    bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(read, column)));
            }
        }
        sqlite3_reset(read);
    }
    sqlite3_reset(first_.get());
    return values;
}
