#pragma once

#include "checkin/OverviewSource.h"
#include "server/ServerArrivalsStore.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

// The venue's server every door writes into, as the overview reads it. The
// server says itself when an arrival or a void changes something (LISTEN),
// on the connection's socket, which the window's event loop watches: the
// overview asks for nothing until then.
//
// A server that refuses the overview (the login refused, another
// register's, a layout this program does not know) is said and not tried
// again: trying changes nothing. A server out of reach is said and tried
// again every few seconds, while the window keeps what it read last;
// so is one whose connection breaks during the morning. A connection cut
// without a word (a cable pulled) leaves no trace on its socket: the server
// is asked to answer as often. Each try and each read
// holds the window no longer than the store's deadlines.
class ServerOverviewSource final : public OverviewSource {
    Q_OBJECT
public:
    static constexpr int kRetryMilliseconds = 5000;

    // Over `checkInRegister`, opened and read through; connects at once.
    // `retryMilliseconds`: how often a server out of reach is tried again,
    // and one connected is asked whether it still answers.
    ServerOverviewSource(std::unique_ptr<CheckInRegister> checkInRegister, ServiceName service,
                         int retryMilliseconds = kRetryMilliseconds, QObject* parent = nullptr);

    CheckInRegister& checkInRegister() override { return *register_; }
    // The server's store while it is connected; null otherwise.
    ArrivalsStore* arrivals() override { return store_.get(); }
    QString problem() const override { return problem_; }
    bool readable() const override { return store_ != nullptr; }
    overview::Sight sight() const override { return sight_; }
    void readDone() override;
    QString server() const override { return service_.text; }

    // The overview reads every scan of the morning in one statement, which
    // may take longer than a door's scan may wait, and less than a window
    // may hang for.
    static constexpr std::chrono::seconds kReadWait{10};

private:
    void connectToServer();
    // The try failed: an outage is tried again, anything else is not.
    void failed(const QString& reason, bool outage);
    void listen();
    void noticesCame();
    void checkStillThere();
    // The connection is gone: said, and tried again.
    void lose(const QString& reason);
    // Notices libpq read off the socket during a statement wait in its own
    // queue, where the socket no longer shows them.
    void takeQueuedNotices();

    std::unique_ptr<CheckInRegister> register_;
    ServiceName service_;
    std::unique_ptr<ServerArrivalsStore> store_;
    std::unique_ptr<QSocketNotifier> notices_;  // after store_: gone before its socket closes
    overview::Sight sight_ = overview::Sight::Everything;
    QString problem_;
    bool refused_ = false;
    QTimer retry_;  // while out of reach: try again; while connected: does it answer?
};
