#pragma once

#include <QString>

// Standard output carries only the data asked for; everything said to the
// user (refusals, warnings, progress, the summary) goes to standard error.
namespace console {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

void say(const QString& line);          // one line to standard error
void writeData(const QByteArray& bytes);  // to standard output
bool flushData();                       // false when standard output failed

// A wrong command line: the message, a pointer to --help, exit code 2.
int usageError(const QString& command, const QString& message);

// A counter on standard error when it is a terminal, nothing otherwise.
class Progress {
public:
    Progress(QString what, long long total = 0);
    ~Progress();
    void advance(long long done);
    void finish();

private:
    QString what_;
    long long total_;
    long long shown_ = -1;
    bool terminal_;
    bool active_ = false;
};

}  // namespace console
