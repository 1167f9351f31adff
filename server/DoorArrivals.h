#pragma once

#include "server/ServerArrivalsStore.h"
#include "venue/ArrivalsFile.h"

#include <functional>
#include <memory>
#include <optional>

// A door's arrivals when the venue has a server: the server's while it
// answers; the door's own arrivals file beside the register while it does
// not (a cable pulled, a switch rebooting, a server that takes the
// connection and never answers), so the door keeps working; each arrival
// the server takes is copied to the file, for the door to know offline. What it kept
// alone it delivers, in order, when the server answers again: at its next
// scan, or its next start. Each scan carries the identity the door made for
// it, so a delivery repeated after a lost reply adds nothing; an arrival kept
// alone that meets another door's is kept as a conflict on the server.
//
// A refusal is no outage: a login refused, a server bound to another
// register or of a layout this program does not know. The door then refuses
// every scan, after one attempt.
class DoorArrivalsStore final : public ArrivalsStore {
public:
    using Notice = std::function<void(const QString&)>;
    // How long a scan may wait for the server in all; it is offline then.
    // With the cancel of a statement given up and the local commit, the
    // verdict comes within 2.5 s of the scan.
    static constexpr std::chrono::milliseconds kScanWait{1800};
    // How often a door offline tries the server again, at a scan.
    static constexpr std::chrono::seconds kRetryEvery{10};

    // Connects to the server once. None with `problem` said for a
    // refusal; for an outage none and `problem` empty: the door starts offline.
    static std::unique_ptr<ServerArrivalsStore> firstTry(const ServiceName& service, const QByteArray& fingerprint,
                                                         ServerProblem* problem, QString* outage);

    // Over the server of the first try (none: offline since `outage`) and
    // the door's own file. `notice` hears what the door says once: that it
    // is offline, what it delivered. Delivers what the file holds
    // undelivered, when online.
    DoorArrivalsStore(ServiceName service, QByteArray fingerprint, std::unique_ptr<ServerArrivalsStore> server,
                      const QString& outage, std::unique_ptr<ArrivalsFile> local, Notice notice);
    bool online() const { return server_ && server_->connected(); }
    bool offline() const override { return !online(); }
    // Delivers what the file holds undelivered, if the server answers.
    // False when some is left undelivered (`error` says why).
    bool sync(QString* error);
    // The server's store, while online.
    ServerArrivalsStore* server() { return online() ? server_.get() : nullptr; }

    void beginScan() override { scanStart_ = std::chrono::steady_clock::now(); }
    bool liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                     QString* error) override;
    AdmitOutcome admit(const ScanEntry& entry) override;
    bool keepScan(const ScanEntry& entry, QString* error) override;
    VoidOutcome voidLatest(const QString& desk, const ScanTime& time, const QString& door) override;
    std::optional<std::map<Text, long long>> arrivalsByRoom(TextView sitting) override;
    std::optional<std::unordered_set<std::string>> arrivedIds(TextView sitting) override;
    bool forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error) override;
    std::optional<std::vector<ArrivalConflict>> conflicts(QString* error) override;
    std::optional<std::set<QString>> connectedDoors() override;
    // The server's notices of any door's arrivals, while online.
    int changeSocket() override { return online() && hearsChanges_ ? server_->noticeSocket() : -1; }
    int takeChanges() override;

private:
    // A scan's calls share the wait from its start; any other call has a
    // wait of its own.
    enum class Window { Scan, Own };
    // Online, trying the server again when it is time; false when offline,
    // refused, or when the scan's wait is spent.
    bool reach(Window window);
    bool connect(ServerSession::Deadline deadline, ServerProblem* problem);
    bool deliver(std::optional<ServerSession::Deadline> until, QString* error);
    void fallOffline(const QString& reason);
    // Asks the server just reached for word of every door's changes; a
    // door that cannot have it reads its counts again now and then instead.
    void listen();
    // A door needs one word of a change until it reads its counts again:
    // it stops listening at the first, and listens again as it reads them.
    // Two hundred doors each told of every arrival at every door would keep
    // the server telling more than admitting.
    void listenAgain();
    // What `read` finds on the server while it answers, else in the file.
    template <typename Counted>
    std::optional<Counted> readEither(const std::function<std::optional<Counted>(ArrivalsStore&)>& read);

    ServiceName service_;
    QByteArray fingerprint_;
    std::unique_ptr<ArrivalsFile> local_;
    Notice notice_;
    std::unique_ptr<ServerArrivalsStore> server_;
    ServerProblem refused_;
    bool saidOffline_ = false;
    bool hearsChanges_ = false;  // the server tells this door of changes
    bool listening_ = false;     // and is asked to now
    std::chrono::steady_clock::time_point lastTry_{};
    std::optional<std::chrono::steady_clock::time_point> scanStart_;
};
