#pragma once

#include "venue/CandidateRules.h"
#include "venue/PhotoImport.h"
#include "venue/Progress.h"

#include <QString>

#include <memory>

// Standard output carries only the data asked for; everything said to the
// user (refusals, warnings, progress, the summary) goes to standard error.
namespace console {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

// One line to standard error; a counter being shown is cleared first. The
// line is shown through visible(): what it names came from sheets, registers
// and file names, and must not drive the terminal.
void say(const QString& line);
// The text with every character that a terminal would act on instead of
// showing made visible: the C0 controls and DEL as the glyphs DOS gave them
// (ESC as "←", a line break as "◙", a tab as "○"), the C1 controls and the
// format characters that reorder, hide or break text (U+202E, U+200B,
// U+2028...) as "<U+202E>". Everything else is kept.
QString visible(const QString& text);
void writeData(const QByteArray& bytes);  // to standard output
bool flushData();                       // false when standard output failed

// A finding after its place: "错误：" or "警告：" and its words.
QString findingLine(const Finding& finding);

// Photos' refusals and warnings said with their files; the folder's failure said.
PhotoListener photoListener();

// A wrong command line: the message, a pointer to --help, exit code 2.
int usageError(const QString& command, const QString& message);

// A counter on standard error when it is a terminal, nothing otherwise.
class Progress {
public:
    // `bytes`: done and total are bytes, shown in KiB or MiB.
    Progress(QString what, long long total = 0, bool bytes = false);
    ~Progress();
    void advance(long long done);
    void finish();

private:
    QString what_;
    long long total_;
    long long shown_ = -1;
    bool bytes_;
    bool terminal_;
    bool active_ = false;
};

// The venue core's progress shown as counters like the above, one piece of
// work at a time.
class ProgressDisplay {
public:
    ProgressDisplay();
    ~ProgressDisplay();
    const ProgressCallback& callback() const { return callback_; }

private:
    std::unique_ptr<Progress> shown_;
    ProgressCallback callback_;
};

}  // namespace console
