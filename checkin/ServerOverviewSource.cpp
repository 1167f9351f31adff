#include "checkin/ServerOverviewSource.h"

#include <algorithm>

ServerOverviewSource::ServerOverviewSource(std::unique_ptr<CheckInRegister> checkInRegister, ServiceName service,
                                           int retryMilliseconds, QObject* parent)
    : OverviewSource(parent), register_(std::move(checkInRegister)), service_(std::move(service))
{
    retry_.setInterval(retryMilliseconds);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (store_)
            checkStillThere();
        else
            connectToServer();
    });
    connectToServer();
}

void ServerOverviewSource::failed(const QString& reason, bool outage)
{
    // Often called from the notifier's own signal: it goes once that is done.
    if (notices_) {
        notices_->setEnabled(false);
        notices_.release()->deleteLater();
    }
    store_.reset();
    const int seconds = std::max(retry_.interval() / 1000, 1);
    const QString said = outage ? QStringLiteral(u"%1；每 %2 秒再试一次").arg(reason).arg(seconds)
                                : QStringLiteral(u"%1；总览不再重试，改好后请重新打开总览").arg(reason);
    refused_ = !outage;
    if (outage)
        retry_.start();
    else
        retry_.stop();
    // Tried again and out of reach again for the same reason: nothing new
    // to show.
    if (said == problem_)
        return;
    problem_ = said;
    noteChange();
}

void ServerOverviewSource::connectToServer()
{
    if (refused_)
        return;
    auto store = std::make_unique<ServerArrivalsStore>();
    ServerProblem problem;
    if (!store->open(service_, register_->fingerprint(), &problem)) {
        failed(problem.text, problem.kind == ServerProblem::Kind::Unreachable);
        return;
    }
    QString error;
    const std::optional<bool> everything = store->readsEveryScan(&error);
    // Listening before the window reads: an arrival between the two is
    // heard, not lost.
    if (!everything || !store->listenForArrivals(&error)) {
        failed(error, store->lostServer());
        return;
    }
    store->setStatementWait(kReadWait);
    store_ = std::move(store);
    sight_ = *everything ? overview::Sight::Everything : overview::Sight::ArrivalsOnly;
    problem_.clear();
    notices_ = std::make_unique<QSocketNotifier>(store_->noticeSocket(), QSocketNotifier::Read);
    connect(notices_.get(), &QSocketNotifier::activated, this, &ServerOverviewSource::noticesCame);
    retry_.start();
    // Back after an outage: read again at once.
    emit changed();
}

void ServerOverviewSource::noticesCame()
{
    // Not watched while libpq reads: a connection it finds lost closes the
    // socket under the notifier.
    notices_->setEnabled(false);
    takeQueuedNotices();
    if (notices_)
        notices_->setEnabled(true);
}

void ServerOverviewSource::takeQueuedNotices()
{
    QString error;
    const std::optional<int> heard = store_->takeNotices(&error);
    if (!heard)
        failed(error, true);
    else if (*heard > 0)
        noteChange();
}

void ServerOverviewSource::checkStillThere()
{
    // A server that takes the question and never answers holds the window
    // no longer than a door's statement.
    store_->setDeadline(ServerSession::after(ServerArrivalsStore::kStatementWait));
    QString error;
    const bool answered = store_->answers(&error);
    store_->setDeadline(std::nullopt);
    if (!answered) {
        failed(error, true);
        return;
    }
    takeQueuedNotices();
}

void ServerOverviewSource::readDone()
{
    if (!store_)
        return;
    if (!store_->connected()) {
        failed(store_->lastError(), true);
        return;
    }
    takeQueuedNotices();
}
