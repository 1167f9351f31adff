#pragma once

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

// Runs part of a test in a forked copy of the test process, for what one
// process cannot show: a second copy of the program, another user, a kill.
//
// The body must use only the program's own code and POSIX calls, never the
// test framework: the child leaves with _exit(), since returning into QTest
// would run the remaining tests a second time and flush the parent's buffers
// twice. The body's return value is the child's exit code. No SQLite handle
// may be open in the parent while a child runs, or the child inherits its
// lock state.
namespace childprocess {

inline void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

template <typename Body>
pid_t start(Body&& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The parent's log shows the parent's test, not a child's warnings.
        qInstallMessageHandler(dropMessages);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// The child's exit code, 128 + the signal that ended it, or -1 if it cannot be
// waited for.
inline int wait(pid_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

template <typename Body>
int run(Body&& body)
{
    return wait(start(std::forward<Body>(body)));
}

inline void sleepMicroseconds(long long microseconds)
{
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// A pid that no process has any more: a child that has exited and been reaped.
inline pid_t deadPid()
{
    const pid_t pid = start([] { return 0; });
    wait(pid);
    return pid;
}

// A child that lives, doing nothing, until this object goes.
class IdleChild {
public:
    IdleChild()
    {
        if (::pipe(gate_) != 0)
            return;
        pid_ = start([this] {
            ::close(gate_[1]);
            char byte;
            while (::read(gate_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            return 0;
        });
        ::close(gate_[0]);
    }
    ~IdleChild()
    {
        if (gate_[1] >= 0)
            ::close(gate_[1]);
        wait(pid_);
    }
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    int gate_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace childprocess
