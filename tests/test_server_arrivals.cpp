#include "support/MarkedToolRun.h"
#include "support/PrivateServer.h"
#include "server/ServerArrivalsStore.h"
#include "server/ServerCheckIn.h"
#include "platform/Clock.h"
#include "venue/CheckInRegister.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The doors' server for real (support/PrivateServer.h): server init, and
// arrive, absent and arrivals with --server, against the suite's cluster.
namespace {

// A TCP port on 127.0.0.1 that listens and never accepts: a connection made
// to it stays in its queue, where the test can see it.
class Listener {
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    bool connectionWaiting() const
    {
        pollfd watched{fd_, POLLIN, 0};
        return ::poll(&watched, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

class ServerArrivalsTest : public QObject, protected PrivateServerFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initIsIdempotent();
    void foreignTablesAreRefused();
    void passwordOnTheCommandLineIsRefused_data();
    void passwordOnTheCommandLineIsRefused();
    void wrongPasswordIsRefusedOnce();
    void twoDoorsScanningOneCandidateAtOnce();
    void doorCannotChangeRows_data();
    void doorCannotChangeRows();
    void refusedServersRecordNothing_data();
    void refusedServersRecordNothing();
    void arrivalIsAnnouncedWithoutPersonalData();
    void overviewHearsEachArrival();
    void doorHearsOtherDoorsArrivals();
    void roomCountsFollowArrivalsAndVoids();
    void silentServerLeavesTheDoorOffline();
    void offlineArrivalMeetingAnotherDoorsIsAConflict();
    void serverKilledDuringTheMorning_data();
    void serverKilledDuringTheMorning();
    void commitThatHangsIsCancelledAndKeptOffline();
    void doorKilledBetweenDeliveryAndItsNote();

private:
    // This process's libpq finds the doors' passwords as the tool's does.
    void connectAsTheTool() const;
};

void ServerArrivalsTest::initTestCase() { prepareLogins(); }

void ServerArrivalsTest::init() { openVenue(); }

void ServerArrivalsTest::cleanup() { closeVenue(); }

void ServerArrivalsTest::initIsIdempotent()
{
    initServer();
    const Run first = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), QStringLiteral(u"东门"),
                            QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(first.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(first.out));
    // Again on a server in use: nothing it holds is lost or made twice.
    initServer();
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.layout;")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("1"));
    const Run again = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), QStringLiteral(u"西门"),
                            QStringLiteral("--server"), doorService(kDoorB)});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.out.startsWith(QStringLiteral(u"已签到\t")), qPrintable(again.out));
    QVERIFY2(again.out.trimmed().endsWith(QStringLiteral(u"\t东门")), qPrintable(again.out));
    // The roles log in nowhere and have no password.
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(rolname || ':' || rolcanlogin || ':' || (rolpassword IS NULL),"
                                   " ',' ORDER BY rolname) FROM pg_authid"
                                   " WHERE rolname IN ('admission_door', 'admission_admin');")),
             QStringLiteral("admission_admin:false:true,admission_door:false:true"));
}

void ServerArrivalsTest::foreignTablesAreRefused()
{
    const Run theirs = psql(QStringLiteral("CREATE SCHEMA admission; CREATE TABLE admission.arrivals (note text);"
                                           " INSERT INTO admission.arrivals VALUES ('theirs');"),
                            database_);
    QVERIFY2(theirs.exitCode == 0, qPrintable(theirs.err));
    const Run refused = tool({QStringLiteral("server"), QStringLiteral("init"), adminService()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral(u"别的程序")), qPrintable(refused.err));
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(table_name || '.' || column_name, ',')"
                                   " FROM information_schema.columns WHERE table_schema = 'admission';")),
             QStringLiteral("arrivals.note"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                                   " WHERE n.nspname = 'admission';")),
             QStringLiteral("0"));
    QCOMPARE(scalar(QStringLiteral("SELECT note FROM admission.arrivals;")), QStringLiteral("theirs"));
}

void ServerArrivalsTest::passwordOnTheCommandLineIsRefused_data()
{
    QTest::addColumn<QString>("service");  // %1: the port
    QTest::addColumn<QByteArray>("serviceFile");
    QTest::newRow("URI with a password") << QStringLiteral("postgresql://door_a:secret@127.0.0.1:%1/venue")
                                         << QByteArray();
    QTest::newRow("URI with a password parameter")
        << QStringLiteral("postgresql://door_a@127.0.0.1:%1/venue?password=secret") << QByteArray();
    QTest::newRow("connection string") << QStringLiteral("host=127.0.0.1 port=%1 password=secret dbname=venue")
                                       << QByteArray();
    QTest::newRow("service entry with a password")
        << QStringLiteral("venue") << QByteArray("# the venue's server\n[other]\nhost=elsewhere\n\n"
                                                 "[venue]\nhost=127.0.0.1\nport=%1\n password = secret\n");
    QTest::newRow("URI naming such a service")
        << QStringLiteral("postgresql://127.0.0.1:%1/venue?service=venue")
        << QByteArray("[venue]\npassword=secret\n");
}

void ServerArrivalsTest::passwordOnTheCommandLineIsRefused()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, serviceFile);
    const Listener listener;
    QVERIFY(listener.port() != 0);
    const QString port = QString::number(listener.port());
    if (!serviceFile.isEmpty())
        writeFile(folder_->file(QStringLiteral("no-services.conf")), QString::fromUtf8(serviceFile).replace(QStringLiteral("%1"), port).toUtf8());
    for (const QStringList& command :
         {QStringList{QStringLiteral("arrive"), sitters_[0].id}, QStringList{QStringLiteral("absent"), QStringLiteral("-o"), QStringLiteral("a.csv")},
          QStringList{QStringLiteral("arrivals"), QStringLiteral("-o"), QStringLiteral("b.csv")}}) {
        const Run refused = tool(command + QStringList{QStringLiteral("--server"), service.arg(port)});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral(u"含有密码")), qPrintable(refused.err));
        QVERIFY2(!refused.err.contains(QStringLiteral(u"连不上")), qPrintable(refused.err));
        QVERIFY2(refused.out.isEmpty(), qPrintable(refused.out));
    }
    const Run init = tool({QStringLiteral("server"), QStringLiteral("init"), service.arg(port)});
    QCOMPARE(init.exitCode, 2);
    QVERIFY2(!listener.connectionWaiting(), "the program connected before refusing the password");
    QVERIFY(!QFile::exists(QStringLiteral(u"例子.arrivals")));
}

void ServerArrivalsTest::wrongPasswordIsRefusedOnce()
{
    initServer();
    QVERIFY2(psql(QStringLiteral("GRANT admission_door TO %1;").arg(kWrongDoor), database_).exitCode == 0,
             "grant failed");
    const auto failures = [&] { return passwordFailures(cluster_, kWrongDoor); };
    const int before = failures();
    QVERIFY2(before >= 0, "cannot read the server's log");
    const Run refused = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kWrongDoor)});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral(u"服务器拒绝了登录")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("password authentication failed")), qPrintable(refused.err));
    QVERIFY2(!refused.err.contains(QStringLiteral("not-its-password")), "the password was shown");
    QVERIFY2(refused.out.isEmpty(), qPrintable(refused.out));
    QCOMPARE(failures(), before + 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("0"));
    QVERIFY(!QFile::exists(QStringLiteral(u"例子.arrivals")));
}

void ServerArrivalsTest::twoDoorsScanningOneCandidateAtOnce()
{
    initServer();
    const QStringList doors{QStringLiteral(u"东门"), QStringLiteral(u"西门")};
    const QStringList logins{kDoorA, kDoorB};
    QProcess door[2];
    for (int i = 0; i < 2; ++i) {
        startDoor(door[i], doors[i], logins[i]);
        // A scan of its own first: the door is connected and waiting.
        const QString own = answerTo(door[i], sitters_[static_cast<size_t>(1 + i)].id);
        QVERIFY2(own.startsWith(QStringLiteral(u"通过")), qPrintable(own));
    }
    // Both doors' arrivals wait on a lock the test holds, and go on at
    // the same moment when it lets go: the server's unique key alone decides.
    QProcess locker;
    holdTableLock(locker);
    if (QTest::currentTestFailed())
        return;
    for (QProcess& each : door) {
        each.write((sitters_[0].id + u'\n').toUtf8());
        QVERIFY(each.waitForBytesWritten(60000));
    }
    QCOMPARE(sessionsWaitingOnALock({kDoorA, kDoorB}, 2), QStringLiteral("2"));
    releaseTableLock(locker);

    QStringList lines[2];
    for (int i = 0; i < 2; ++i) {
        door[i].closeWriteChannel();
        QVERIFY(door[i].waitForFinished(60000));
        lines[i] = QString::fromUtf8(door[i].readAllStandardOutput()).trimmed().split(u'\t');
    }
    const int winner = lines[0][0] == QStringLiteral(u"通过") ? 0 : 1;
    const int loser = 1 - winner;
    QCOMPARE(lines[winner][0], QStringLiteral(u"通过"));
    QCOMPARE(door[winner].exitCode(), 0);
    QCOMPARE(lines[loser].size(), 7);
    QCOMPARE(lines[loser][0], QStringLiteral(u"已签到"));
    QCOMPARE(lines[loser][1], sitters_[0].id);
    QCOMPARE(lines[loser][6], doors[winner]);
    QCOMPARE(door[loser].exitCode(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("3"));
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(verdict::text, ',' ORDER BY verdict) FROM admission.scans;")),
             QStringLiteral("4,7,7,7"));
}

void ServerArrivalsTest::doorCannotChangeRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("update an arrival") << QStringLiteral("UPDATE admission.arrivals SET door = 'x';");
    QTest::newRow("delete an arrival") << QStringLiteral("DELETE FROM admission.arrivals;");
    QTest::newRow("delete a void") << QStringLiteral("DELETE FROM admission.voids;");
    QTest::newRow("update a scan") << QStringLiteral("UPDATE admission.scans SET verdict = 7;");
    QTest::newRow("truncate the scans") << QStringLiteral("TRUNCATE admission.scans CASCADE;");
    QTest::newRow("insert an arrival beside the function")
        << QStringLiteral("INSERT INTO admission.arrivals VALUES (999, '', '', 5, '', '', '', '');");
    QTest::newRow("rebind the server") << QStringLiteral("UPDATE admission.layout SET fingerprint = '';");
    QTest::newRow("change a room's count") << QStringLiteral("UPDATE admission.room_counts SET arrived = 0;");
    QTest::newRow("call a count's trigger") << QStringLiteral("SELECT admission.count_arrival();");
    QTest::newRow("void any arrival")
        << QStringLiteral("SELECT * FROM admission.void_arrival(1, gen_random_uuid(), '', '', '');");
    QTest::newRow("void without the door's undo")
        << QStringLiteral("SELECT * FROM admission.void_one(1, gen_random_uuid(), '', '', '', '');");
    QTest::newRow("a pass kept as a refused scan")
        << QStringLiteral("SELECT admission.keep_scan(gen_random_uuid(), 7, '', '', '', '', '', '', '', '');");
}

void ServerArrivalsTest::doorCannotChangeRows()
{
    QFETCH(QString, sql);
    initServer();
    const Run arrived = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(arrived.exitCode == 0, qPrintable(arrived.err));
    // What a door may do, it can.
    const Run read = psql(QStringLiteral("SELECT count(*) FROM admission.arrivals;"), database_, kDoorA);
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    QCOMPARE(read.out.trimmed(), QStringLiteral("1"));
    const Run refused = psql(sql, database_, kDoorA);
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("permission denied")) ||
                 refused.err.contains(QStringLiteral("not a refused scan")),
             qPrintable(refused.err));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) || ' ' || min(door) FROM admission.arrivals a"
                                   " WHERE NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan);")),
             QStringLiteral("1 ") + QSysInfo::machineHostName());
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(verdict::text, ',') FROM admission.scans;")),
             QStringLiteral("7"));
}

void ServerArrivalsTest::refusedServersRecordNothing_data()
{
    QTest::addColumn<QString>("setUp");  // SQL on the server after init; "none": no init
    QTest::addColumn<bool>("otherRegister");
    QTest::addColumn<QString>("said");
    QTest::newRow("another venue's register") << QString() << true << QStringLiteral(u"属于另一份名册");
    for (const RefusingServer& server : refusingServers())
        QTest::newRow(server.name) << server.setUp << false << server.said;
}

void ServerArrivalsTest::refusedServersRecordNothing()
{
    QFETCH(QString, setUp);
    QFETCH(bool, otherRegister);
    QFETCH(QString, said);
    if (setUp != QStringLiteral("none")) {
        initServer();
        if (!setUp.isEmpty())
            QVERIFY2(psql(setUp, database_).exitCode == 0, "set-up failed");
    }
    QString registerPath = kRegisterFile;
    if (otherRegister) {
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("other")));
        importRegister(folder_->file(QStringLiteral("other")), sitters(20));
        registerPath = QStringLiteral(u"other/例子.edb");
    }
    const Run refused = tool({QStringLiteral("arrive"), registerPath, sitters_[0].id, QStringLiteral("--server"),
                              doorService(kDoorA)});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(said), qPrintable(refused.err));
    QVERIFY2(refused.out.isEmpty(), qPrintable(refused.out));
    if (setUp != QStringLiteral("none"))
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("0"));
    QVERIFY(!QFile::exists(QStringLiteral(u"例子.arrivals")));
    QVERIFY(!QFile::exists(QStringLiteral(u"other/例子.arrivals")));
}

void ServerArrivalsTest::arrivalIsAnnouncedWithoutPersonalData()
{
    initServer();
    // Any login may listen: another door's, here.
    QProcess listener;
    QProcessEnvironment environment = toolEnvironment();
    listener.setProcessEnvironment(environment);
    listener.start(cluster_.bin + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                    QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3").arg(cluster_.port, kDoorB, database_)});
    const auto readUntil = [&](const QByteArray& mark) {
        QByteArray read;
        while (!read.contains(mark) && listener.waitForReadyRead(60000))
            read += listener.readAllStandardOutput();
        return read;
    };
    listener.write("LISTEN admission_arrivals;\nSELECT 'listening';\n");
    QVERIFY(readUntil("listening").contains("listening"));
    const Run arrived = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(arrived.exitCode == 0, qPrintable(arrived.err));
    // The notice reaches the listener's session a moment after the commit;
    // psql shows it after the next statement that finds it there.
    QByteArray heard;
    for (int tries = 0; tries < 200 && !heard.contains("Asynchronous notification"); ++tries) {
        const QByteArray mark = "after " + QByteArray::number(tries);
        listener.write("SELECT '" + mark + "';\n");
        heard += readUntil(mark);
    }
    listener.closeWriteChannel();
    listener.waitForFinished(60000);
    QVERIFY2(heard.contains("Asynchronous notification \"admission_arrivals\""), heard.constData());
    QVERIFY2(!heard.contains("payload"), heard.constData());
    QVERIFY2(!heard.contains(sitters_[0].id.toUtf8()), heard.constData());
}

void ServerArrivalsTest::connectAsTheTool() const
{
    const QProcessEnvironment environment = toolEnvironment();
    for (const QString& name : {QStringLiteral("PGPASSFILE"), QStringLiteral("PGSERVICEFILE"), QStringLiteral("PGSYSCONFDIR")})
        qputenv(name.toLatin1().constData(), environment.value(name).toLocal8Bit());
}

void ServerArrivalsTest::overviewHearsEachArrival()
{
    initServer();
    CheckInRegister checkInRegister;
    QCOMPARE(checkInRegister.open(kRegisterFile, {}), CheckInRegister::Problem::None);
    // This process is the listener.
    connectAsTheTool();
    ServerArrivalsStore store;
    ServerProblem problem;
    QVERIFY2(store.open(ServiceName{doorService(kDoorB)}, checkInRegister.fingerprint(), &problem),
             qPrintable(problem.text));
    QString error;
    QVERIFY2(store.listenForArrivals(&error), qPrintable(error));
    QCOMPARE(store.takeNotices(&error), std::optional<int>(0));
    // Two arrivals, then a scan refused as 已签到 and one of nobody: the
    // overview shows each door's last scan, whatever its verdict.
    for (size_t i = 0; i < 4; ++i) {
        const QString scanned = i < 3 ? sitters_[i % 2].id : QStringLiteral("99999");
        const Run arrived = tool({QStringLiteral("arrive"), scanned, QStringLiteral("--server"), doorService(kDoorA)});
        QVERIFY2(arrived.exitCode == (i < 2 ? 0 : 1), qPrintable(arrived.err + arrived.out));
        pollfd watched{store.noticeSocket(), POLLIN, 0};
        QCOMPARE(::poll(&watched, 1, 60000), 1);
        const std::optional<int> heard = store.takeNotices(&error);
        QVERIFY2(heard, qPrintable(error));
        QCOMPARE(*heard, 1);
    }
    // And the counts it then reads are the server's.
    const std::optional<std::map<Text, long long>> counts = store.arrivalsByRoom(Text::fromBytes(kMorning.toStdString()));
    QVERIFY(counts);
    long long arrived = 0;
    for (const auto& [room, count] : *counts)
        arrived += count;
    QCOMPARE(arrived, 2);
}

// A door's counts follow the other doors' arrivals as they are made, on the
// server's word; and a server gone is heard as such, not as a change.
void ServerArrivalsTest::doorHearsOtherDoorsArrivals()
{
    initServer();
    connectAsTheTool();
    DoorSettings settings;
    settings.door = QStringLiteral(u"北门");
    settings.sitting = kMorning;
    const SystemClock clock;
    CheckInProblem problem;
    ServerProblem serverProblem;
    QStringList notices;
    const std::unique_ptr<CheckIn> door =
        openServerCheckIn(kRegisterFile, ServiceName{doorService(kDoorB)}, settings, clock, {},
                          [&notices](const QString& said) { notices << said; }, &problem, &serverProblem);
    QVERIFY2(door, qPrintable(describe(problem)));
    QVERIFY(!door->offline());
    const int socket = door->changeSocket();
    QVERIFY(socket >= 0);
    // -1: the counts could not be read.
    const auto arrivedHere = [&door] {
        const std::optional<std::vector<RoomCount>> rooms = door->counts();
        if (!rooms)
            return -1LL;
        long long arrived = 0;
        for (const RoomCount& room : *rooms)
            arrived += room.arrived;
        return arrived;
    };
    QCOMPARE(arrivedHere(), 0);
    const Run arrived = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(arrived.exitCode == 0, qPrintable(arrived.err));
    pollfd watched{socket, POLLIN, 0};
    QCOMPARE(::poll(&watched, 1, 60000), 1);
    QVERIFY(door->takeChanges() >= 1);
    QCOMPARE(arrivedHere(), 1);
    // Told once, the door listens again as it reads its counts: the next
    // arrival is told too.
    const Run next = tool({QStringLiteral("arrive"), sitters_[1].id, QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    watched = {socket, POLLIN, 0};
    QCOMPARE(::poll(&watched, 1, 60000), 1);
    QVERIFY(door->takeChanges() >= 1);
    QCOMPARE(arrivedHere(), 2);

    // The server's connections ended: the door hears it, and is offline.
    QCOMPARE(psql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                 " WHERE datname = current_database() AND pid <> pg_backend_pid();"),
                  database_)
                 .exitCode,
             0);
    // The server says why, then closes: two readings at most, as a window's
    // notifier fires again while the socket has something to read.
    for (int reading = 0; reading < 2 && !door->offline(); ++reading) {
        watched = {socket, POLLIN, 0};
        QCOMPARE(::poll(&watched, 1, 60000), 1);
        QCOMPARE(door->takeChanges(), 0);
    }
    QVERIFY(door->offline());
    QCOMPARE(door->changeSocket(), -1);
    QVERIFY2(notices.join(u'\n').contains(QStringLiteral(u"离线签到")), qPrintable(notices.join(u'\n')));
}

// The counts every door reads are kept by the server as arrivals and voids
// are made, and made from the arrivals by server init on a server that had
// none: they always say what counting the arrivals would.
void ServerArrivalsTest::roomCountsFollowArrivalsAndVoids()
{
    initServer();
    const QString counted = QStringLiteral(
        "SELECT coalesce(string_agg(convert_from(room, 'UTF8') || ':' || arrived, ',' ORDER BY room), '')"
        " FROM admission.room_counts WHERE arrived > 0;");
    const QString recounted = QStringLiteral(
        "SELECT coalesce(string_agg(room || ':' || n, ',' ORDER BY room), '') FROM (SELECT convert_from(a.room, 'UTF8')"
        " AS room, count(*) AS n FROM admission.arrivals a WHERE NOT EXISTS (SELECT 1 FROM admission.voids v"
        " WHERE v.arrival = a.scan) GROUP BY a.room) r;");
    for (int i = 0; i < 3; ++i) {
        const Run arrived = tool({QStringLiteral("arrive"), sitters_[static_cast<size_t>(i)].id,
                                  QStringLiteral("--server"), doorService(i % 2 ? kDoorB : kDoorA)});
        QVERIFY2(arrived.exitCode == 0, qPrintable(arrived.err));
    }
    QCOMPARE(scalar(counted), QStringLiteral("01:3"));
    const Run voided = psql(QStringLiteral("SELECT count(*) FROM admission.void_arrival((SELECT min(scan) FROM"
                                           " admission.arrivals), gen_random_uuid(), '', '', '');"),
                            database_);
    QVERIFY2(voided.exitCode == 0, qPrintable(voided.err));
    QCOMPARE(scalar(counted), QStringLiteral("01:2"));
    QCOMPARE(scalar(counted), scalar(recounted));

    // A server made before the counts were kept: init makes them.
    const Run dropped = psql(QStringLiteral("DROP TABLE admission.room_counts CASCADE;"
                                            " DROP TRIGGER count_arrival ON admission.arrivals;"
                                            " DROP TRIGGER count_void ON admission.voids;"),
                             database_);
    QVERIFY2(dropped.exitCode == 0, qPrintable(dropped.err));
    initServer();
    QCOMPARE(scalar(counted), QStringLiteral("01:2"));
    // The voided candidate arrives again, through a door's login.
    const Run again = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kDoorB)});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err + again.out));
    QCOMPARE(scalar(counted), QStringLiteral("01:3"));
    QCOMPARE(scalar(counted), scalar(recounted));
}

void ServerArrivalsTest::silentServerLeavesTheDoorOffline()
{
    initServer();
    // A server that takes the connection and never says a word.
    const Listener silent;
    QVERIFY(silent.port() != 0);
    const QString silentService = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
                                      .arg(kDoorA, QString::number(silent.port()), database_);
    QElapsedTimer took;
    took.start();
    const Run offline = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), QStringLiteral(u"东门"),
                              QStringLiteral("--server"), silentService});
    const qint64 elapsed = took.elapsed();
    QVERIFY2(offline.exitCode == 0, qPrintable(offline.err));
    QVERIFY2(offline.out.startsWith(QStringLiteral(u"通过（离线）\t") + sitters_[0].id), qPrintable(offline.out));
    QVERIFY2(offline.err.contains(QStringLiteral(u"离线签到")), qPrintable(offline.err));
    QVERIFY2(silent.connectionWaiting(), "the door never tried the server");
    // From Enter to verdict, a door that gives up on its server answers
    // within 2.5 s; the process's own start is in this figure too.
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("0"));

    // The server back: the door delivers what it kept before its own scan.
    const Run back = tool({QStringLiteral("arrive"), sitters_[1].id, QStringLiteral("--door"), QStringLiteral(u"东门"),
                           QStringLiteral("--server"), doorService(kDoorA)});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QVERIFY2(back.out.startsWith(QStringLiteral(u"通过\t") + sitters_[1].id), qPrintable(back.out));
    QVERIFY2(back.err.contains(QStringLiteral(u"已把离线时记下的 1 次扫描送到签到服务器")), qPrintable(back.err));
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(s.door || ':' || s.local_time, ',' ORDER BY a.scan)"
                                   " FROM admission.arrivals a JOIN admission.scans s ON s.sequence = a.scan;"))
                 .count(QStringLiteral(u"东门")),
             2);
    // Offline again, the door knows whom it admitted online.
    const Run known = tool({QStringLiteral("arrive"), sitters_[1].id, QStringLiteral("--server"), silentService});
    QCOMPARE(known.exitCode, 1);
    QVERIFY2(known.out.startsWith(QStringLiteral(u"已签到\t") + sitters_[1].id), qPrintable(known.out));
    QVERIFY2(known.out.trimmed().endsWith(QStringLiteral(u"\t东门")), qPrintable(known.out));
    const Run again = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), doorService(kDoorB)});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.out.startsWith(QStringLiteral(u"已签到\t")), qPrintable(again.out));
    // The refused scan of the door offline is delivered too, once.
    QVERIFY2(again.err.contains(QStringLiteral(u"已把离线时记下的 1 次扫描")), qPrintable(again.err));
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(verdict::text, ',' ORDER BY sequence) FROM admission.scans;")),
             QStringLiteral("7,7,4,4"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("2"));
}

void ServerArrivalsTest::offlineArrivalMeetingAnotherDoorsIsAConflict()
{
    initServer();
    // The other door's machine, with its own copy of the register.
    const std::unique_ptr<QTemporaryDir> other = otherDoorsMachine();
    QVERIFY(other);
    const Listener silent;
    const QString silentService = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
                                      .arg(kDoorA, QString::number(silent.port()), database_);
    const Run offline = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), QStringLiteral(u"东门"),
                              QStringLiteral("--server"), silentService});
    QVERIFY2(offline.out.startsWith(QStringLiteral(u"通过（离线）")), qPrintable(offline.out));
    const Run online = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), QStringLiteral(u"西门"),
                             QStringLiteral("--server"), doorService(kDoorB)},
                            {}, other->path());
    QVERIFY2(online.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(online.out));

    const QStringList sync{QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"),
                           doorService(kDoorA)};
    const Run synced = tool(sync);
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QVERIFY2(synced.err.contains(QStringLiteral(u"其中 1 次签到时别的门已签过这名考生")), qPrintable(synced.err));
    // Both kept: one arrival under the key, the offline one beside it.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.conflicts;")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(verdict::text || door, ',' ORDER BY door) FROM admission.scans;")),
             QStringLiteral(u"7东门,7西门"));

    // A delivery repeated, as after a reply lost on the way: nothing added.
    QProcess forget;
    forget.start(QStringLiteral("sqlite3"),
                 {folder_->file(QStringLiteral(u"例子.arrivals")), QStringLiteral("UPDATE outbox SET delivered = 0;")});
    if (!forget.waitForFinished(60000) || forget.exitCode() != 0)
        QSKIP("sqlite3 is not installed");
    const Run repeated = tool(sync);
    QVERIFY2(repeated.exitCode == 0, qPrintable(repeated.err));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("2"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.conflicts;")), QStringLiteral("1"));

    const Run listed = tool({QStringLiteral("arrivals"), QStringLiteral("--conflicts"), QStringLiteral("--server"),
                             adminService()});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
    const QStringList line = listed.out.trimmed().split(u'\t');
    QCOMPARE(line.size(), 7);
    QCOMPARE(line[0], maskedAsExpected(sitters_[0].id));
    QCOMPARE(line[1], sitters_[0].name);
    QCOMPARE(line[3], QStringLiteral(u"东门"));
    QCOMPARE(line[5], QStringLiteral(u"西门"));
    // A door's login lists no conflicts: the office's role reads them.
    const Run door = tool({QStringLiteral("arrivals"), QStringLiteral("--conflicts"), QStringLiteral("--server"),
                           doorService(kDoorA)});
    QCOMPARE(door.exitCode, 1);
    QVERIFY2(door.err.contains(QStringLiteral("admission_admin")), qPrintable(door.err));
}

void ServerArrivalsTest::serverKilledDuringTheMorning_data()
{
    QTest::addColumn<QString>("mode");
    // As a power cut: no word to the door. As an administrator: the door's
    // session is ended with a message (SQLSTATE 57P01), no refusal either.
    QTest::newRow("immediate") << QStringLiteral("immediate");
    QTest::newRow("fast") << QStringLiteral("fast");
}

void ServerArrivalsTest::serverKilledDuringTheMorning()
{
    QFETCH(QString, mode);
    initServer();
    QProcess door;
    startDoor(door, QStringLiteral(u"东门"), kDoorA);
    const auto scan = [&](const QString& id) { return answerTo(door, id); };
    const QString first = scan(sitters_[1].id);
    QVERIFY2(first.startsWith(QStringLiteral(u"通过\t")), qPrintable(first));
    const Run stopped =
        pgCtl({QStringLiteral("stop"), QStringLiteral("-D"), cluster_.data, QStringLiteral("-m"), mode, QStringLiteral("-w")});
    QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.err + stopped.out));
    const QString second = scan(sitters_[2].id);
    door.closeWriteChannel();
    QVERIFY(door.waitForFinished(60000));
    // Started again with the options it had, whatever the checks below find.
    const Run started = pgCtl({QStringLiteral("restart"), QStringLiteral("-D"), cluster_.data, QStringLiteral("-l"),
                               cluster_.log, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
    QVERIFY2(started.exitCode == 0, qPrintable(started.err + started.out));
    QVERIFY2(second.startsWith(QStringLiteral(u"通过（离线）\t") + sitters_[2].id), qPrintable(second));
    QCOMPARE(door.exitCode(), 0);

    // The pass the server gave before it died is there; the one kept offline
    // is delivered, once.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("1"));
    const QStringList sync{QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"),
                           doorService(kDoorA)};
    const Run synced = tool(sync);
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QVERIFY2(synced.err.contains(QStringLiteral(u"已把离线时记下的 1 次扫描")), qPrintable(synced.err));
    const Run again = tool(sync);
    QVERIFY2(again.err.contains(QStringLiteral(u"没有要补送的扫描")), qPrintable(again.err));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("2"));
}

void ServerArrivalsTest::commitThatHangsIsCancelledAndKeptOffline()
{
    initServer();
    QProcess door;
    startDoor(door, QStringLiteral(u"东门"), kDoorA);
    const auto scan = [&](const QString& id) { return answerTo(door, id); };
    QVERIFY(scan(sitters_[1].id).startsWith(QStringLiteral(u"通过\t")));
    // The server reads, but the arrival's insert waits on a lock the test holds.
    QProcess locker;
    holdTableLock(locker);
    if (QTest::currentTestFailed())
        return;
    QElapsedTimer took;
    took.start();
    const QString hung = scan(sitters_[2].id);
    const qint64 elapsed = took.elapsed();
    QVERIFY2(hung.startsWith(QStringLiteral(u"通过（离线）\t") + sitters_[2].id), qPrintable(hung));
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    // The commit given up on was cancelled on the server: nothing of the
    // door's waits behind the lock.
    QCOMPARE(sessionsWaitingOnALock({kDoorA}, 0), QStringLiteral("0"));
    releaseTableLock(locker);
    door.closeWriteChannel();
    QVERIFY(door.waitForFinished(60000));
    QCOMPARE(door.exitCode(), 0);

    const Run synced = tool({QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"),
                             doorService(kDoorA)});
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("2"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("2"));
}

void ServerArrivalsTest::doorKilledBetweenDeliveryAndItsNote()
{
    initServer();
    const Listener silent;
    const QString silentService = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
                                      .arg(kDoorA, QString::number(silent.port()), database_);
    const Run offline = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--server"), silentService});
    QVERIFY2(offline.out.startsWith(QStringLiteral(u"通过（离线）")), qPrintable(offline.out));
    const QStringList sync{QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"),
                           doorService(kDoorA)};
    QStringList environment;
    const QProcessEnvironment toolOwn = toolEnvironment();
    for (const QString& name : {QStringLiteral("PGPASSFILE"), QStringLiteral("PGSERVICEFILE"), QStringLiteral("PGSYSCONFDIR")})
        environment << name + u'=' + toolOwn.value(name);
    {
        // Killed once the server has the arrival, before its file says so.
        MarkedToolRun run(sync, folder_->path(), environment);
        QVERIFY(run.started());
        QVERIFY2(run.holdAt(testmarks::Mark::Delivered), qPrintable(run.said()));
        QCOMPARE(run.stop(SIGKILL), 128 + SIGKILL);
    }
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("1"));
    const Run again = tool(sync);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral(u"已把离线时记下的 1 次扫描")), qPrintable(again.err));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.arrivals;")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.conflicts;")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(ServerArrivalsTest)
#include "test_server_arrivals.moc"
