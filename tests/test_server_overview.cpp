#include "checkin/OverviewWindow.h"
#include "checkin/ServerOverviewSource.h"
#include "support/MadeUpCandidates.h"
#include "support/OverviewTables.h"
#include "support/PrivateCluster.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The chief's overview over the venue's server for real: the private
// PostgreSQL cluster the suite starts, a database of its own for each test,
// doors that are runs of the built admission-register with --server, and
// the window in this process following what they record as the server
// tells of it. Its logins' passwords come from a password file the test
// writes, as a venue's would.
namespace {

const QString kDoorA = QStringLiteral("overview_door_a");
const QString kDoorB = QStringLiteral("overview_door_b");
const QString kOffice = QStringLiteral("overview_office");
const QString kWrong = QStringLiteral("overview_wrong");
const QString kEast = QStringLiteral(u"东门");
const QString kWest = QStringLiteral(u"西门");

// Longer than any test.
constexpr int kNeverAsks = 3600 * 1000;

QString passwordOf(const QString& login) { return QStringLiteral("secret-of-") + login; }

struct Sitter {
    QString id;
    QString admissionNumber;
};

// Three in room 01, one in room 02, all in the morning.
const std::vector<Sitter>& sitters()
{
    static const std::vector<Sitter> all{{madeUpId(1), QStringLiteral("KSZX-01-01")},
                                         {madeUpId(2), QStringLiteral("KSZX-01-02")},
                                         {madeUpId(3), QStringLiteral("KSZX-01-03")},
                                         {madeUpId(4), QStringLiteral("KSZX-02-01")}};
    return all;
}

// The cluster started again, with the options it had, when the test that
// stopped it ends, whatever its checks found.
class StartedAgain {
public:
    explicit StartedAgain(const Cluster& cluster) : cluster_(cluster) {}
    ~StartedAgain()
    {
        const Run started = runPgCtl(cluster_, {QStringLiteral("restart"), QStringLiteral("-D"), cluster_.data,
                                                QStringLiteral("-l"), cluster_.log, QStringLiteral("-w"),
                                                QStringLiteral("-t"), QStringLiteral("60")});
        if (started.exitCode != 0)
            qWarning("the cluster did not start again: %s", qPrintable(started.err + started.out));
    }
    StartedAgain(const StartedAgain&) = delete;
    StartedAgain& operator=(const StartedAgain&) = delete;

private:
    const Cluster& cluster_;
};

}  // namespace

class ServerOverviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void arrivalsAtTwoDoorsAreFollowed();
    void conflictIsListed();
    void doorLoginSeesTheRoomsOnly();
    void refusedServerSaysWhyOnce_data();
    void refusedServerSaysWhyOnce();
    void serverStoppedAndStartedIsFollowedAgain();

private:
    Run psql(const QString& sql, const QString& database) { return runPsql(cluster_, passwords_, sql, database); }
    QString service(const QString& login, const QString& port = {}) const;
    void initServer();
    // `arrive` at `door` with `server`, in `folder` (this test's by default).
    Run arrive(const QString& door, const QString& server, const QStringList& ids, const QString& folder = {});
    // `retryMilliseconds` long: the window can learn of a change by the
    // server's notice only, never by a question of its own.
    void openOverview(const QString& login, int retryMilliseconds = kNeverAsks);
    QTableWidget* table(const QString& name) const;
    QString said() const;

    Cluster cluster_;
    const SystemClock clock_{};
    QTemporaryDir kept_;  // the imported register and the password file
    QString passwords_;
    std::unique_ptr<WorkFolder> folder_;
    QString database_;
    QString askedPdf_;
    ServerOverviewSource* source_ = nullptr;  // the window's
    std::unique_ptr<OverviewWindow> window_;
};

void ServerOverviewTest::initTestCase()
{
    cluster_ = readCluster(QStringLiteral(CLUSTER_ENV));
    if (!cluster_.unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server for the tests: ") + cluster_.unavailable));
    QVERIFY(kept_.isValid());
    passwords_ = kept_.filePath(QStringLiteral("pgpass"));
    QString lines;
    for (const QString& login : {kDoorA, kDoorB, kOffice})
        lines += QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(cluster_.port, login, passwordOf(login));
    lines += QStringLiteral("127.0.0.1:%1:*:%2:not-its-password\n").arg(cluster_.port, kWrong);
    writeFile(passwords_, lines.toUtf8());
    QVERIFY(QFile::setPermissions(passwords_, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The overview in this process and the doors it starts find their
    // passwords as a venue's machines do; no service file of the machine's
    // or the user's takes part.
    qputenv("PGPASSFILE", QFile::encodeName(passwords_));
    qputenv("PGSERVICEFILE", QFile::encodeName(kept_.filePath(QStringLiteral("no-services.conf"))));
    qputenv("PGSYSCONFDIR", QFile::encodeName(kept_.path()));
    for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD", "PGSERVICE"})
        qunsetenv(name);
    const Run made =
        psql(loginsWithPasswords({kDoorA, kDoorB, kOffice, kWrong}, passwordOf), QStringLiteral("postgres"));
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (size_t i = 0; i < sitters().size(); ++i)
        sheet += QStringLiteral("%1,%2,%3,%4,\n")
                     .arg(madeUpName(static_cast<int>(i)), sitters()[i].id, sitters()[i].admissionNumber, kMorning);
    writeFile(kept_.filePath(QStringLiteral("sheet.csv")), sheet.toUtf8());
    const ToolRun imported = runRegisterTool({QStringLiteral("import"), QStringLiteral("sheet.csv")}, kept_.path());
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
}

void ServerOverviewTest::init()
{
    folder_ = std::make_unique<WorkFolder>();
    QVERIFY(QFile::copy(kept_.filePath(kRegisterFile), kRegisterFile));
    static int made = 0;
    database_ = QStringLiteral("overview_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    const Run created = psql(QStringLiteral("CREATE DATABASE %1;").arg(database_), QStringLiteral("postgres"));
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    askedPdf_.clear();
}

void ServerOverviewTest::cleanup()
{
    window_.reset();
    source_ = nullptr;
    psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE);").arg(database_), QStringLiteral("postgres"));
    folder_.reset();
}

QString ServerOverviewTest::service(const QString& login, const QString& port) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(login, port.isEmpty() ? cluster_.port : port, database_);
}

void ServerOverviewTest::initServer()
{
    const QString superuser = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                  .arg(cluster_.socket, cluster_.port, cluster_.superuser, database_);
    const ToolRun initialised =
        runRegisterTool({QStringLiteral("server"), QStringLiteral("init"), superuser}, folder_->path());
    QVERIFY2(initialised.exitCode == 0, qPrintable(initialised.err));
    const Run granted = psql(QStringLiteral("GRANT admission_door TO %1, %2; GRANT admission_admin TO %3;")
                                 .arg(kDoorA, kDoorB, kOffice),
                             database_);
    QVERIFY2(granted.exitCode == 0, qPrintable(granted.err));
}

Run ServerOverviewTest::arrive(const QString& door, const QString& server, const QStringList& ids,
                               const QString& folder)
{
    const QStringList arguments = QStringList{QStringLiteral("arrive")} + ids +
                                  QStringList{QStringLiteral("--door"), door, QStringLiteral("--server"), server};
    const ToolRun run = runRegisterTool(arguments, folder.isEmpty() ? folder_->path() : folder);
    return {run.exitCode, QString::fromUtf8(run.out), run.err};
}

void ServerOverviewTest::openOverview(const QString& login, int retryMilliseconds)
{
    auto source =
        std::make_unique<ServerOverviewSource>(openRegister(), ServiceName{service(login)}, retryMilliseconds);
    source_ = source.get();
    window_ = std::make_unique<OverviewWindow>(std::move(source), kMorning, clock_,
                                               [this](QWidget*) { return askedPdf_; });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QTableWidget* ServerOverviewTest::table(const QString& name) const { return tableIn(*window_, name); }

QString ServerOverviewTest::said() const { return window_->findChild<QLabel*>(QStringLiteral(u"总览_说明"))->text(); }

void ServerOverviewTest::arrivalsAtTwoDoorsAreFollowed()
{
    initServer();
    openOverview(kOffice);
    QVERIFY2(said().contains(QStringLiteral(u"签到服务器 ") + service(kOffice)), qPrintable(said()));
    QTableWidget* rooms = table(QStringLiteral(u"总览_考场"));
    QCOMPARE(rowOf(*rooms, 0), (QStringList{QStringLiteral("01"), QStringLiteral("3"), QStringLiteral("0"),
                                            QStringLiteral("3")}));
    QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 0);

    // The window reads again when the server says so, and only then.
    QSignalSpy told(source_, &OverviewSource::changed);
    const Run east = arrive(kEast, service(kDoorA), {sitters()[0].id});
    QVERIFY2(east.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(east.out + east.err));
    QVERIFY(told.wait(60000));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("1"));

    const Run west = arrive(kWest, service(kDoorB), {sitters()[1].id, sitters()[3].id});
    QVERIFY2(west.exitCode == 0, qPrintable(west.out + west.err));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(*rooms, 1)[2], QStringLiteral("1"), 60000);
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("2"));
    QVERIFY(rooms->item(1, 0)->background().style() != Qt::NoBrush);  // room 02 is full

    // Both doors scanned a moment ago by the server's clock: connected.
    QTableWidget* doors = table(QStringLiteral(u"总览_门"));
    QCOMPARE(doors->rowCount(), 2);
    QCOMPARE(rowOf(*doors, 0).mid(0, 2), (QStringList{kEast, QStringLiteral(u"在线")}));
    QCOMPARE(rowOf(*doors, 1).mid(0, 2), (QStringList{kWest, QStringLiteral(u"在线")}));
    QVERIFY(QTime::fromString(rowOf(*doors, 1)[2], QStringLiteral("HH:mm:ss")).isValid());
    const QString chart = window_->findChild<QWidget*>(QStringLiteral(u"总览_图"))->accessibleDescription();
    QVERIFY2(chart.contains(QStringLiteral(u"东门 共 1 人")) && chart.contains(QStringLiteral(u"西门 共 2 人")),
             qPrintable(chart));
}

// A door cut off from the server admits a candidate on its own; another
// door admits the same one online; the first delivers later.
void ServerOverviewTest::conflictIsListed()
{
    initServer();
    QTemporaryDir other;  // the other door's machine, with its own copy of the register
    QVERIFY(QFile::copy(kRegisterFile, QDir(other.path()).filePath(kRegisterFile)));
    // Port 1: nobody listens there, as with a server switched off.
    const Run offline = arrive(kEast, service(kDoorA, QStringLiteral("1")), {sitters()[0].id});
    QVERIFY2(offline.out.startsWith(QStringLiteral(u"通过（离线）")), qPrintable(offline.out + offline.err));
    const Run online = arrive(kWest, service(kDoorB), {sitters()[0].id}, other.path());
    QVERIFY2(online.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(online.out + online.err));

    openOverview(kOffice);
    QTableWidget* conflicts = table(QStringLiteral(u"总览_冲突"));
    QCOMPARE(conflicts->rowCount(), 0);
    QSignalSpy told(source_, &OverviewSource::changed);
    const ToolRun synced = runRegisterTool(
        {QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"), service(kDoorA)},
        folder_->path());
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QVERIFY(told.wait(60000));
    QCOMPARE(conflicts->rowCount(), 1);
    const QStringList row = rowOf(*conflicts, 0);
    QCOMPARE(row[0], maskedAsExpected(sitters()[0].id));
    QCOMPARE(row[1], QStringLiteral("01"));
    QCOMPARE(row[2], kWest);  // the arrival that stands
    QCOMPARE(row[4], kEast);  // the one delivered after it
    QVERIFY(QTime::fromString(row[3], QStringLiteral("HH:mm:ss")).isValid());
    QVERIFY(QTime::fromString(row[5], QStringLiteral("HH:mm:ss")).isValid());
    QVERIFY(!conflicts->accessibleDescription().contains(sitters()[0].id));
    // Counted once in its room.
    QCOMPARE(rowOf(*table(QStringLiteral(u"总览_考场")), 0)[2], QStringLiteral("1"));
}

// A door's login reads the arrivals, not each scan or the conflicts: the
// rooms are shown and followed, the rest says what it needs.
void ServerOverviewTest::doorLoginSeesTheRoomsOnly()
{
    initServer();
    QVERIFY(arrive(kEast, service(kDoorA), {sitters()[0].id}).exitCode == 0);
    openOverview(kDoorB);
    QTableWidget* rooms = table(QStringLiteral(u"总览_考场"));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("1"));
    QVERIFY2(said().contains(QStringLiteral("admission_admin")), qPrintable(said()));
    QVERIFY2(!said().contains(QStringLiteral(u"连不上")), qPrintable(said()));
    for (const QString& heading : {QStringLiteral(u"标签_总览_门"), QStringLiteral(u"标签_总览_冲突"),
                                   QStringLiteral(u"标签_总览_图")})
        QVERIFY2(window_->findChild<QLabel*>(heading)->text().contains(QStringLiteral("admission_admin")),
                 qPrintable(heading));
    QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 0);
    QVERIFY(table(QStringLiteral(u"总览_门"))->accessibleDescription().contains(QStringLiteral("admission_admin")));
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral(u"总览_图"))->accessibleDescription().contains(
        QStringLiteral("admission_admin")));

    QSignalSpy told(source_, &OverviewSource::changed);
    QVERIFY(arrive(kEast, service(kDoorA), {sitters()[1].id}).exitCode == 0);
    QVERIFY(told.wait(60000));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("2"));

    // Who arrived is the door's to read: the list of the absent prints.
    askedPdf_ = folder_->file(QStringLiteral(u"缺考名单.pdf"));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral(u"按钮_打印缺考")), Qt::LeftButton);
    const QString printed = window_->findChild<QLabel*>(QStringLiteral(u"总览_打印结果"))->text();
    QVERIFY2(printed.contains(QStringLiteral(u"2 名缺考")), qPrintable(printed));
    QVERIFY(QFileInfo::exists(askedPdf_));
}

void ServerOverviewTest::refusedServerSaysWhyOnce_data()
{
    QTest::addColumn<QString>("setUp");  // SQL on the server after init; "none": no init
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a wrong password") << QString() << kWrong << QStringLiteral(u"服务器拒绝了登录");
    QTest::newRow("another register's server")
        << QStringLiteral("UPDATE admission.layout SET fingerprint = '\\x00';") << kOffice
        << QStringLiteral(u"属于另一份名册");
    for (const RefusingServer& server : refusingServers())
        QTest::newRow(server.name) << server.setUp << kOffice << server.said;
}

void ServerOverviewTest::refusedServerSaysWhyOnce()
{
    QFETCH(QString, login);
    QFETCH(QString, reason);
    const auto loginsTried = [&] { return passwordFailures(cluster_, login); };
    QFETCH(QString, setUp);
    if (setUp != QStringLiteral("none")) {
        initServer();
        // Arrivals there, which the overview is not to show.
        QVERIFY(arrive(kEast, service(kDoorA), {sitters()[0].id}).exitCode == 0);
        if (!setUp.isEmpty())
            QVERIFY2(psql(setUp, database_).exitCode == 0, "set-up failed");
    }
    const int before = loginsTried();
    QVERIFY2(before >= 0, "cannot read the server's log");
    openOverview(login, ServerOverviewSource::kRetryMilliseconds);
    QVERIFY2(said().contains(reason), qPrintable(said()));
    QVERIFY2(said().contains(QStringLiteral(u"不再重试")), qPrintable(said()));
    // Nothing is shown as if nobody had arrived.
    QCOMPARE(table(QStringLiteral(u"总览_考场"))->rowCount(), 0);
    askedPdf_ = folder_->file(QStringLiteral(u"缺考名单.pdf"));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral(u"按钮_打印缺考")), Qt::LeftButton);
    QVERIFY2(window_->findChild<QLabel*>(QStringLiteral(u"总览_打印结果"))->text().contains(QStringLiteral(u"没有打印")),
             "the absent were listed without the arrivals");
    QVERIFY(!QFileInfo::exists(askedPdf_));
    if (login != kWrong)
        return;
    // Past the time an outage is tried again, this was tried once.
    QTest::qWait(ServerOverviewSource::kRetryMilliseconds * 3 / 2);
    QCOMPARE(loginsTried(), before + 1);
    QVERIFY2(said().contains(reason), qPrintable(said()));
}

void ServerOverviewTest::serverStoppedAndStartedIsFollowedAgain()
{
    initServer();
    QVERIFY(arrive(kEast, service(kDoorA), {sitters()[0].id}).exitCode == 0);
    openOverview(kOffice, ServerOverviewSource::kRetryMilliseconds);
    QTableWidget* rooms = table(QStringLiteral(u"总览_考场"));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("1"));
    {
        const StartedAgain startedAgain(cluster_);
        const Run stopped = runPgCtl(cluster_, {QStringLiteral("stop"), QStringLiteral("-D"), cluster_.data,
                                                QStringLiteral("-m"), QStringLiteral("immediate"),
                                                QStringLiteral("-w")});
        QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.err + stopped.out));
        // Told by the connection's end, or by the next question it does not answer.
        QTRY_VERIFY2_WITH_TIMEOUT(said().contains(QStringLiteral(u"连不上签到服务器")), qPrintable(said()), 60000);
        QVERIFY2(said().contains(QStringLiteral(u"此后没有更新")), qPrintable(said()));
        // The last figures stand; the absent are not printed without the arrivals.
        QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("1"));
        QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 1);
        askedPdf_ = folder_->file(QStringLiteral(u"缺考名单.pdf"));
        QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral(u"按钮_打印缺考")), Qt::LeftButton);
        QVERIFY(!QFileInfo::exists(askedPdf_));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!said().contains(QStringLiteral(u"连不上")), qPrintable(said()), 60000);
    QVERIFY(!said().contains(QStringLiteral(u"此后没有更新")));
    // And follows the doors again, by the server's word.
    QSignalSpy told(source_, &OverviewSource::changed);
    const Run west = arrive(kWest, service(kDoorB), {sitters()[1].id});
    QVERIFY2(west.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(west.out + west.err));
    QVERIFY(told.wait(60000));
    QCOMPARE(rowOf(*rooms, 0)[2], QStringLiteral("2"));
    QCOMPARE(table(QStringLiteral(u"总览_门"))->rowCount(), 2);
}

QTEST_MAIN(ServerOverviewTest)
#include "test_server_overview.moc"
