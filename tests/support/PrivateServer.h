#pragma once

#include "support/MadeUpCandidates.h"
#include "support/PrivateCluster.h"
#include "support/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

// The doors' server for real: the built admission-register against a private
// PostgreSQL cluster started outside the test (support/PrivateCluster.h; the
// test is built with its cluster.env as CLUSTER_ENV), each test in a
// database of its own. Its door logins need passwords, which come from a
// password file the test writes, as a venue's would.

inline const QString kDoorA = QStringLiteral("door_a");
inline const QString kDoorB = QStringLiteral("door_b");
inline const QString kWrongDoor = QStringLiteral("door_wrong");

inline QString passwordOf(const QString& login) { return QStringLiteral("secret-of-") + login; }

struct Sitter {
    QString name;
    QString id;
    QString admissionNumber;
};

inline std::vector<Sitter> sitters(int first, int count = 4)
{
    std::vector<Sitter> all;
    for (int i = first; i < first + count; ++i)
        all.push_back({madeUpName(i), madeUpId(i), QStringLiteral("KSZX-01-%1").arg(i % 100, 2, 10, QChar(u'0'))});
    return all;
}

// The door's answer line to one scan written to its standard input.
inline QString answerTo(QProcess& door, const QString& id)
{
    door.write((id + u'\n').toUtf8());
    QByteArray line;
    while (!line.endsWith('\n') && door.waitForReadyRead(60000))
        line += door.readLine();
    return QString::fromUtf8(line);
}

// What a test of the server holds: the cluster, the logins of two doors and
// one with a wrong password, and per test a work folder with the register
// of `sitters_`, a database, and the password file. A test class derives
// from it (after QObject) and calls its steps from initTestCase(), init()
// and cleanup().
class PrivateServerFixture {
protected:
    // Reads the cluster and makes the doors' logins, again with known
    // passwords whatever an earlier run of the suite left. Skips the test
    // without a cluster.
    void prepareLogins()
    {
        cluster_ = readCluster(QStringLiteral(CLUSTER_ENV));
        if (!cluster_.unavailable.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server for the tests: ") + cluster_.unavailable));
        const Run made =
            psql(loginsWithPasswords({kDoorA, kDoorB, kWrongDoor}, passwordOf), QStringLiteral("postgres"));
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    }

    // A fresh folder and database, and a register of `candidates` sitters.
    void openVenue(int candidates = 4)
    {
        folder_ = std::make_unique<WorkFolder>();
        passwords_ = folder_->file(QStringLiteral("pgpass"));
        QString lines;
        for (const QString& login : {kDoorA, kDoorB})
            lines += QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(cluster_.port, login, passwordOf(login));
        lines += QStringLiteral("127.0.0.1:%1:*:%2:not-its-password\n").arg(cluster_.port, kWrongDoor);
        writeFile(passwords_, lines.toUtf8());
        QVERIFY(QFile::setPermissions(passwords_, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        static std::atomic<int> made{0};
        database_ = QStringLiteral("venue_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        const Run created = psql(QStringLiteral("CREATE DATABASE %1;").arg(database_), QStringLiteral("postgres"));
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        sitters_ = sitters(1, candidates);
        importRegister(folder_->path(), sitters_);
    }

    void closeVenue()
    {
        psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE);").arg(database_), QStringLiteral("postgres"));
        folder_.reset();
    }

    // psql on the cluster: as its superuser on the socket, or as `login`
    // over TCP with its password from the test's password file. The SQL goes
    // on standard input, never the command line.
    Run psql(const QString& sql, const QString& database, const QString& login = {})
    {
        return runPsql(cluster_, passwords_, sql, database, login);
    }

    QString scalar(const QString& sql)
    {
        const Run run = psql(sql, database_);
        if (run.exitCode != 0)
            return QStringLiteral("psql failed: ") + run.err;
        return run.out.trimmed();
    }

    // What `sql` gives once it is `expected`: what the server does for a
    // door goes on without the test, which looks again, a bounded number of
    // times far beyond what any machine needs, and then says what it found.
    QString scalarOnceItIs(const QString& sql, const QString& expected)
    {
        QString found;
        for (int tries = 0; tries < 500 && found != expected; ++tries)
            found = scalar(sql);
        return found;
    }

    // How many sessions of `logins` wait on a lock, once `expected` do.
    QString sessionsWaitingOnALock(const QStringList& logins, int expected)
    {
        return scalarOnceItIs(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename IN ('%1')"
                                             " AND wait_event_type = 'Lock';")
                                  .arg(logins.join(QStringLiteral("', '"))),
                              QString::number(expected));
    }

    QProcessEnvironment toolEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD", "PGSERVICE", "PGSYSCONFDIR"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("PGPASSFILE"), passwords_);
        // No service file of the machine's or the user's takes part.
        environment.insert(QStringLiteral("PGSERVICEFILE"), folder_->file(QStringLiteral("no-services.conf")));
        environment.insert(QStringLiteral("PGSYSCONFDIR"), folder_->path());
        return environment;
    }

    Run tool(const QStringList& arguments, const QByteArray& input = {}, const QString& folder = {})
    {
        QProcess process;
        process.setWorkingDirectory(folder.isEmpty() ? folder_->path() : folder);
        process.setProcessEnvironment(toolEnvironment());
        process.start(QStringLiteral(ADMISSION_REGISTER_BINARY), arguments);
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    QString doorService(const QString& login) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(login, cluster_.port, database_);
    }

    QString adminService() const
    {
        return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
            .arg(cluster_.socket, cluster_.port, cluster_.superuser, database_);
    }

    void importRegister(const QString& folder, const std::vector<Sitter>& all)
    {
        QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
        for (const Sitter& one : all)
            sheet += QStringLiteral("%1,%2,%3,%4,\n").arg(one.name, one.id, one.admissionNumber, kMorning);
        writeFile(QDir(folder).filePath(QStringLiteral("sheet.csv")), sheet.toUtf8());
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(ADMISSION_REGISTER_BINARY),
                      {QStringLiteral("import"), QStringLiteral("sheet.csv")});
        const Run imported = finish(process);
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    }

    // Another door's machine: a folder with its own copy of the register.
    std::unique_ptr<QTemporaryDir> otherDoorsMachine()
    {
        auto machine = std::make_unique<QTemporaryDir>();
        if (!machine->isValid() ||
            !QFile::copy(folder_->file(kRegisterFile), QDir(machine->path()).filePath(kRegisterFile)))
            return nullptr;
        return machine;
    }

    void initServer()
    {
        const Run initialised = tool({QStringLiteral("server"), QStringLiteral("init"), adminService()});
        QVERIFY2(initialised.exitCode == 0, qPrintable(initialised.err));
        const Run granted = psql(QStringLiteral("GRANT admission_door TO %1, %2;").arg(kDoorA, kDoorB), database_);
        QVERIFY2(granted.exitCode == 0, qPrintable(granted.err));
    }

    // `arrive -` at the door `name`, logged in as `login`, waiting for
    // scans; in `folder`, the door's machine, by default the test's.
    void startDoor(QProcess& door, const QString& name, const QString& login, const QString& folder = {})
    {
        door.setWorkingDirectory(folder.isEmpty() ? folder_->path() : folder);
        door.setProcessEnvironment(toolEnvironment());
        door.start(QStringLiteral(ADMISSION_REGISTER_BINARY),
                   {QStringLiteral("arrive"), QStringLiteral("-"), QStringLiteral("--door"), name,
                    QStringLiteral("--server"), doorService(login)});
    }

    // A psql session holding a table of the server's (the arrivals, the
    // scans) in EXCLUSIVE mode: it may be read, not added to, until the
    // session commits.
    void holdTableLock(QProcess& locker, const QString& table = QStringLiteral("arrivals"))
    {
        locker.start(cluster_.bin + QStringLiteral("/psql"),
                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                      QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                          .arg(cluster_.socket, cluster_.port, cluster_.superuser, database_)});
        locker.write(QStringLiteral("BEGIN; LOCK TABLE admission.%1 IN EXCLUSIVE MODE; SELECT 'locked';\n")
                         .arg(table)
                         .toUtf8());
        QVERIFY(locker.waitForReadyRead(60000));
        QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));
    }

    void releaseTableLock(QProcess& locker)
    {
        locker.write("COMMIT;\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(60000));
    }

    // pg_ctl on the cluster, as the user it runs as.
    Run pgCtl(const QStringList& arguments) { return runPgCtl(cluster_, arguments); }

    Cluster cluster_;
    std::unique_ptr<WorkFolder> folder_;
    QString database_;
    QString passwords_;
    std::vector<Sitter> sitters_;
};
