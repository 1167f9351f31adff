/*
 * Sets up a PostgreSQL database for a load test of door processes and afterwards counts what it
 * holds. prepare() goes from the cluster's own database to a fresh one, lets the admission tool
 * fill it, adds the floor's table, then writes the login's files and points the environment at
 * them. The connection it leaves in venue_ is the one readBack() queries, so prepare() must have
 * succeeded first, and processes meant to use the login must start after it.
 */
#include "LoadServer.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdlib>

namespace {

// kFloorTable spells this name out in its grants, so the two change together.
const char* const kLogin = "bench_door";
// Goes into the SQL unquoted, so it must stay a plain lower-case identifier.
const char* const kDatabase = "admission_bench_venue";

PgConnection connectTo(const QString& conninfo, QString* error)
{
    PgConnection connection(PQconnectdb(conninfo.toUtf8().constData()));
    // PQconnectdb hands back an object even when connecting failed, so the status decides, not the
    // pointer alone.
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        *error = QStringLiteral("cannot connect (%1): %2").arg(conninfo, connectionMessage(connection.get()));
        return nullptr;
    }
    // libpq prints notices to standard error by default, such as the one DROP ... IF EXISTS gives
    // when there is nothing to drop.
    PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

// Runs `sql`, one or more statements; the result of the last.
std::optional<PgResult> run(PGconn* connection, const QByteArray& sql, QString* error)
{
    // Statements sent in one PQexec share one transaction unless they say otherwise: if one fails,
    // none of them stays.
    PgResult result(PQexec(connection, sql.constData()));
    if (const ServerError failed = resultError(result.get())) {
        *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(sql.left(80)), describe(failed));
        return std::nullopt;
    }
    return result;
}

// A file only this user may read, written whole.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    // The permissions are narrowed before the first byte is written, and flush() brings out a
    // write error that buffering would hide.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// 32 hex digits from the system's generator.
QByteArray newPassword()
{
    QByteArray password;
    // Each round gives 32 bits as eight digits; the padding keeps the length fixed, so 0xabc
    // becomes 00000abc.
    for (int i = 0; i < 4; ++i)
        password += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return password;
}

// Inserting draws scan from the sequence behind bigserial, hence the grant on it. The last grant
// needs the role admission_door, which nothing in this SQL creates, so it runs after the tool's
// init.
constexpr const char* kFloorTable = R"SQL(
CREATE SCHEMA bench_floor;
CREATE TABLE bench_floor.arrivals (
  scan bigserial PRIMARY KEY, id_number bytea NOT NULL, sitting bytea NOT NULL, round integer NOT NULL,
  room bytea NOT NULL, local_time text NOT NULL, time_zone text NOT NULL, door text NOT NULL,
  UNIQUE (id_number, sitting, round));
CREATE INDEX ON bench_floor.arrivals (sitting);
GRANT USAGE ON SCHEMA bench_floor TO bench_door;
GRANT INSERT ON bench_floor.arrivals TO bench_door;
GRANT USAGE ON SEQUENCE bench_floor.arrivals_scan_seq TO bench_door;
GRANT admission_door TO bench_door;
)SQL";

}  // namespace

bool LoadServer::prepare(const QString& admin, const QString& tool, const QString& registerPath,
                         const QString& folder, int connections, QString* error)
{
    PgConnection cluster = connectTo(admin + QStringLiteral(" dbname=postgres"), error);
    if (!cluster)
        return false;
    std::optional<PgResult> most = run(cluster.get(), "SHOW max_connections", error);
    if (!most)
        return false;
    const int allowed = std::atoi(PQgetvalue(most->get(), 0, 0));
    if (allowed < connections) {
        *error = QStringLiteral("the cluster takes %1 connections, the run needs %2").arg(allowed).arg(connections);
        return false;
    }
    // The password goes to the server as its SCRAM verifier: the words
    // themselves are only ever in the password file.
    const QByteArray password = newPassword();
    // Naming the algorithm keeps libpq from asking the server for its default.
    char* verifier = PQencryptPasswordConn(cluster.get(), password.constData(), kLogin, "scram-sha-256");
    if (verifier == nullptr) {
        *error = QStringLiteral("PQencryptPasswordConn: ") + connectionMessage(cluster.get());
        return false;
    }
    // The literal comes back with its quotes, so the statement below adds none.
    char* literal = PQescapeLiteral(cluster.get(), verifier, std::strlen(verifier));
    PQfreemem(verifier);
    // Dropping or creating a database cannot run inside a transaction block, so each statement
    // below is a run() of its own. The database goes before the role, because a role that still
    // holds privileges in a database cannot be dropped.
    const QByteArray createLogin = QByteArray("CREATE ROLE ") + kLogin + " LOGIN PASSWORD " + literal;
    PQfreemem(literal);
    // Made again whatever an earlier run on this cluster left.
    if (!run(cluster.get(), QByteArray("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)", error) ||
        !run(cluster.get(), QByteArray("DROP ROLE IF EXISTS ") + kLogin, error) ||
        !run(cluster.get(), QByteArray("CREATE DATABASE ") + kDatabase, error) ||
        !run(cluster.get(), createLogin, error))
        return false;

    // Appending works because admin is in keyword=value form and names no database.
    const QString venue = admin + QStringLiteral(" dbname=") + QString::fromLatin1(kDatabase);
    const QString log = QDir(folder).filePath(QStringLiteral("server-init.log"));
    const childprocess::Finished init = childprocess::run(
        tool, {QStringLiteral("server"), QStringLiteral("init"), venue, registerPath}, folder, log, false);
    if (!init.ok) {
        QFile said(log);
        said.open(QIODevice::ReadOnly);
        *error = QStringLiteral("admission-register server init failed: ") + QString::fromUtf8(said.readAll());
        return false;
    }
    venue_ = connectTo(venue, error);
    if (!venue_ || !run(venue_.get(), kFloorTable, error))
        return false;

    const QString passwords = QDir(folder).filePath(QStringLiteral("pgpass"));
    const QString services = QDir(folder).filePath(QStringLiteral("pg_service.conf"));
    const QByteArray port = PQport(cluster.get());
    // libpq matches this line by host, port, database and user, so they must agree with the
    // service entry below. The password is hex and needs no escaping of colons or backslashes.
    const QByteArray login = "127.0.0.1:" + port + ":" + kDatabase + ":" + kLogin + ":" + password + "\n";
    const QByteArray entry = "[" + service().toUtf8() + "]\nhost=127.0.0.1\nport=" + port + "\ndbname=" + kDatabase +
                             "\nuser=" + kLogin + "\n";
    // libpq ignores a password file that group or others can access.
    if (!writePrivate(passwords, login, error) || !writePrivate(services, entry, error))
        return false;
    // The service entry sets only host, so a leftover PGHOSTADDR would still choose the address,
    // and PGPASSWORD would be used before the password file.
    for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD", "PGSERVICE"})
        ::unsetenv(name);
    ::setenv("PGPASSFILE", QFile::encodeName(passwords).constData(), 1);
    ::setenv("PGSERVICEFILE", QFile::encodeName(services).constData(), 1);
    // No pg_service.conf of the machine's takes part.
    ::setenv("PGSYSCONFDIR", QFile::encodeName(folder).constData(), 1);
    return true;
}

// Fills kept only when all four queries succeeded; if several fail, error holds the last one's
// message.
bool LoadServer::readBack(Kept* kept, QString* error)
{
    // Counts pairs of candidate and sitting, not arrivals: three arrivals with one voided leave
    // two live and add 1. Rounds are not told apart.
    std::optional<PgResult> twice = run(
        venue_.get(),
        "SELECT count(*) FROM (SELECT 1 FROM admission.arrivals a"
        " WHERE NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan)"
        " GROUP BY a.id_number, a.sitting HAVING count(*) > 1) t",
        error);
    std::optional<PgResult> conflicts = run(venue_.get(), "SELECT count(*) FROM admission.conflicts", error);
    // id_number is bytea, which would otherwise arrive as escaped bytes rather than the ID's text.
    std::optional<PgResult> passes = run(
        venue_.get(), "SELECT door, convert_from(id_number, 'UTF8') FROM admission.scans WHERE verdict = 7", error);
    std::optional<PgResult> floor = run(venue_.get(), "SELECT count(*) FROM bench_floor.arrivals", error);
    if (!twice || !conflicts || !passes || !floor)
        return false;
    kept->liveTwice = std::atoll(PQgetvalue(twice->get(), 0, 0));
    kept->conflicts = std::atoll(PQgetvalue(conflicts->get(), 0, 0));
    kept->floorRows = std::atoll(PQgetvalue(floor->get(), 0, 0));
    // A set, so the same door and ID number kept twice count once; entries already in passes stay.
    for (int row = 0; row < PQntuples(passes->get()); ++row)
        kept->passes.insert({PQgetvalue(passes->get(), row, 0), PQgetvalue(passes->get(), row, 1)});
    return true;
}
