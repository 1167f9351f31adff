// One door of the load test (bench_doors starts two hundred of them), and
// the floor it is set against, in one process:
//   the door   the check-in core over the venue's server, as the window and
//              `arrive --server` put it together (the register read,
//              openDoorArrivals, CheckIn): each scan judged, its round trips
//              to the server, and a pass copied into the door's own arrivals
//              file with its fsync
//   the floor  its own libpq connection sending the bare statement: one
//              INSERT of the arrival into a table of the same shape and
//              unique key (PQexecParams, synchronous_commit=on), and where
//              the door keeps the arrival in its file, a write and fsync of
//              the door's own small file
// Both scan at the schedule's moments (DoorSchedule.h), in the slices of
// their side. The process says "ready" on standard output once both are
// connected, waits for standard input to close, reads the moment to start
// from the start file and at the end writes one line per scan into its
// scans file (DoorScan.h).
//
//   bench_door --index=N --folder=DIR --register=PATH --service=NAME --doors=N
//              --rate=N --seconds=N --slices=N --start-file=PATH --out=PATH
#include "BenchSheets.h"
#include "BenchSupport.h"
#include "DoorScan.h"
#include "DoorSchedule.h"

#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "server/ServerCheckIn.h"
#include "ticket/TicketValues.h"
#include "venue/CheckIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using benchsupport::nowNs;
using doorschedule::Side;

// The door's store, timing each call the check-in core makes of it.
class TimedStore final : public ArrivalsStore {
public:
    explicit TimedStore(std::unique_ptr<DoorArrivalsStore> store) : store_(std::move(store)) {}
    DoorArrivalsStore& door() { return *store_; }
    void reset() { liveNs = admitNs = keepNs = 0; }
    long long liveNs = 0, admitNs = 0, keepNs = 0;

    bool offline() const override { return store_->offline(); }
    bool liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                     QString* error) override
    {
        const long long begin = nowNs();
        const bool read = store_->liveArrival(idNumber, sitting, arrival, error);
        liveNs += nowNs() - begin;
        return read;
    }
    AdmitOutcome admit(const ScanEntry& entry) override
    {
        const long long begin = nowNs();
        AdmitOutcome outcome = store_->admit(entry);
        admitNs += nowNs() - begin;
        return outcome;
    }
    bool keepScan(const ScanEntry& entry, QString* error) override
    {
        const long long begin = nowNs();
        const bool kept = store_->keepScan(entry, error);
        keepNs += nowNs() - begin;
        return kept;
    }
    VoidOutcome voidLatest(const QString& desk, const ScanTime& time, const QString& door) override
    {
        return store_->voidLatest(desk, time, door);
    }
    std::optional<std::map<Text, long long>> arrivalsByRoom(TextView sitting) override
    {
        return store_->arrivalsByRoom(sitting);
    }
    std::optional<std::unordered_set<std::string>> arrivedIds(TextView sitting) override
    {
        return store_->arrivedIds(sitting);
    }
    bool forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error) override
    {
        return store_->forEachScan(visit, error);
    }
    std::optional<std::vector<ArrivalConflict>> conflicts(QString* error) override { return store_->conflicts(error); }
    std::optional<std::set<QString>> connectedDoors() override { return store_->connectedDoors(); }
    void beginScan() override { store_->beginScan(); }
    int changeSocket() override { return store_->changeSocket(); }
    int takeChanges() override { return store_->takeChanges(); }

private:
    std::unique_ptr<DoorArrivalsStore> store_;
};

struct Options {
    int index = -1;
    QString folder, registerPath, service, startFile, out;
    doorschedule::Schedule schedule;
};

using Scan = DoorScan;

// The floor's side: a bare connection and the door's own small file.
class Floor {
public:
    bool open(const Options& options, QString* error)
    {
        const QByteArray service = options.service.toUtf8();
        const char* keywords[] = {"service", "client_encoding", "application_name", nullptr};
        const char* values[] = {service.constData(), "UTF8", "bench-floor", nullptr};
        connection_.reset(PQconnectdbParams(keywords, values, 0));
        if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
            *error = QStringLiteral("the floor's connection: ") + connectionMessage(connection_.get());
            return false;
        }
        PgResult set(PQexec(connection_.get(), "SET synchronous_commit = on"));
        if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) {
            *error = QStringLiteral("SET synchronous_commit: ") + describe(resultError(set.get()));
            return false;
        }
        const QByteArray path = QFile::encodeName(QDir(options.folder).filePath(QStringLiteral("floor.copy")));
        file_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file_ < 0) {
            *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        door_ = "floor-" + QByteArray::number(options.index);
        return true;
    }
    ~Floor()
    {
        if (file_ >= 0)
            ::close(file_);
    }

    void scan(const benchsheets::Row& row, Scan* scan)
    {
        const QByteArray id = row[1].toUtf8();
        const std::string sitting(textcodec::toText(row[3]).bytes());
        const std::string room(roomOf(textcodec::toText(row[2])).bytes());
        char local[32];
        const time_t now = ::time(nullptr);
        tm parts{};
        ::localtime_r(&now, &parts);
        std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", &parts);
        char zone[16];
        std::strftime(zone, sizeof zone, "%z", &parts);
        const char* values[] = {id.constData(), sitting.data(), room.data(), local, zone, door_.constData()};
        const int lengths[] = {static_cast<int>(id.size()), static_cast<int>(sitting.size()),
                               static_cast<int>(room.size()), 0, 0, 0};
        const int formats[] = {1, 1, 1, 0, 0, 0};
        const Oid types[] = {17, 17, 17, 0, 0, 0};
        const long long begin = nowNs();
        PgResult result(PQexecParams(connection_.get(),
                                     "INSERT INTO bench_floor.arrivals (id_number, sitting, round, room, local_time,"
                                     " time_zone, door) VALUES ($1, $2, 0, $3, $4, $5, $6)",
                                     6, types, values, lengths, formats, 0));
        scan->firstNs = nowNs() - begin;
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
            scan->verdict = static_cast<int>(Verdict::Passed);
            const long long written = nowNs();
            const QByteArray line = id + ' ' + QByteArray::fromStdString(sitting) + ' ' + local + '\n';
            if (::write(file_, line.constData(), static_cast<size_t>(line.size())) != line.size() ||
                ::fsync(file_) != 0) {
                std::fprintf(stderr, "the floor's file: %s\n", std::strerror(errno));
                scan->verdict = static_cast<int>(Verdict::NotSaved);
            }
            scan->secondNs = nowNs() - written;
            return;
        }
        const ServerError error = resultError(result.get());
        if (error.sqlState == QStringLiteral("23505")) {
            scan->verdict = static_cast<int>(Verdict::AlreadyArrived);
            return;
        }
        scan->verdict = static_cast<int>(Verdict::NotSaved);
        std::fprintf(stderr, "the floor's insert: %s\n", qPrintable(describe(error)));
    }

private:
    PgConnection connection_;
    int file_ = -1;
    QByteArray door_;
};

bool parse(const QStringList& arguments, Options* options)
{
    for (const QString& argument : arguments.mid(1)) {
        const QString key = argument.section(u'=', 0, 0);
        const QString value = argument.section(u'=', 1);
        if (key == u"--index")
            options->index = value.toInt();
        else if (key == u"--folder")
            options->folder = value;
        else if (key == u"--register")
            options->registerPath = value;
        else if (key == u"--service")
            options->service = value;
        else if (key == u"--doors")
            options->schedule.doors = value.toInt();
        else if (key == u"--rate")
            options->schedule.rate = value.toInt();
        else if (key == u"--seconds")
            options->schedule.seconds = value.toInt();
        else if (key == u"--slices")
            options->schedule.slices = value.toInt();
        else if (key == u"--start-file")
            options->startFile = value;
        else if (key == u"--out")
            options->out = value;
        else
            return false;
    }
    return options->index >= 0 && !options->folder.isEmpty() && !options->registerPath.isEmpty() &&
           !options->service.isEmpty() && !options->startFile.isEmpty() && !options->out.isEmpty() &&
           options->schedule.rate > 0 && options->schedule.seconds > 0 && options->schedule.slices > 0;
}

int failed(const Options& options, const QString& why)
{
    std::fprintf(stderr, "door %d: %s\n", options.index, qPrintable(why));
    std::printf("failed %d\n", options.index);
    std::fflush(stdout);
    return 1;
}

// Blocks until the driver closes our standard input: every door starts
// together.
bool waitForGo()
{
    char byte;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
    }
}

void sleepUntil(long long ns)
{
    const timespec when{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// When a door's window reads its counts from the server, as
// checkin/CheckInWindow.cpp does: a moment after word of a change or its own
// pass, and two seconds apart at most.
class CountsReading {
public:
    static constexpr long long kAfterChangeNs = 300'000'000;
    static constexpr long long kAtMostEveryNs = 2'000'000'000;

    void changed(long long now)
    {
        if (!due_)
            due_ = std::max(now + kAfterChangeNs, last_ + kAtMostEveryNs);
    }
    std::optional<long long> due() const { return due_; }
    void read(CheckIn& checkIn)
    {
        checkIn.counts();
        last_ = nowNs();
        due_.reset();
    }

private:
    long long last_ = 0;
    std::optional<long long> due_;
};

// Waits until `ns` as a door's window does between scans: its event loop
// takes each word of another door's arrival as it comes and reads the
// counts when they are due. In the floor's turn the doors' windows read
// nothing, so that the floor is timed on a server doing only its work.
void listenUntil(CheckIn& checkIn, CountsReading& counts, bool doorsTurn, long long ns)
{
    for (;;) {
        const int socket = checkIn.changeSocket();
        const long long now = nowNs();
        if (socket < 0 || now >= ns)
            break;
        if (doorsTurn && counts.due() && now >= *counts.due()) {
            counts.read(checkIn);
            continue;
        }
        const long long until = doorsTurn && counts.due() ? std::min(ns, *counts.due()) : ns;
        const long long left = until - now;
        pollfd watched{socket, POLLIN, 0};
        const timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        if (::ppoll(&watched, 1, &wait, nullptr) > 0 && checkIn.takeChanges() > 0)
            counts.changed(nowNs());
    }
    sleepUntil(ns);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_door --index=N --folder=DIR --register=PATH --service=NAME --doors=N "
                             "--rate=N --seconds=N --slices=N --start-file=PATH --out=PATH\n");
        return 2;
    }
    const doorschedule::Schedule& schedule = options.schedule;

    // The door, as openServerCheckIn puts it together, with its store timed.
    const QString linked = QDir(options.folder).filePath(QStringLiteral("register.edb"));
    if (!QFile::exists(linked) && !QFile::link(options.registerPath, linked))
        return failed(options, QStringLiteral("cannot link the register into ") + options.folder);
    auto checkInRegister = std::make_unique<CheckInRegister>();
    if (checkInRegister->open(linked, {}) != CheckInRegister::Problem::None)
        return failed(options, QStringLiteral("cannot read the register ") + options.registerPath);
    CheckInProblem problem;
    ServerProblem serverProblem;
    const auto notice = [&](const QString& said) {
        std::fprintf(stderr, "door %d says: %s\n", options.index, qPrintable(said));
    };
    std::unique_ptr<DoorArrivalsStore> door = openDoorArrivals(linked, ServiceName{options.service},
                                                               checkInRegister->fingerprint(), notice, &problem,
                                                               &serverProblem);
    if (!door)
        return failed(options, describe(problem));
    if (!door->online())
        return failed(options, QStringLiteral("the door could not reach the server at its start"));
    auto timed = std::make_unique<TimedStore>(std::move(door));
    TimedStore& store = *timed;
    DoorSettings settings;
    settings.door = QStringLiteral(u"门%1").arg(options.index);
    const SystemClock clock;
    CheckIn checkIn(std::move(checkInRegister), std::move(timed), settings, clock);

    Floor floor;
    QString error;
    if (!floor.open(options, &error))
        return failed(options, error);

    // Whom each scan names, ready before the clock starts.
    std::vector<benchsheets::Row> rows(static_cast<size_t>(schedule.ticks()));
    std::vector<Scan> scans(rows.size());
    for (int tick = 0; tick < schedule.ticks(); ++tick) {
        Scan& scan = scans[static_cast<size_t>(tick)];
        scan.tick = tick;
        scan.side = schedule.sideAt(tick) == Side::Doors ? 0 : 1;
        scan.candidate = schedule.candidate(options.index, schedule.sideTick(tick));
        rows[static_cast<size_t>(tick)] = benchsheets::row(scan.candidate);
    }

    std::vector<Scan> warmUps;
    for (int scan = 0; scan < schedule.warmUps(options.index); ++scan) {
        Scan warmUp;
        warmUp.side = 2;
        warmUp.candidate = schedule.warmUpCandidate(options.index, scan);
        const benchsheets::Row row = benchsheets::row(warmUp.candidate);
        warmUp.verdict = static_cast<int>(checkIn.scan(row[1]).verdict);
        warmUps.push_back(warmUp);
        if (scan == 0) {
            warmUp.side = 3;
            floor.scan(row, &warmUp);
            warmUps.push_back(warmUp);
        }
    }

    std::printf("ready %d\n", options.index);
    std::fflush(stdout);
    if (!waitForGo())
        return failed(options, QStringLiteral("standard input failed"));
    QFile startFile(options.startFile);
    if (!startFile.open(QIODevice::ReadOnly))
        return failed(options, QStringLiteral("no start file ") + options.startFile);
    const long long start = startFile.readAll().trimmed().toLongLong();

    CountsReading counts;
    for (Scan& scan : scans) {
        const long long due = start + schedule.dueNs(options.index, scan.tick);
        listenUntil(checkIn, counts, scan.side == 0, due);
        const long long begin = nowNs();
        scan.lateNs = begin - due;
        const benchsheets::Row& row = rows[static_cast<size_t>(scan.tick)];
        if (scan.side == 0) {
            store.reset();
            const ScanOutcome outcome = checkIn.scan(row[1]);
            scan.tookNs = nowNs() - due;
            scan.verdict = static_cast<int>(outcome.verdict);
            scan.offline = outcome.offline ? 1 : 0;
            scan.firstNs = store.liveNs;
            scan.secondNs = store.admitNs;
            scan.thirdNs = store.keepNs;
            if (outcome.verdict == Verdict::Passed)
                counts.changed(nowNs());
            if (!outcome.kept())
                std::fprintf(stderr, "door %d, candidate %lld: %s\n", options.index, scan.candidate,
                             qPrintable(outcome.saveError));
        } else {
            floor.scan(row, &scan);
            scan.tookNs = nowNs() - due;
        }
    }
    // Nothing more until every door is done: a door that ends closes its
    // arrivals file, which checkpoints its log into the file, and a hundred
    // doors doing that at once would hold up the disk under the last ones'
    // commits.
    sleepUntil(start + schedule.dueNs(schedule.doors, schedule.ticks()) + 500'000'000);
    // A pass the door kept alone while the server was out of reach is
    // delivered now, as the door would at its next scan: the driver then
    // finds every pass on the server.
    if (!store.door().sync(&error))
        std::fprintf(stderr, "door %d: not all delivered: %s\n", options.index, qPrintable(error));

    QFile out(options.out);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(options, QStringLiteral("cannot write ") + options.out);
    QByteArray lines;
    scans.insert(scans.begin(), warmUps.begin(), warmUps.end());
    for (const Scan& scan : scans)
        lines += scan.line();
    if (out.write(lines) != lines.size() || !out.flush())
        return failed(options, QStringLiteral("cannot write ") + options.out);
    return 0;
}
