#pragma once

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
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

// What waitWithin() gives for a child that had not ended by its deadline.
inline constexpr int kStillRunning = -2;

// As wait(), but a child still running after `seconds` is killed and reported
// as kStillRunning: a hang fails the test instead of blocking it. The
// deadline is far beyond what the body needs on any machine; it is no
// measure of speed.
inline int waitWithin(pid_t pid, int seconds)
{
    if (pid <= 0)
        return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t deadline = now.tv_sec + seconds;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (ended < 0 && errno != EINTR)
            return -1;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec >= deadline) {
            ::kill(pid, SIGKILL);
            wait(pid);
            return kStillRunning;
        }
        timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

template <typename Body>
int runWithin(int seconds, Body&& body)
{
    return waitWithin(start(std::forward<Body>(body)), seconds);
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

// Marks a child reports as it goes, each of them held until the parent lets
// the child go on, so the parent acts at the very moment a mark names rather
// than at a time it guesses. Made before start(); then each side calls its
// own of inChild() / inParent() first.
class Marks {
public:
    Marks()
    {
        if (::pipe(marks_) != 0 || ::pipe(answers_) != 0)
            closeAll();
    }
    ~Marks() { closeAll(); }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    // Whether both pipes were made; asked before start().
    bool isValid() const { return marks_[1] >= 0 && answers_[0] >= 0; }

    void inChild()
    {
        closeEnd(marks_[0]);
        closeEnd(answers_[1]);
    }
    void inParent()
    {
        closeEnd(marks_[1]);
        closeEnd(answers_[0]);
    }

    // In the child: says `mark` and waits until the parent lets it go on (or
    // is gone).
    void report(char mark)
    {
        while (::write(marks_[1], &mark, 1) < 0 && errno == EINTR) {
        }
        char answer;
        while (::read(answers_[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }

    // In the parent: the next mark, or none once the child has ended and every
    // mark it sent has been read.
    std::optional<char> next()
    {
        char mark;
        ssize_t got;
        while ((got = ::read(marks_[0], &mark, 1)) < 0 && errno == EINTR) {
        }
        return got == 1 ? std::optional<char>(mark) : std::nullopt;
    }
    void letGoOn()
    {
        const char answer = 0;
        while (::write(answers_[1], &answer, 1) < 0 && errno == EINTR) {
        }
    }

private:
    static void closeEnd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void closeAll()
    {
        for (int* fd : {&marks_[0], &marks_[1], &answers_[0], &answers_[1]})
            closeEnd(*fd);
    }

    int marks_[2] = {-1, -1};
    int answers_[2] = {-1, -1};
};

}  // namespace childprocess
