#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>
#include <vector>

// The load test's door processes, started together and let go at once:
// each child has one pipe, shared by all, as its standard input, and
// another, shared too, as its standard output. A child says "ready N" on
// it once it is connected (one short write: it reaches the pipe whole) and
// then reads its standard input, which ends for all of them at once when
// the fleet closes its end: each then reads the moment to start from the
// start file, written before. Each child's standard error goes to its log.
class DoorFleet {
public:
    DoorFleet() = default;
    ~DoorFleet();
    DoorFleet(const DoorFleet&) = delete;
    DoorFleet& operator=(const DoorFleet&) = delete;

    // Starts `count` children of `program`, child i with arguments(i) and
    // its log at logOf(i). False with `error` said; those started are ended.
    bool start(const QString& program, int count, const std::function<QStringList(int)>& arguments,
               const std::function<QString(int)>& logOf, QString* error);
    // Waits until every child said it is ready (or `seconds` passed), then
    // writes into `startFile` the moment `leadNs` from now, `*startNs`, and
    // lets them go.
    bool go(const QString& startFile, long long leadNs, int seconds, long long* startNs, QString* error);
    // Waits for every child; the indexes of those that did not exit 0.
    std::vector<int> wait();

private:
    void endAll();

    std::vector<pid_t> children_;
    int goWrite_ = -1;
    int readyRead_ = -1;
};
