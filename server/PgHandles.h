#pragma once

#include <libpq-fe.h>

#include <QString>

#include <memory>

// Owning handles for libpq's connection and result. A failure is described
// once, where libpq reports it, as a ServerError carrying libpq's own words
// and, when the server sent one, its SQLSTATE.

struct PgConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionClose>;

struct PgResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

// What went wrong talking to the server.
struct ServerError {
    enum class Kind {
        None,
        Unreachable,    // no answer: refused, unreachable, or silent past the deadline
        LoginRefused,   // the server answered and would not let this login in
        Statement,      // the server refused a statement: `sqlState` says why
    };
    Kind kind = Kind::None;
    QString message;   // libpq's words, or ours for a deadline
    QString sqlState;  // "28P01", "42501", ...; empty when the server sent none
    explicit operator bool() const { return kind != Kind::None; }
};

// libpq's message of a connection, trimmed of its last line break.
QString connectionMessage(const PGconn* connection);

// The error a result holds, or none for a result that succeeded.
ServerError resultError(const PGresult* result);

// The reason as the user reads it: libpq's words, with the SQLSTATE.
QString describe(const ServerError& error);
