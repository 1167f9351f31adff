#pragma once

#include "server/PgHandles.h"
#include "server/ServiceName.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// One value sent with a statement: text, or bytes (a bytea) sent as they are.
struct ServerValue {
    QByteArray bytes;
    bool binary = false;
    static ServerValue text(const QString& value) { return {value.toUtf8(), false}; }
    static ServerValue data(std::string_view value)
    {
        return {QByteArray(value.data(), static_cast<qsizetype>(value.size())), true};
    }
};

// A connection to the venue's server with deadlines of our own: libpq's
// connect_timeout counts whole seconds and its statements wait for ever,
// and a door must give its verdict in time whether the server is stopped,
// unreachable, or takes the connection and never answers. The connection is
// made without blocking and every statement is sent without blocking; one
// that outlives its deadline is cancelled on the server.
class ServerSession {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline after(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

    // Connects to `service` as the login libpq finds for it (its password
    // from ~/.pgpass or PGPASSFILE). False with `error` said.
    bool connect(const ServiceName& service, Deadline deadline, ServerError* error);
    bool connected() const { return connection_ != nullptr; }
    void close() { connection_.reset(); }

    // Runs one statement with $1, $2 ... as `values`; its rows come back as
    // text. None with `error` said when it failed or ran out of time.
    std::optional<PgResult> run(const char* sql, const std::vector<ServerValue>& values, Deadline deadline,
                                ServerError* error);
    // Runs statements that take no values and return no rows.
    bool execute(const char* sql, Deadline deadline, ServerError* error);

    PGconn* get() const { return connection_.get(); }
    // The connection's socket, for a window to watch (QSocketNotifier);
    // -1 when not connected.
    int socket() const { return connection_ ? PQsocket(connection_.get()) : -1; }
    // Reads what the server sent without waiting and counts the
    // notifications among it (LISTEN). False when the connection is lost.
    bool takeNotifications(int* count, ServerError* error);

private:
    enum class Wait { Ready, TimedOut, Failed };
    Wait waitFor(bool writing, Deadline deadline);
    void cancel();
    // `values` null: `sql` is a script of statements without values.
    std::optional<PgResult> exchange(const char* sql, const std::vector<ServerValue>* values, Deadline deadline,
                                     ServerError* error);

    PgConnection connection_;
};

// A bytea column read back as text ("\x4142"): its bytes.
QByteArray byteaValue(const PGresult* result, int row, int column);
QString textValue(const PGresult* result, int row, int column);
long long integerValue(const PGresult* result, int row, int column);
