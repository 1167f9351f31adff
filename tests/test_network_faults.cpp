#include "support/MarkedToolRun.h"
#include "support/PrivateServer.h"
#include "support/SqliteProbe.h"
#include "server/DoorArrivals.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

// The network between the doors and their server cut, and dropping packets,
// in the middle of commits: nftables rules on the server's TCP port, in a
// network namespace this test runs in alone (tests/support/in_network_namespace.sh
// makes it, brings its loopback up and starts the cluster in it). The rules
// are the namespace's own, on its loopback only; a test that finds itself in
// the machine's own namespace touches nothing and is skipped.
//
// Each scan's verdict must come within 2.5 s of its Enter, whatever the
// network does; the test holds the door only at the marks it reports, and
// times a scan from the line written to the answer read.
namespace {

constexpr qint64 kVerdictWithin = 2500;  // ms, from the scan to its verdict
// Packets dropped each way while two doors scan: enough that commits and
// their replies are lost, logins fail and deliveries are cut short, and
// not so many that no scan reaches the server.
constexpr int kLossPercent = 25;

const QString kEast = QStringLiteral(u"东门");
const QString kWest = QStringLiteral(u"西门");

// Which packets of the server's port vanish.
enum class Cut { BothWays, ServerToDoor, DoorToServer };

// In a network namespace other than the machine's, made for this test: the
// one in_network_namespace.sh came from is not this one, and this one holds
// no network but its loopback. The machine's own rules and networks are not
// this test's to change.
bool inNamespaceOfItsOwn()
{
    const QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net"));
    const QString outer = qEnvironmentVariable("ADMISSION_TICKET_OUTER_NETWORK");
    if (own.isEmpty() || outer.isEmpty() || QFileInfo(own).fileName() == QFileInfo(outer).fileName())
        return false;
    QFile devices(QStringLiteral("/proc/self/net/dev"));
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = devices.readAll().split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed();
        if (!name.isEmpty() && name != "lo")
            return false;
    }
    return true;
}

// The rules of one table of ours, replaced whole by each call in one nft
// transaction, removed with it.
class PacketRules {
public:
    explicit PacketRules(QString port) : port_(std::move(port)) {}

    // Every packet to the server's port, from it, or both.
    QString cut(Cut which)
    {
        QString rules;
        if (which != Cut::ServerToDoor)
            rules += QStringLiteral("tcp dport %1 drop\n").arg(port_);
        if (which != Cut::DoorToServer)
            rules += QStringLiteral("tcp sport %1 drop\n").arg(port_);
        return apply(rules);
    }
    // `percent` of the packets each way, at random.
    QString drop(int percent)
    {
        return apply(QStringLiteral("tcp dport %1 numgen random mod 100 < %2 drop\n"
                                    "tcp sport %1 numgen random mod 100 < %2 drop\n")
                         .arg(port_)
                         .arg(percent));
    }
    QString lift() { return nft(QStringLiteral("add table inet %1\ndelete table inet %1\n").arg(kTable)); }

private:
    static constexpr const char* kTable = "admission_faults";

    QString apply(const QString& rules)
    {
        return nft(QStringLiteral("add table inet %1\ndelete table inet %1\n"
                                  "table inet %1 {\n chain output {\n"
                                  "  type filter hook output priority 0; policy accept;\n%2 }\n}\n")
                       .arg(kTable, rules));
    }
    // What nft said when it failed; empty when done.
    static QString nft(const QString& script)
    {
        QProcess process;
        process.start(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")});
        process.write(script.toUtf8());
        process.closeWriteChannel();
        const Run run = finish(process);
        return run.exitCode == 0 ? QString() : QStringLiteral("nft failed: ") + run.err;
    }

    QString port_;
};

// One answer of a door, and how long after its scan it came.
struct Answer {
    QStringList cells;
    qint64 took = 0;
    QString verdict() const { return cells.value(0); }
    QString id() const { return cells.value(1); }
};

Answer answerOf(const QByteArray& line, const QElapsedTimer& since)
{
    return {QString::fromUtf8(line).trimmed().split(u'\t'), since.elapsed()};
}

}  // namespace

Q_DECLARE_METATYPE(Cut)

class NetworkFaultsTest : public QObject, protected PrivateServerFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cutInTheMiddleOfACommit_data();
    void cutInTheMiddleOfACommit();
    void cutWhileTheDoorIsIdle_data();
    void cutWhileTheDoorIsIdle();
    void scanWhoseWaitIsSpentBeforeItsCommit();
    void commitThatOutlivesTheDoorMeetsItsDelivery();
    void packetsDroppedDuringAMorningAtTwoDoors();

private:
    // `arrive -` at the door `name` as `login`, in `folder`, reporting its marks.
    std::unique_ptr<MarkedToolRun> markedDoor(const QString& name, const QString& login, const QString& folder);
    // The door's answer to one scan, the door let go on from every mark.
    Answer scanAt(MarkedToolRun& door, const QString& id);
    // The east door, which admits sitters_[1] online and then judges
    // sitters_[0], held before that pass's commit is sent while `whileHeld`
    // breaks the network; let go on, it must say 通过（离线） in time and
    // exit. Its scan's identity is then in its file only.
    void passOfflineWhenHeldAtTheCommit(const std::function<void()>& whileHeld);
    Run sync(const QString& login, const QString& folder = {});
    // "scans S, arrivals A, conflicts C" on the server.
    QString serverCounts();
    // How many scans `door` has on the server, once it has `expected`: a
    // statement the door sent goes on without it.
    QString scansOnTheServerOf(const QString& door, int expected);
    // The door's file (例子.arrivals in `folder`): passes it kept for the
    // server, and those not yet delivered.
    QString outboxOf(const QString& folder);

    std::unique_ptr<PacketRules> rules_;
};

void NetworkFaultsTest::initTestCase()
{
    if (!inNamespaceOfItsOwn())
        QSKIP("not in a network namespace of its own (run by ctest, through in_network_namespace.sh): "
              "the machine's own rules are not this test's to change");
    // A door that ends early makes a write to it fail, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    prepareLogins();
    rules_ = std::make_unique<PacketRules>(cluster_.port);
}

void NetworkFaultsTest::init() { openVenue(24); }

void NetworkFaultsTest::cleanup()
{
    if (rules_)
        QCOMPARE(rules_->lift(), QString());
    closeVenue();
}

std::unique_ptr<MarkedToolRun> NetworkFaultsTest::markedDoor(const QString& name, const QString& login,
                                                             const QString& folder)
{
    QStringList environment;
    const QProcessEnvironment toolOwn = toolEnvironment();
    for (const QString& variable : {QStringLiteral("PGPASSFILE"), QStringLiteral("PGSERVICEFILE"), QStringLiteral("PGSYSCONFDIR")})
        environment << variable + u'=' + toolOwn.value(variable);
    return std::make_unique<MarkedToolRun>(
        QStringList{QStringLiteral("arrive"), QStringLiteral("-"), QStringLiteral("--door"), name,
                    QStringLiteral("--server"), doorService(login)},
        folder, environment, MarkedToolRun::Streams::Piped);
}

Answer NetworkFaultsTest::scanAt(MarkedToolRun& door, const QString& id)
{
    QElapsedTimer since;
    since.start();
    if (!door.send((id + u'\n').toUtf8()))
        return {};
    const std::optional<QByteArray> line = door.readLine();
    return line ? answerOf(*line, since) : Answer{};
}

void NetworkFaultsTest::passOfflineWhenHeldAtTheCommit(const std::function<void()>& whileHeld)
{
    const std::unique_ptr<MarkedToolRun> door = markedDoor(kEast, kDoorA, folder_->path());
    QVERIFY(door->started());
    const Answer online = scanAt(*door, sitters_[1].id);
    QVERIFY2(online.verdict() == QStringLiteral(u"通过"), qPrintable(online.cells.join(u' ') + door->said()));
    QElapsedTimer since;
    since.start();
    QVERIFY(door->send((sitters_[0].id + u'\n').toUtf8()));
    // Judged: no arrival stands.
    QVERIFY2(door->holdAt(testmarks::Mark::Admitting), qPrintable(door->said()));
    whileHeld();
    door->letGoOn();
    const std::optional<QByteArray> line = door->readLine();
    QVERIFY2(line, qPrintable(door->said()));
    const Answer cutOff = answerOf(*line, since);
    QVERIFY2(cutOff.took < kVerdictWithin, qPrintable(QString::number(cutOff.took)));
    QCOMPARE(cutOff.verdict(), QStringLiteral(u"通过（离线）"));
    QCOMPARE(cutOff.id(), sitters_[0].id);
    door->closeInput();
    QCOMPARE(door->wait(), 0);
}

Run NetworkFaultsTest::sync(const QString& login, const QString& folder)
{
    return tool({QStringLiteral("arrivals"), QStringLiteral("--sync"), QStringLiteral("--server"), doorService(login)},
                {}, folder);
}

QString NetworkFaultsTest::serverCounts()
{
    return scalar(QStringLiteral("SELECT format('scans %s, arrivals %s, conflicts %s',"
                                 " (SELECT count(*) FROM admission.scans), (SELECT count(*) FROM admission.arrivals),"
                                 " (SELECT count(*) FROM admission.conflicts));"));
}

QString NetworkFaultsTest::scansOnTheServerOf(const QString& door, int expected)
{
    return scalarOnceItIs(QStringLiteral("SELECT count(*) FROM admission.scans WHERE door = '%1';").arg(door),
                          QString::number(expected));
}

QString NetworkFaultsTest::outboxOf(const QString& folder)
{
    const SqliteProbe file(QDir(folder).filePath(QStringLiteral(u"例子.arrivals")));
    // A door that never lost its server has kept nothing for it.
    const auto tables = file.rows("SELECT count(*) FILTER (WHERE name = 'outbox') FROM sqlite_master"
                                  " WHERE name IN ('scans', 'outbox')");
    if (tables.size() == 1 && tables[0][0] == "0")
        return QStringLiteral("0 kept, 0 undelivered");
    const auto rows = file.rows("SELECT count(*), count(*) FILTER (WHERE o.delivered = 0) FROM outbox o"
                                " JOIN scans s ON s.sequence = o.scan WHERE s.verdict = 7");
    if (rows.size() != 1)
        return QStringLiteral("no arrivals file");
    return QStringLiteral("%1 kept, %2 undelivered").arg(QString::fromLatin1(rows[0][0]), QString::fromLatin1(rows[0][1]));
}

void NetworkFaultsTest::cutInTheMiddleOfACommit_data()
{
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<bool>("otherDoorFirst");  // the other door admits the candidate while this one judges
    QTest::addColumn<int>("keptWhileCut");     // this scan on the server before the network is back
    QTest::addColumn<bool>("byNextStart");     // delivered by the door's next start, else by --sync
    QTest::addColumn<int>("conflicts");
    // The commit never reaches the server; or it does, and its reply is lost.
    QTest::newRow("cut both ways before the commit") << Cut::BothWays << false << 0 << false << 0;
    QTest::newRow("door to server cut before the commit") << Cut::DoorToServer << false << 0 << true << 0;
    QTest::newRow("reply lost after the commit") << Cut::ServerToDoor << false << 1 << false << 0;
    QTest::newRow("reply lost after the commit, delivered at the next start")
        << Cut::ServerToDoor << false << 1 << true << 0;
    // Meanwhile the other door admitted the candidate: this door showed a
    // pass, which the office must see beside the other door's.
    QTest::newRow("cut both ways, the other door first") << Cut::BothWays << true << 0 << false << 1;
    QTest::newRow("reply lost, the other door first") << Cut::ServerToDoor << true << 1 << false << 1;
}

void NetworkFaultsTest::cutInTheMiddleOfACommit()
{
    QFETCH(Cut, cut);
    QFETCH(bool, otherDoorFirst);
    QFETCH(int, keptWhileCut);
    QFETCH(bool, byNextStart);
    QFETCH(int, conflicts);
    initServer();
    const std::unique_ptr<QTemporaryDir> west = otherDoorsMachine();
    QVERIFY(west);
    passOfflineWhenHeldAtTheCommit([&] {
        if (otherDoorFirst) {
            const Run other = tool({QStringLiteral("arrive"), sitters_[0].id, QStringLiteral("--door"), kWest,
                                    QStringLiteral("--server"), doorService(kDoorB)},
                                   {}, west->path());
            QVERIFY2(other.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(other.out + other.err));
        }
        QCOMPARE(rules_->cut(cut), QString());
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(scansOnTheServerOf(kEast, 1 + keptWhileCut), QString::number(1 + keptWhileCut));
    QCOMPARE(outboxOf(folder_->path()), QStringLiteral("1 kept, 1 undelivered"));

    QCOMPARE(rules_->lift(), QString());
    const QString delivered = QStringLiteral(u"已把离线时记下的 1 次扫描送到签到服务器");
    if (byNextStart) {
        const Run next = tool({QStringLiteral("arrive"), sitters_[2].id, QStringLiteral("--door"), kEast,
                               QStringLiteral("--server"), doorService(kDoorA)});
        QVERIFY2(next.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(next.out + next.err));
        QVERIFY2(next.err.contains(delivered), qPrintable(next.err));
    } else {
        const Run synced = sync(kDoorA);
        QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
        QVERIFY2(synced.err.contains(delivered), qPrintable(synced.err));
        QCOMPARE(synced.err.contains(QStringLiteral(u"其中 1 次签到时别的门已签过")), conflicts == 1);
    }
    const Run again = sync(kDoorA);
    QVERIFY2(again.err.contains(QStringLiteral(u"没有要补送的扫描")), qPrintable(again.err));
    QCOMPARE(outboxOf(folder_->path()), QStringLiteral("1 kept, 0 undelivered"));

    // The pass shown at this door is on the server once: the arrival, or
    // the conflict beside the other door's.
    const int others = otherDoorFirst ? 1 : 0;
    const int nextScan = byNextStart ? 1 : 0;
    QCOMPARE(serverCounts(), QStringLiteral("scans %1, arrivals %2, conflicts %3")
                                 .arg(2 + others + nextScan)
                                 .arg(2 + nextScan)
                                 .arg(conflicts));
    QCOMPARE(scalar(QStringLiteral("SELECT coalesce((SELECT string_agg(a.door, ',') FROM admission.arrivals a"
                                   " WHERE a.id_number = convert_to('%1', 'UTF8')), '') || '|' ||"
                                   " coalesce((SELECT string_agg(s.door, ',') FROM admission.conflicts c"
                                   " JOIN admission.scans s ON s.sequence = c.scan), '');")
                        .arg(sitters_[0].id)),
             otherDoorFirst ? kWest + u'|' + kEast : kEast + u'|');
    const Run listed = tool({QStringLiteral("arrivals"), QStringLiteral("--conflicts"), QStringLiteral("--server"),
                             adminService()});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
    QCOMPARE(listed.out.count(u'\n'), conflicts);
}

void NetworkFaultsTest::cutWhileTheDoorIsIdle_data()
{
    QTest::addColumn<Cut>("cut");
    QTest::newRow("both ways") << Cut::BothWays;
    QTest::newRow("door to server") << Cut::DoorToServer;
    QTest::newRow("server to door") << Cut::ServerToDoor;
}

void NetworkFaultsTest::cutWhileTheDoorIsIdle()
{
    QFETCH(Cut, cut);
    initServer();
    const std::unique_ptr<MarkedToolRun> door = markedDoor(kEast, kDoorA, folder_->path());
    QVERIFY(door->started());
    QCOMPARE(scanAt(*door, sitters_[1].id).verdict(), QStringLiteral(u"通过"));
    // The door's connection stands idle; its packets vanish from now on.
    QCOMPARE(rules_->cut(cut), QString());
    const Answer first = scanAt(*door, sitters_[0].id);
    QVERIFY2(first.took < kVerdictWithin, qPrintable(QString::number(first.took)));
    QCOMPARE(first.verdict(), QStringLiteral(u"通过（离线）"));
    // Offline now: the door knows whom it admitted, and answers at once.
    const Answer known = scanAt(*door, sitters_[1].id);
    QVERIFY2(known.took < kVerdictWithin, qPrintable(QString::number(known.took)));
    QCOMPARE(known.verdict(), QStringLiteral(u"已签到"));
    QCOMPARE(known.cells.value(6), kEast);
    door->closeInput();
    QCOMPARE(door->wait(), 1);
    QVERIFY2(door->said().contains(QStringLiteral(u"离线签到")), qPrintable(door->said()));

    QCOMPARE(rules_->lift(), QString());
    const Run synced = sync(kDoorA);
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QVERIFY2(synced.err.contains(QStringLiteral(u"已把离线时记下的 2 次扫描")), qPrintable(synced.err));
    // The verdicts in the order taken, and the arrivals among them.
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(verdict::text, ',' ORDER BY sequence) FROM admission.scans;")),
             QStringLiteral("7,7,4"));
    QCOMPARE(serverCounts(), QStringLiteral("scans 3, arrivals 2, conflicts 0"));
}

void NetworkFaultsTest::scanWhoseWaitIsSpentBeforeItsCommit()
{
    initServer();
    passOfflineWhenHeldAtTheCommit([&] {
        // As if the server had taken the scan's whole wait to answer its
        // reads: the door is held past it, and then nothing comes back at
        // all. The commit must not be given a wait of its own.
        QCOMPARE(rules_->cut(Cut::BothWays), QString());
        QTest::qSleep(static_cast<int>(DoorArrivalsStore::kScanWait.count()));
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rules_->lift(), QString());
    QVERIFY2(sync(kDoorA).exitCode == 0, "sync failed");
    QCOMPARE(serverCounts(), QStringLiteral("scans 2, arrivals 2, conflicts 0"));
}

void NetworkFaultsTest::commitThatOutlivesTheDoorMeetsItsDelivery()
{
    initServer();
    // The commit reaches the server, adds its arrival and waits there, before
    // its scan, on a lock the test holds; the door's cancel never gets an
    // answer through.
    QProcess locker;
    passOfflineWhenHeldAtTheCommit([&] {
        holdTableLock(locker, QStringLiteral("scans"));
        QCOMPARE(rules_->cut(Cut::ServerToDoor), QString());
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rules_->lift(), QString());

    // The door, started again, delivers the scan while its own commit
    // still waits on the server: the delivery waits for that commit and then
    // finds it, rather than meeting its arrival as another's.
    QProcess next;
    next.setWorkingDirectory(folder_->path());
    next.setProcessEnvironment(toolEnvironment());
    next.start(QStringLiteral(ADMISSION_REGISTER_BINARY), {QStringLiteral("arrive"), sitters_[2].id, QStringLiteral("--door"),
                                                           kEast, QStringLiteral("--server"), doorService(kDoorA)});
    QCOMPARE(sessionsWaitingOnALock({kDoorA}, 2), QStringLiteral("2"));
    releaseTableLock(locker);
    const Run started = finish(next);
    QVERIFY2(started.out.startsWith(QStringLiteral(u"通过\t")), qPrintable(started.out + started.err));
    QVERIFY2(started.err.contains(QStringLiteral(u"已把离线时记下的 1 次扫描送到签到服务器")), qPrintable(started.err));
    QCOMPARE(outboxOf(folder_->path()), QStringLiteral("1 kept, 0 undelivered"));
    QCOMPARE(serverCounts(), QStringLiteral("scans 3, arrivals 3, conflicts 0"));
}

void NetworkFaultsTest::packetsDroppedDuringAMorningAtTwoDoors()
{
    initServer();
    const std::unique_ptr<QTemporaryDir> west = otherDoorsMachine();
    QVERIFY(west);
    const QString folders[2] = {folder_->path(), west->path()};
    const QString names[2] = {kEast, kWest};
    const QString logins[2] = {kDoorA, kDoorB};
    // The queues: first each door's own candidates, every third one at both
    // doors at the same moment; then each scans again its own and the other
    // door's.
    std::vector<int> queue[2];
    for (int i = 0; i < 10; ++i) {
        queue[0].push_back(i);
        queue[1].push_back(i % 3 == 0 ? i : 12 + i);
    }
    for (int i = 0; i < 10; ++i) {
        queue[0].push_back(2 * i);
        queue[1].push_back(2 * i + 1);
    }
    QCOMPARE(rules_->drop(kLossPercent), QString());

    QStringList passes;  // "door id" of every pass shown, online or offline
    int answers = 0;
    int offline[2] = {0, 0};
    int slowest = 0;
    // The doors are started again every few rounds: each start logs in and
    // delivers what its door kept offline, through the same losses, and an
    // offline door tries its server again only so often.
    constexpr size_t kRoundsAStart = 5;
    for (size_t first = 0; first < queue[0].size(); first += kRoundsAStart) {
        QProcess door[2];
        for (int d = 0; d < 2; ++d)
            startDoor(door[d], names[d], logins[d], folders[d]);
        for (size_t round = first; round < first + kRoundsAStart; ++round) {
            QElapsedTimer since;
            since.start();
            // Both on their way before either answer is waited for: QProcess
            // sends what it is given only when asked to.
            for (int d = 0; d < 2; ++d)
                door[d].write((sitters_[static_cast<size_t>(queue[d][round])].id + u'\n').toUtf8());
            for (QProcess& each : door)
                QVERIFY(each.waitForBytesWritten(60000));
            // The second door's answer is read after the first's: its time
            // is at most what is measured. The first answer after a start
            // comes after the door's login and deliveries too, which are no
            // scan's and have waits of their own.
            for (int d = 0; d < 2; ++d) {
                QByteArray line;
                while (!line.endsWith('\n') && door[d].waitForReadyRead(60000))
                    line += door[d].readLine();
                const Answer answer = answerOf(line, since);
                const QString said = names[d] + u' ' + answer.cells.join(u' ');
                const bool timed = round != first;
                QVERIFY2(!timed || answer.took < kVerdictWithin,
                         qPrintable(said + u' ' + QString::number(answer.took)));
                QVERIFY2(answer.id() == sitters_[static_cast<size_t>(queue[d][round])].id, qPrintable(said));
                if (answer.verdict() == QStringLiteral(u"通过（离线）"))
                    ++offline[d];
                if (answer.verdict().startsWith(QStringLiteral(u"通过")))
                    passes << names[d] + u' ' + answer.id();
                else
                    QVERIFY2(answer.verdict() == QStringLiteral(u"已签到"), qPrintable(said));
                ++answers;
                if (timed)
                    slowest = std::max(slowest, static_cast<int>(answer.took));
            }
        }
        for (QProcess& each : door) {
            each.closeWriteChannel();
            QVERIFY(each.waitForFinished(60000));
        }
    }
    QCOMPARE(rules_->lift(), QString());
    for (int d = 0; d < 2; ++d) {
        // Each pass shown offline is in the door's own file.
        QVERIFY2(outboxOf(folders[d]).startsWith(QString::number(offline[d]) + QStringLiteral(" kept")),
                 qPrintable(outboxOf(folders[d])));
        const Run synced = sync(d == 0 ? kDoorA : kDoorB, folders[d]);
        QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
        QCOMPARE(outboxOf(folders[d]), QStringLiteral("%1 kept, 0 undelivered").arg(offline[d]));
    }
    qInfo("%d scans at %d %% loss, %d passes, %d of them offline; slowest verdict %d ms", answers, kLossPercent,
          static_cast<int>(passes.size()), offline[0] + offline[1], slowest);

    // Every scan on the server once; every pass shown is an arrival or a
    // conflict, at the door that showed it, none twice; one live arrival a
    // candidate.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM admission.scans;")), QString::number(answers));
    passes.sort();
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(shown, ',' ORDER BY shown) FROM ("
                                   " SELECT a.door || ' ' || convert_from(a.id_number, 'UTF8') AS shown"
                                   " FROM admission.arrivals a UNION ALL"
                                   " SELECT s.door || ' ' || convert_from(s.id_number, 'UTF8')"
                                   " FROM admission.conflicts c JOIN admission.scans s ON s.sequence = c.scan) kept;"))
                 .split(u','),
             passes);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM admission.arrivals a"
                                   " WHERE NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan)"
                                   " GROUP BY a.id_number, a.sitting HAVING count(*) > 1) twice;")),
             QStringLiteral("0"));
    const Run listed = tool({QStringLiteral("arrivals"), QStringLiteral("--conflicts"), QStringLiteral("--server"),
                             adminService()});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
    QCOMPARE(QString::number(listed.out.count(u'\n')), scalar(QStringLiteral("SELECT count(*) FROM admission.conflicts;")));
}

QTEST_GUILESS_MAIN(NetworkFaultsTest)
#include "test_network_faults.moc"
