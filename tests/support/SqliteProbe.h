#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVector>

// Reads a database file the way an outside user with the sqlite3 shell would,
// independently of the program's own store.
class SqliteProbe {
public:
    explicit SqliteProbe(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~SqliteProbe() { sqlite3_close(db_); }
    SqliteProbe(const SqliteProbe&) = delete;
    SqliteProbe& operator=(const SqliteProbe&) = delete;

    // Every row of a query, each column as bytes; empty on any failure.
    QVector<QVector<QByteArray>> rows(const char* sql) const
    {
        QVector<QVector<QByteArray>> result;
        sqlite3_stmt* statement = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            return result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVector<QByteArray> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, i));
                row.push_back(QByteArray(data ? data : "", sqlite3_column_bytes(statement, i)));
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    QByteArray value(const char* sql) const
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.front().isEmpty() ? QByteArray() : all.front().front();
    }

private:
    sqlite3* db_ = nullptr;
};
