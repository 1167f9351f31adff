#include "server/ServerSession.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A cancel is a connection of its own to the server, which libpq makes
// blocking: it runs beside the door, which waits for it this long at most
// and then drops its own connection (the server rolls back what it did not
// commit; a commit that did go through is found again by its scan's identity).
constexpr std::chrono::milliseconds kCancelWait{200};

ServerError timedOut(const char* what)
{
    return {ServerError::Kind::Unreachable, QStringLiteral(u"服务器在时限内没有%1").arg(QString::fromUtf8(what)), {}};
}

// A server that answers but cannot take a door now, for a while only: it
// is starting, stopping, recovering or full. The door goes offline rather
// than refusing its scans.
bool passing(const QString& message)
{
    static const char* const kPassing[] = {"starting up", "shutting down", "not yet accepting connections",
                                           "in recovery mode", "too many clients", "remaining connection slots"};
    for (const char* words : kPassing)
        if (message.contains(QLatin1String(words)))
            return true;
    return false;
}

}  // namespace

ServerSession::Wait ServerSession::waitFor(bool writing, Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        pollfd watched{PQsocket(connection_.get()), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
        if (watched.fd < 0)
            return Wait::Failed;
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return Wait::Ready;
        if (ready == 0)
            return Wait::TimedOut;
        if (errno != EINTR)
            return Wait::Failed;
    }
}

bool ServerSession::connect(const ServiceName& service, Deadline deadline, ServerError* error)
{
    const QByteArray text = service.text.toUtf8();
    // A URI or a connection string is expanded as "dbname"; a bare name is
    // a service of pg_service.conf. The values after it are ours.
    const bool expanded = service.isUri() || service.isConnectionString();
    const char* keywords[] = {expanded ? "dbname" : "service", "client_encoding", "application_name", nullptr};
    const char* values[] = {text.constData(), "UTF8", "admission-register", nullptr};
    connection_.reset(PQconnectStartParams(keywords, values, expanded ? 1 : 0));
    if (!connection_) {
        *error = {ServerError::Kind::Unreachable, QStringLiteral(u"内存不足"), {}};
        return false;
    }
    const auto failed = [&](ServerError found) {
        *error = std::move(found);
        connection_.reset();
        return false;
    };
    if (PQstatus(connection_.get()) == CONNECTION_BAD)
        return failed({ServerError::Kind::Unreachable, connectionMessage(connection_.get()), {}});
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    for (;;) {
        if (status == PGRES_POLLING_OK)
            break;
        if (status == PGRES_POLLING_FAILED) {
            // The server answered and refused the login: a password that is
            // wrong or missing, a role it does not know. Trying again would
            // only be refused again.
            PGconn* raw = connection_.get();
            const QString message = connectionMessage(raw);
            const bool refused = PQconnectionNeedsPassword(raw) || PQconnectionUsedPassword(raw) ||
                                 (message.contains(QStringLiteral("FATAL")) && !passing(message));
            return failed({refused ? ServerError::Kind::LoginRefused : ServerError::Kind::Unreachable, message, {}});
        }
        const Wait waited = waitFor(status == PGRES_POLLING_WRITING, deadline);
        if (waited == Wait::TimedOut)
            return failed(timedOut("接受登录"));
        if (waited == Wait::Failed)
            return failed({ServerError::Kind::Unreachable, connectionMessage(connection_.get()), {}});
        status = PQconnectPoll(connection_.get());
    }
    // The server's notices ("already exists, skipping") are not the user's
    // business; its errors come back with each statement.
    PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
    if (PQsetnonblocking(connection_.get(), 1) != 0)
        return failed({ServerError::Kind::Unreachable, connectionMessage(connection_.get()), {}});
    return true;
}

void ServerSession::cancel()
{
    PGcancel* handle = PQgetCancel(connection_.get());
    if (handle == nullptr)
        return;
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([handle, shared] {
        char reason[256];
        PQcancel(handle, reason, sizeof reason);
        PQfreeCancel(handle);
        const std::lock_guard<std::mutex> locked(shared->lock);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> locked(shared->lock);
    shared->done.wait_for(locked, kCancelWait, [&] { return shared->finished; });
}

std::optional<PgResult> ServerSession::run(const char* sql, const std::vector<ServerValue>& values,
                                           Deadline deadline, ServerError* error)
{
    return exchange(sql, &values, deadline, error);
}

std::optional<PgResult> ServerSession::exchange(const char* sql, const std::vector<ServerValue>* script,
                                                Deadline deadline, ServerError* error)
{
    // Without values, the statements go as one simple query: several may
    // run in it, in one implicit transaction unless they say otherwise.
    const std::vector<ServerValue> none;
    const std::vector<ServerValue>& values = script != nullptr ? *script : none;
    if (!connection_) {
        *error = {ServerError::Kind::Unreachable, QStringLiteral(u"没有连接服务器"), {}};
        return std::nullopt;
    }
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    constexpr Oid kBytea = 17;
    for (const ServerValue& value : values) {
        data.push_back(value.bytes.constData());
        lengths.push_back(static_cast<int>(value.bytes.size()));
        formats.push_back(value.binary ? 1 : 0);
        types.push_back(value.binary ? kBytea : 0);
    }
    PGconn* raw = connection_.get();
    const auto lost = [&](ServerError found) -> std::optional<PgResult> {
        *error = std::move(found);
        connection_.reset();
        return std::nullopt;
    };
    const int sent = script == nullptr
                         ? PQsendQuery(raw, sql)
                         : PQsendQueryParams(raw, sql, static_cast<int>(values.size()), types.data(), data.data(),
                                             lengths.data(), formats.data(), 0);
    if (sent == 0)
        return lost({ServerError::Kind::Unreachable, connectionMessage(raw), {}});
    for (;;) {
        const int flushed = PQflush(raw);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return lost({ServerError::Kind::Unreachable, connectionMessage(raw), {}});
        const Wait waited = waitFor(true, deadline);
        if (waited != Wait::Ready) {
            cancel();
            return lost(waited == Wait::TimedOut ? timedOut("收下语句") : ServerError{ServerError::Kind::Unreachable, connectionMessage(raw), {}});
        }
    }
    std::optional<PgResult> kept;
    ServerError first;
    for (;;) {
        while (PQisBusy(raw) == 0) {
            PgResult result(PQgetResult(raw));
            if (!result) {
                // A server that ended the session (shut down, restarted)
                // leaves the connection bad whatever it said.
                if (first && PQstatus(raw) == CONNECTION_BAD) {
                    first.kind = ServerError::Kind::Unreachable;
                    return lost(first);
                }
                if (first) {
                    *error = first;
                    return std::nullopt;
                }
                if (!kept)
                    return lost({ServerError::Kind::Unreachable, connectionMessage(raw), {}});
                return kept;
            }
            if (ServerError found = resultError(result.get()); found && !first)
                first = std::move(found);
            else if (!found)
                kept = std::move(result);
        }
        const Wait waited = waitFor(false, deadline);
        if (waited == Wait::TimedOut) {
            cancel();
            return lost(timedOut("回答"));
        }
        if (waited == Wait::Failed || PQconsumeInput(raw) == 0)
            return lost({ServerError::Kind::Unreachable, connectionMessage(raw), {}});
    }
}

bool ServerSession::takeNotifications(int* count, ServerError* error)
{
    *count = 0;
    // A server that ends the session says why first, then closes: what was
    // read may be the last of it, and the connection is then gone.
    if (!connection_ || PQconsumeInput(connection_.get()) == 0 || PQstatus(connection_.get()) != CONNECTION_OK) {
        *error = {ServerError::Kind::Unreachable,
                  connection_ ? connectionMessage(connection_.get()) : QStringLiteral(u"没有连接服务器"), {}};
        connection_.reset();
        return false;
    }
    while (PGnotify* notification = PQnotifies(connection_.get())) {
        PQfreemem(notification);
        ++*count;
    }
    return true;
}

bool ServerSession::execute(const char* sql, Deadline deadline, ServerError* error)
{
    return exchange(sql, nullptr, deadline, error).has_value();
}

QByteArray byteaValue(const PGresult* result, int row, int column)
{
    const char* value = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    // Text output of a bytea: "\x" and two hex digits a byte.
    if (length >= 2 && value[0] == '\\' && value[1] == 'x')
        return QByteArray::fromHex(QByteArray(value + 2, length - 2));
    return QByteArray(value, length);
}

QString textValue(const PGresult* result, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

long long integerValue(const PGresult* result, int row, int column)
{
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}
