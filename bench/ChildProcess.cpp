/*
 * Starts a program with posix_spawn, then drains its output, reaps it and turns its stdout lines
 * into figures. The constructor leaves a pid and, when output is wanted, the read end of a pipe;
 * finish() uses both up and sets them to -1, so the destructor waits only for a child nobody has
 * finished. A child that could not be started gives a result whose ok is still false.
 */
#include "ChildProcess.h"

#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace childprocess {

Child::Child(const QString& program, const QStringList& arguments, const QString& folder,
             const QString& log, bool readOutput)
{
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    // These pointers lead into the buffers of `encoded`, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (QByteArray& bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray logName = QFile::encodeName(log);

    // O_CLOEXEC drops both pipe ends at the child's exec; the copy dup2 makes as stdout stays
    // open.
    int output[2] = {-1, -1};
    if (readOutput && ::pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added, so a relative log name is resolved inside the child's
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, folderName.constData());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logName.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // posix_spawn keeps what lies between the start mark and the child's exec
    // as small as the system allows.
    result_.startNs = benchsupport::nowNs();
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput) {
        ::close(output[1]);
        output_ = output[0];
    }
    if (spawned != 0)
        pid_ = -1;
}

Child::~Child()
{
    if (pid_ > 0)
        finish();
    if (output_ >= 0)
        ::close(output_);
}

Finished Child::finish()
{
    std::string text;
    if (output_ >= 0) {
        char buffer[4096];
        ssize_t got;
        // Reading to the end comes before waiting: a child that filled the pipe would otherwise
        // block and never exit.
        while ((got = ::read(output_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                text.append(buffer, static_cast<size_t>(got));
        ::close(output_);
        output_ = -1;
    }
    if (pid_ <= 0)
        return result_;
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.endNs = benchsupport::nowNs();
    result_.peakKb = usage.ru_maxrss;
    result_.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // "print1_ns=512" stores 512 under print1_ns; a line with a space, without '=' or starting
        // with '=' is skipped, and a repeated key keeps its last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0 && line.find(' ') == std::string::npos)
            result_.values[line.substr(0, equals)] = std::atoll(line.c_str() + equals + 1);
        at = end + 1;
    }
    return result_;
}

Finished run(const QString& program, const QStringList& arguments, const QString& folder,
             const QString& log, bool readOutput)
{
    Child child(program, arguments, folder, log, readOutput);
    return child.finish();
}

}  // namespace childprocess
