#pragma once

#include "platform/Joined.h"
#include "platform/TestMarks.h"
#include "support/ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The built admission-register run in a folder with a socket on which it
// reports the marks of its writing (platform/TestMarks.h). Each mark holds
// it until the test lets it go on, so a test that stops it at a mark stops
// it at that very moment, whatever the machine's speed.
class MarkedToolRun {
public:
    // Inherited: the child reads and writes the test's own standard input
    // and output. Piped: the test writes its input (send) and reads its
    // output a line at a time (readLine), as a door's script does.
    enum class Streams { Inherited, Piped };

    // `environment`: NAME=value pairs added to the test's own, or in place of them.
    MarkedToolRun(const QStringList& arguments, const QString& folder, const QStringList& environment = {},
                  Streams streams = Streams::Inherited)
    {
        if (!said_.open() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0)
            return;
        if (streams == Streams::Piped && (::pipe2(input_, O_CLOEXEC) != 0 || ::pipe2(output_, O_CLOEXEC) != 0))
            return;
        // The child's end stays open across exec; the test's end does not.
        ::fcntl(ends_[1], F_SETFD, 0);
        std::vector<std::string> argv{ADMISSION_REGISTER_BINARY};
        for (const QString& argument : arguments)
            argv.push_back(QFile::encodeName(argument).toStdString());
        // A variable given replaces the test's own of that name: the first
        // of two is the one a program reads.
        std::vector<std::string> envp;
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray inherited(*variable);
            const QString name = QString::fromLocal8Bit(inherited.left(inherited.indexOf('=')));
            bool replaced = false;
            for (const QString& given : environment)
                replaced = replaced || given.section(u'=', 0, 0) == name;
            if (!replaced)
                envp.emplace_back(*variable);
        }
        envp.push_back(joined("ADMISSION_TICKET_TEST_MARKS=", ends_[1]));
        for (const QString& variable : environment)
            envp.push_back(QFile::encodeName(variable).toStdString());
        std::vector<char*> argvPointers = pointersTo(argv);
        std::vector<char*> envpPointers = pointersTo(envp);
        const QByteArray where = QFile::encodeName(folder);
        const int stderrFile = said_.handle();
        const int stdinEnd = input_[0];
        const int stdoutEnd = output_[1];
        // Between fork and exec only calls that are safe in a copy of a
        // process with threads.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(stderrFile, STDERR_FILENO);
            if (stdinEnd >= 0)
                ::dup2(stdinEnd, STDIN_FILENO);
            if (stdoutEnd >= 0)
                ::dup2(stdoutEnd, STDOUT_FILENO);
            if (::chdir(where.constData()) == 0)
                ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
            ::_exit(127);
        }
        for (int* childs : {&ends_[1], &input_[0], &output_[1]})
            closeEnd(*childs);
    }
    ~MarkedToolRun()
    {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            childprocess::wait(pid_);
        }
        for (int* end : {&ends_[0], &ends_[1], &input_[0], &input_[1], &output_[0], &output_[1]})
            closeEnd(*end);
    }
    MarkedToolRun(const MarkedToolRun&) = delete;
    MarkedToolRun& operator=(const MarkedToolRun&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Lets the child go on from mark to mark until the `count`th `mark`,
    // where it is held. False when it ended before reaching it, or hung: the
    // deadline for each mark is far beyond what any machine needs, no
    // measure of speed.
    bool holdAt(testmarks::Mark mark, int count = 1)
    {
        int seen = 0;
        for (;;) {
            pollfd next{ends_[0], POLLIN, 0};
            int ready;
            while ((ready = ::poll(&next, 1, 120000)) < 0 && errno == EINTR) {
            }
            if (ready != 1)
                return false;
            char byte;
            ssize_t got;
            while ((got = ::read(ends_[0], &byte, 1)) < 0 && errno == EINTR) {
            }
            if (got != 1)
                return false;
            marks_ += byte;
            if (byte == static_cast<char>(mark) && ++seen == count)
                return true;
            letGoOn();
        }
    }

    // Sends `signal` to the child and waits for it: its exit code, or 128 +
    // the signal that ended it.
    int stop(int signal)
    {
        ::kill(pid_, signal);
        waited_ = true;
        return childprocess::wait(pid_);
    }

    // Lets the child go on from the mark it is held at.
    void letGoOn()
    {
        const char answer = 0;
        while (::write(ends_[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }

    // Piped: writes to the child's standard input; closeInput() ends it.
    bool send(const QByteArray& bytes)
    {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t some = ::write(input_[1], bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (some < 0 && errno == EINTR)
                continue;
            if (some <= 0)
                return false;
            written += some;
        }
        return true;
    }
    void closeInput() { closeEnd(input_[1]); }

    // Piped: the child's next line of output, its newline included, letting
    // it go on from every mark it reports meanwhile; none when it ended
    // first or wrote nothing for a time far beyond what any machine needs.
    std::optional<QByteArray> readLine()
    {
        for (;;) {
            if (const qsizetype end = out_.indexOf('\n'); end >= 0) {
                const QByteArray line = out_.left(end + 1);
                out_.remove(0, end + 1);
                return line;
            }
            pollfd watched[2] = {{output_[0], POLLIN, 0}, {ends_[0], POLLIN, 0}};
            int ready;
            while ((ready = ::poll(watched, 2, 120000)) < 0 && errno == EINTR) {
            }
            if (ready <= 0)
                return std::nullopt;
            if (watched[1].revents & POLLIN) {
                char byte;
                if (::read(ends_[0], &byte, 1) == 1) {
                    marks_ += byte;
                    letGoOn();
                }
            }
            if (watched[0].revents & (POLLIN | POLLHUP)) {
                char some[4096];
                const ssize_t got = ::read(output_[0], some, sizeof some);
                if (got <= 0)
                    return std::nullopt;
                out_.append(some, got);
            }
        }
    }

    // Waits for the child to end of itself: its exit code, or 128 + the
    // signal that ended it.
    int wait()
    {
        waited_ = true;
        return childprocess::wait(pid_);
    }

    // Every mark the child reported, in order.
    QByteArray marks() const { return marks_; }
    // What the child said on standard error.
    QString said()
    {
        said_.seek(0);
        return QString::fromUtf8(said_.readAll());
    }

private:
    static void closeEnd(int& end)
    {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    static std::vector<char*> pointersTo(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (std::string& string : strings)
            pointers.push_back(string.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    QTemporaryFile said_{QDir::temp().filePath(QStringLiteral("marked-tool-run.XXXXXX"))};
    int ends_[2] = {-1, -1};
    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
    QByteArray out_;
    pid_t pid_ = -1;
    bool waited_ = false;
    QByteArray marks_;
};

// The columns of a table of moments to stop a run at: the how-manyth of
// which mark, and the signal.
inline void addStopColumns()
{
    QTest::addColumn<testmarks::Mark>("mark");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signal");
}
