#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The least a lookup by ID number asks of SQLite, written against its C API
// alone: the register's file opened as the window opens it (read-only, no
// more), one prepared statement in which SQLite finds the first record
// holding the ID, and one that reads that record's five columns while the
// first still stands on it (one read transaction: the file is locked and
// checked once). The floor of the tool's lookups.
class BareLookup {
public:
    explicit BareLookup(const QString& path);
    ~BareLookup();
    BareLookup(const BareLookup&) = delete;
    BareLookup& operator=(const BareLookup&) = delete;

    explicit operator bool() const { return first_ && read_; }

    // The number of the first record whose ID column holds exactly `id`; 0
    // when there is none.
    long long firstRecord(std::string_view id);

    // That record's five values, copied out of SQLite.
    using Values = std::array<std::string, 5>;
    std::optional<Values> find(std::string_view id);

private:
    struct CloseDatabase {
        void operator()(sqlite3* database) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
    Statement prepare(const char* sql);
    // Binds the ID and steps the search; true when it stands on a record.
    bool stepFirst(std::string_view id);

    std::unique_ptr<sqlite3, CloseDatabase> database_;
    Statement first_;
    Statement read_;
};
