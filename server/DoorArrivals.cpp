/*
 * Routes a door's arrivals to the venue's server while it answers and to the door's own file while
 * it does not. Reads, admissions, voids and kept scans ask reach() first, which sets the server's
 * deadline or, once the retry wait is over, connects again and delivers what the file holds. A
 * call that loses the server midway goes through fallOffline(), and those that can do without the
 * server then finish on the file. server_ can become null inside reach(), listen() and deliver(),
 * so online() is asked again after them. A refusal met by reach() stays in refused_ and turns
 * later calls away.
 */
#include "server/DoorArrivals.h"

#include "platform/TestMarks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Deliveries at a scan leave the scan itself this much of its wait.
constexpr std::chrono::milliseconds kKeptForTheScan{1000};
// Each delivery at a start waits this long at most.
constexpr std::chrono::milliseconds kDeliveryWait{2000};

}  // namespace

// No deadline is set here, so open() uses its own login and statement waits. An outage moves its
// words to `outage` and clears `problem`, which is how the caller tells it from a refusal when
// both return null.
std::unique_ptr<ServerArrivalsStore> DoorArrivalsStore::firstTry(const ServiceName& service,
                                                                 const QByteArray& fingerprint,
                                                                 ServerProblem* problem, QString* outage)
{
    auto server = std::make_unique<ServerArrivalsStore>();
    if (server->open(service, fingerprint, problem))
        return server;
    if (problem->kind == ServerProblem::Kind::Unreachable) {
        *outage = problem->text;
        *problem = {};
    }
    return nullptr;
}

// The retry wait counts from construction, so a door that starts offline leaves the server alone
// for its first ten seconds. notice_ is initialised before the body runs, as fallOffline() calls
// it.
DoorArrivalsStore::DoorArrivalsStore(ServiceName service, QByteArray fingerprint,
                                     std::unique_ptr<ServerArrivalsStore> server, const QString& outage,
                                     std::unique_ptr<ArrivalsFile> local, Notice notice)
    : service_(std::move(service)), fingerprint_(std::move(fingerprint)), local_(std::move(local)),
      notice_(std::move(notice)), server_(std::move(server)), lastTry_(Clock::now())
{
    if (!server_) {
        fallOffline(outage);
        return;
    }
    listen();
    QString error;
    // listen() may have dropped the server, and deliver() uses server_ without a check. What is
    // not delivered now stays in the file.
    if (online())
        deliver(std::nullopt, &error);
}

// A LISTEN that fails on a live connection leaves the door online with hearsChanges_ false; only a
// lost server takes it offline. hearsChanges_ then holds for this connection, while listening_
// goes off and on.
void DoorArrivalsStore::listen()
{
    QString error;
    listening_ = server_->listenForArrivals(&error);
    hearsChanges_ = listening_;
    if (!listening_ && server_->lostServer())
        fallOffline(error);
}

void DoorArrivalsStore::listenAgain()
{
    if (!online() || !hearsChanges_ || listening_)
        return;
    QString error;
    // A failure leaves listening_ false, so the next read of the counts asks again.
    listening_ = server_->listenForArrivals(&error);
}

int DoorArrivalsStore::takeChanges()
{
    if (!online() || !hearsChanges_)
        return 0;
    QString error;
    // Nothing means the connection failed; zero means that no word has come.
    const std::optional<int> heard = server_->takeNotices(&error);
    if (!heard) {
        fallOffline(error);
        return 0;
    }
    // listening_ goes false before the attempt, so the next read of the counts asks anew whatever
    // becomes of it. The count is returned even if stopping loses the server, so the caller still
    // learns of the change.
    if (*heard > 0 && listening_) {
        server_->setDeadline(ServerSession::after(kScanWait));
        listening_ = false;
        if (!server_->stopListening(&error) && server_->lostServer())
            fallOffline(error);
    }
    return *heard;
}

// The new store is built aside and replaces server_ only once open() succeeds. lastTry_ is set
// before the attempt, so a failed one is followed by the retry wait too. `deadline` covers the
// login, the layout check and the LISTEN together.
bool DoorArrivalsStore::connect(ServerSession::Deadline deadline, ServerProblem* problem)
{
    lastTry_ = Clock::now();
    auto server = std::make_unique<ServerArrivalsStore>();
    server->setDeadline(deadline);
    if (!server->open(service_, fingerprint_, problem))
        return false;
    server_ = std::move(server);
    listen();
    // A connection lost during LISTEN is reported as an outage, so reach() does not take it for a
    // refusal.
    if (online())
        return true;
    *problem = {ServerProblem::Kind::Unreachable, QStringLiteral(u"签到服务器刚连上就断了")};
    return false;
}

// Destroys the server's store, so a caller must not touch server_ afterwards without a new
// connection. saidOffline_ keeps a run of failures to one notice until reach() connects again.
void DoorArrivalsStore::fallOffline(const QString& reason)
{
    server_.reset();
    if (saidOffline_)
        return;
    saidOffline_ = true;
    notice_(QStringLiteral(u"%1；改为离线签到：记在本机的签到记录里，服务器恢复后补送").arg(reason));
}

bool DoorArrivalsStore::reach(Window window)
{
    if (refused_)
        return false;
    const Clock::time_point now = Clock::now();
    // A scan begun at 0 ms has until 1800 ms, whichever of its calls comes here: if the first took
    // 700 ms, the next has 1100 left. beginScan() must come before each scan, or an old start
    // leaves the new scan no time.
    const ServerSession::Deadline deadline = (window == Window::Scan ? scanStart_.value_or(now) : now) + kScanWait;
    if (online()) {
        // The scan's reads took its whole wait: its pass is kept offline
        // rather than given a wait of its own, which would take the verdict
        // past its time. A server this slow is as good as gone.
        if (now >= deadline) {
            fallOffline(QStringLiteral(u"签到服务器在时限内没有回答"));
            return false;
        }
        server_->setDeadline(deadline);
        return true;
    }
    // A last try 4 s ago keeps this call on the file without any wait; one 10 s ago lets it
    // connect.
    if (now - lastTry_ < kRetryEvery || now >= deadline)
        return false;
    ServerProblem problem;
    if (!connect(deadline, &problem)) {
        // An outage stays quiet and is tried again later. Any other failure is kept, and the check
        // at the top then stops further tries.
        if (problem.kind != ServerProblem::Kind::Unreachable) {
            refused_ = problem;
            notice_(problem.text);
        }
        return false;
    }
    saidOffline_ = false;
    notice_(QStringLiteral(u"签到服务器又连上了"));
    QString error;
    // With the deadline at 1800 ms, delivery starts no scan after 800 ms, which leaves 1000 ms for
    // the scan at hand. deliver() narrows the server's deadline, so the full one is set again
    // after it.
    deliver(deadline - kKeptForTheScan, &error);
    if (online())
        server_->setDeadline(deadline);
    return online();
}

// Sends the pending scans in the order the file lists them and stops at the first failure, so none
// overtakes an earlier one. `until` bounds the whole run; without it each scan has two seconds of
// its own. The server must be connected on entry and may be gone on return.
bool DoorArrivalsStore::deliver(std::optional<ServerSession::Deadline> until, QString* error)
{
    std::vector<ArrivalsFile::UndeliveredScan> pending;
    if (!local_->undelivered(&pending, error))
        return false;
    long long delivered = 0;
    long long conflicts = 0;
    bool whole = true;
    for (const ArrivalsFile::UndeliveredScan& scan : pending) {
        if (until && Clock::now() >= *until) {
            whole = false;
            break;
        }
        server_->setDeadline(until ? *until : ServerSession::after(kDeliveryWait));
        const ServerArrivalsStore::Delivery delivery = server_->deliver(scan.entry, scan.scanId, error);
        if (delivery == ServerArrivalsStore::Delivery::Failed) {
            if (server_->lostServer())
                fallOffline(*error);
            whole = false;
            break;
        }
        // Marked only once the server has it: a door killed between the
        // two delivers it again, and the server adds nothing the second time.
        testmarks::reach(testmarks::Mark::Delivered);
        // If the mark fails, the scan stays pending though the server has it, and goes out again
        // later under the same identity.
        if (!local_->markDelivered(scan.sequence, error)) {
            whole = false;
            break;
        }
        // A conflict counts as delivered too: five scans sent, one of them in conflict, are told
        // as 5 and 1.
        ++delivered;
        if (delivery == ServerArrivalsStore::Delivery::Conflict)
            ++conflicts;
    }
    if (delivered > 0) {
        QString said = QStringLiteral(u"已把离线时记下的 %1 次扫描送到签到服务器").arg(delivered);
        if (conflicts > 0)
            said += QStringLiteral(u"；其中 %1 次签到时别的门已签过这名考生，两条记录都留着，"
                                   u"见 admission-register arrivals --conflicts")
                        .arg(conflicts);
        notice_(said);
    }
    if (whole && static_cast<size_t>(delivered) < pending.size())
        whole = false;
    return whole;
}

// Tries the server at once, without regard to the retry wait, and allows the login wait in place
// of a scan's shorter one.
bool DoorArrivalsStore::sync(QString* error)
{
    if (refused_) {
        *error = refused_.text;
        return false;
    }
    if (!online()) {
        ServerProblem problem;
        if (!connect(ServerSession::after(ServerArrivalsStore::kLoginWait), &problem)) {
            *error = problem.text;
            return false;
        }
    }
    return deliver(std::nullopt, error);
}

bool DoorArrivalsStore::liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                                    QString* error)
{
    if (refused_) {
        *error = refused_.text;
        return false;
    }
    if (reach(Window::Scan)) {
        if (server_->liveArrival(idNumber, sitting, arrival, error))
            return true;
        // A live server's failure is returned as it is: the file knows only this door's arrivals
        // and could miss another's.
        if (!server_->lostServer())
            return false;
        fallOffline(*error);
    }
    return local_->liveArrival(idNumber, sitting, arrival, error);
}

AdmitOutcome DoorArrivalsStore::admit(const ScanEntry& entry)
{
    if (refused_)
        return {AdmitOutcome::Kind::Failed, std::nullopt, refused_.text};
    // One identity whichever way it goes: an arrival the server committed
    // while the door gave up waiting is found again when the door delivers.
    const QString scanId = ServerArrivalsStore::newScanId();
    testmarks::reach(testmarks::Mark::Admitting);
    if (reach(Window::Scan)) {
        AdmitOutcome outcome = server_->admit(entry, scanId);
        // Kept in the door's file too, so that the door offline later
        // knows whom it admitted. The server's arrival is the one that
        // counts: a copy that cannot be kept loses nothing.
        if (outcome.kind == AdmitOutcome::Kind::Admitted)
            local_->admitCopy(entry);
        if (outcome.kind != AdmitOutcome::Kind::Failed || !server_->lostServer())
            return outcome;
        fallOffline(outcome.error);
    }
    AdmitOutcome outcome = local_->admitUndelivered(entry, scanId);
    // Marks an admission made by the file alone, which was not checked against the other doors.
    outcome.offline = outcome.kind == AdmitOutcome::Kind::Admitted;
    return outcome;
}

// Takes the same path as admit(), except that a scan the server took is not copied to the file.
bool DoorArrivalsStore::keepScan(const ScanEntry& entry, QString* error)
{
    if (refused_) {
        *error = refused_.text;
        return false;
    }
    const QString scanId = ServerArrivalsStore::newScanId();
    if (reach(Window::Scan)) {
        if (server_->keepScan(entry, scanId, error))
            return true;
        if (!server_->lostServer())
            return false;
        fallOffline(*error);
    }
    return local_->keepUndelivered(entry, scanId, error);
}

// Does not fall back to the file: if the server is lost midway, the door goes offline and the
// failure is returned.
VoidOutcome DoorArrivalsStore::voidLatest(const QString& desk, const ScanTime& time, const QString& door)
{
    VoidOutcome outcome;
    if (refused_) {
        outcome.error = refused_.text;
        return outcome;
    }
    if (!reach(Window::Own)) {
        outcome.error = QStringLiteral(u"连不上签到服务器，离线时不能撤销；请等服务器恢复后再撤销");
        return outcome;
    }
    outcome = server_->voidLatest(desk, time, door);
    if (outcome.kind == VoidOutcome::Kind::Failed && server_->lostServer())
        fallOffline(outcome.error);
    return outcome;
}

// `read` can run twice, on the server and then, if that loses it, on the file, so it must carry
// nothing over from the first run.
template <typename Counted>
std::optional<Counted> DoorArrivalsStore::readEither(const std::function<std::optional<Counted>(ArrivalsStore&)>& read)
{
    if (reach(Window::Own)) {
        if (std::optional<Counted> counted = read(*server_))
            return counted;
        if (!server_->lostServer())
            return std::nullopt;
        fallOffline(QStringLiteral(u"连不上签到服务器"));
    }
    return read(*local_);
}

// The file's store never equals server_, so only a read of the server turns listening on again.
std::optional<std::map<Text, long long>> DoorArrivalsStore::arrivalsByRoom(TextView sitting)
{
    return readEither<std::map<Text, long long>>([&](ArrivalsStore& store) {
        // Listening before the read: a change after it is told.
        if (&store == server_.get())
            listenAgain();
        return store.arrivalsByRoom(sitting);
    });
}

std::optional<std::unordered_set<std::string>> DoorArrivalsStore::arrivedIds(TextView sitting)
{
    return readEither<std::unordered_set<std::string>>([&](ArrivalsStore& store) { return store.arrivedIds(sitting); });
}

// The store is chosen before the first visit and kept, so `visit` does not see scans of both.
bool DoorArrivalsStore::forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error)
{
    if (reach(Window::Own))
        return server_->forEachScan(visit, error);
    return local_->forEachScan(visit, error);
}

std::optional<std::vector<ArrivalConflict>> DoorArrivalsStore::conflicts(QString* error)
{
    if (reach(Window::Own))
        return server_->conflicts(error);
    // Offline, a door knows of no other door's arrivals.
    return local_->conflicts(error);
}

// Nothing means unknown while offline, not that no door is connected.
std::optional<std::set<QString>> DoorArrivalsStore::connectedDoors()
{
    if (reach(Window::Own))
        return server_->connectedDoors();
    return std::nullopt;
}
