/*
 * Starts a group of child processes and lets them go together at one agreed time. start() spawns
 * them with stdin on one shared pipe and stdout on another. go() waits for as many "ready " lines
 * as there are children, writes the start time to a file and closes its end of the stdin pipe.
 * wait() collects the exit statuses. The calls belong in that order, and children_ holds the pids,
 * with -1 for a child already reaped.
 */
#include "DoorFleet.h"

#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Sets the descriptor to -1 so that a second call does nothing. The destructor relies on this
// after go() has closed goWrite_.
void closeFd(int* fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

}  // namespace

DoorFleet::~DoorFleet()
{
    endAll();
    closeFd(&goWrite_);
    closeFd(&readyRead_);
}

// The test for a positive pid matters: reaped children are stored as -1, and kill(-1) would signal
// every process the user may signal. wait() then blocks until the rest have ended.
void DoorFleet::endAll()
{
    // Only our own children, each by its pid.
    for (pid_t child : children_)
        if (child > 0)
            ::kill(child, SIGTERM);
    wait();
}

bool DoorFleet::start(const QString& program, int count, const std::function<QStringList(int)>& arguments,
                      const std::function<QString(int)>& logOf, QString* error)
{
    // With O_CLOEXEC the children keep only the copies that dup2 places on stdin and stdout. If
    // they inherited the write end of go, none would ever see its end of file.
    int go[2], ready[2];
    if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
        *error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    goWrite_ = go[1];
    readyRead_ = ready[0];
    const QByteArray path = QFile::encodeName(program);
    for (int i = 0; i < count; ++i) {
        std::vector<QByteArray> encoded{path};
        for (const QString& argument : arguments(i))
            encoded.push_back(argument.toLocal8Bit());
        // Filled only once encoded is complete, because it points into those byte arrays. The
        // closing nullptr is required by posix_spawn.
        std::vector<char*> argv;
        for (QByteArray& bytes : encoded)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        const QByteArray log = QFile::encodeName(logOf(i));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t child = -1;
        // posix_spawn returns the error number itself, so spawned is used for the message and not
        // errno.
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            *error = QStringLiteral("posix_spawn %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(spawned)));
            ::close(go[0]);
            ::close(ready[1]);
            endAll();
            return false;
        }
        children_.push_back(child);
    }
    // The children hold these ends now: the fleet reads an end of file once
    // every child is gone, and each child one once the fleet lets them go.
    ::close(go[0]);
    ::close(ready[1]);
    return true;
}

bool DoorFleet::go(const QString& startFile, long long leadNs, int seconds, long long* startNs, QString* error)
{
    const long long until = benchsupport::nowNs() + seconds * 1'000'000'000LL;
    QByteArray said;
    int ready = 0;
    while (ready < static_cast<int>(children_.size())) {
        // Recalculated on each pass, so the limit covers the wait for all children together, not
        // each one.
        const long long left = (until - benchsupport::nowNs()) / 1'000'000;
        pollfd watched{readyRead_, POLLIN, 0};
        if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) {
            *error = QStringLiteral("%1 of %2 doors were ready after %3 s").arg(ready).arg(children_.size()).arg(seconds);
            endAll();
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(readyRead_, buffer, sizeof buffer);
        if (got <= 0) {
            *error = QStringLiteral("the doors ended before they were ready (%1 of %2 ready)").arg(ready).arg(children_.size());
            endAll();
            return false;
        }
        said.append(buffer, static_cast<qsizetype>(got));
        qsizetype end;
        // A read may end in the middle of a line or bring several. "ready 1\nrea" counts one child
        // and keeps "rea" for the next read.
        while ((end = said.indexOf('\n')) >= 0) {
            const QByteArray line = said.left(end);
            said.remove(0, end + 1);
            if (!line.startsWith("ready ")) {
                *error = QStringLiteral("a door said: %1 (see its log)").arg(QString::fromUtf8(line));
                endAll();
                return false;
            }
            ++ready;
        }
    }
    *startNs = benchsupport::nowNs() + leadNs;
    // QSaveFile puts the file in place only on commit, so no child can read half a number. It is
    // committed before goWrite_ is closed, so a child woken by the end of file finds it there.
    QSaveFile file(startFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(*startNs)) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(startFile, file.errorString());
        endAll();
        return false;
    }
    closeFd(&goWrite_);
    return true;
}

// Returns the indexes, as given to start(), of children that exited with a non-zero status or were
// ended by a signal. Reaped ones are skipped, so a second call returns an empty list.
std::vector<int> DoorFleet::wait()
{
    std::vector<int> failed;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i] <= 0)
            continue;
        int status = 0;
        while (::waitpid(children_[i], &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed.push_back(static_cast<int>(i));
        children_[i] = -1;
    }
    return failed;
}
