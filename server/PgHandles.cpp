#include "server/PgHandles.h"

#include <QStringList>

namespace {

// libpq's words, on one line: it breaks its messages into lines (a hint
// under the error), which a door's one line of output cannot hold.
QString oneLine(const char* text)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    return lines.join(QStringLiteral(u"；"));
}

}  // namespace

QString connectionMessage(const PGconn* connection)
{
    const QString message = oneLine(PQerrorMessage(connection));
    return message.isEmpty() ? QStringLiteral(u"连接已断开") : message;
}

ServerError resultError(const PGresult* result)
{
    if (result == nullptr)
        return {ServerError::Kind::Unreachable, QStringLiteral(u"服务器没有回答"), {}};
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    ServerError error{ServerError::Kind::Statement, oneLine(PQresultErrorMessage(result)),
                      state != nullptr ? QString::fromLatin1(state) : QString()};
    // Class 08: the connection itself failed under the statement; 57P: the
    // server is shutting down or restarting (an administrator, a crash).
    if (error.sqlState.isEmpty() || error.sqlState.startsWith(QStringLiteral("08")) ||
        error.sqlState.startsWith(QStringLiteral("57P")))
        error.kind = ServerError::Kind::Unreachable;
    return error;
}

QString describe(const ServerError& error)
{
    if (error.sqlState.isEmpty())
        return error.message;
    return QStringLiteral("%1 [SQLSTATE %2]").arg(error.message, error.sqlState);
}
