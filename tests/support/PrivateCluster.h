#pragma once

#include "support/RegisterTool.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// The private PostgreSQL cluster the suite starts for the tests of the
// doors' server (tests/support/private_postgres.sh, the ctest fixture
// `postgres`), as its cluster.env describes it.
struct Cluster {
    QString socket;
    QString port;
    QString superuser;
    QString bin;
    QString log;
    QString data;
    QString owner;  // the user the server runs as, when not this one
    QString unavailable;
};

inline Cluster readCluster(const QString& envPath)
{
    Cluster cluster;
    QFile file(envPath);
    if (!file.open(QIODevice::ReadOnly)) {
        cluster.unavailable = QStringLiteral("the private cluster was not started (run the suite through ctest)");
        return cluster;
    }
    const std::pair<QByteArray, QString Cluster::*> keys[] = {
        {"PGHOST", &Cluster::socket}, {"PGPORT", &Cluster::port},   {"PGUSER", &Cluster::superuser},
        {"BINDIR", &Cluster::bin},    {"LOG", &Cluster::log},       {"DATA", &Cluster::data},
        {"OWNER", &Cluster::owner},   {"UNAVAILABLE", &Cluster::unavailable}};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        for (const auto& [key, member] : keys)
            if (equals >= 0 && line.left(equals) == key)
                cluster.*member = QString::fromUtf8(line.mid(equals + 1));
    }
    return cluster;
}

// A run with its standard output as text.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run finish(QProcess& process)
{
    const ToolRun run = finishedRun(process);
    return {run.exitCode, QString::fromUtf8(run.out), run.err};
}

// psql on the cluster: as its superuser on the socket, or as `login` over
// TCP with its password from the password file `passwords`. The SQL goes on
// standard input, never the command line.
inline Run runPsql(const Cluster& cluster, const QString& passwords, const QString& sql, const QString& database,
                   const QString& login = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD", "PGSERVICE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("PGPASSFILE"), passwords);
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                          QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
    if (login.isEmpty())
        arguments << QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                         .arg(cluster.socket, cluster.port, cluster.superuser, database);
    else
        arguments << QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3").arg(cluster.port, login, database);
    process.start(cluster.bin + QStringLiteral("/psql"), arguments);
    process.write(sql.toUtf8());
    process.closeWriteChannel();
    return finish(process);
}

// pg_ctl on the cluster, as the user it runs as.
inline Run runPgCtl(const Cluster& cluster, const QStringList& arguments)
{
    QProcess process;
    const QString pgCtlPath = cluster.bin + QStringLiteral("/pg_ctl");
    if (cluster.owner.isEmpty())
        process.start(pgCtlPath, arguments);
    else
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), cluster.owner, QStringLiteral("--"), pgCtlPath} + arguments);
    return finish(process);
}

// The SQL that makes each of `logins` a login with the password
// `passwordOf` gives it, again whatever an earlier run of the suite left.
inline QString loginsWithPasswords(const QStringList& logins,
                                   const std::function<QString(const QString&)>& passwordOf)
{
    QString sql;
    for (const QString& login : logins)
        sql += QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN"
                              " CREATE ROLE %1 LOGIN; END IF; END $$;"
                              " ALTER ROLE %1 PASSWORD '%2';\n")
                   .arg(login, passwordOf(login));
    return sql;
}

// How many times the server's log says `login` was refused for its
// password; -1 when the log cannot be read.
inline int passwordFailures(const Cluster& cluster, const QString& login)
{
    QFile log(cluster.log);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(
        log.readAll().count(QStringLiteral("password authentication failed for user \"%1\"").arg(login).toUtf8()));
}

// Servers that refuse whoever connects, by the SQL run on them after
// `server init` ("none": no init at all), with a word of what is said.
struct RefusingServer {
    const char* name;
    QString setUp;
    QString said;
};

inline std::vector<RefusingServer> refusingServers()
{
    return {{"a layout this program does not know", QStringLiteral("UPDATE admission.layout SET version = 99;"),
             QStringLiteral(u"版本 99")},
            {"not initialised", QStringLiteral("none"), QStringLiteral("server init")}};
}
