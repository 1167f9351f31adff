#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <sys/types.h>

// A benchmark's child process: started with posix_spawn in a folder of its
// own, with its stderr in a log file, and timed from just before the spawn
// to the moment it was reaped. Its peak memory comes from wait4's rusage.
namespace childprocess {

using Values = std::map<std::string, long long>;

struct Finished {
    bool ok = false;          // exited with status 0
    long long startNs = 0;    // just before the spawn (CLOCK_MONOTONIC)
    long long endNs = 0;      // when it was reaped
    long long peakKb = 0;     // its VmHWM (ru_maxrss)
    Values values;            // the "key=value" lines of its stdout, when read

    long long wallNs() const { return endNs - startNs; }
};

class Child {
public:
    // readOutput: collect stdout's key=value lines (else stdout goes to the log too).
    Child(const QString& program, const QStringList& arguments, const QString& folder,
          const QString& log, bool readOutput = true);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads what it says, waits for it to end.
    Finished finish();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    Finished result_;
};

// Starts one child and waits for it.
Finished run(const QString& program, const QStringList& arguments, const QString& folder,
             const QString& log, bool readOutput = true);

}  // namespace childprocess
