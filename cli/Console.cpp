#include "cli/Console.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace console {

namespace {
// The counter on the terminal's last line, if any: a message said while it
// is there would run into it.
Progress* activeProgress = nullptr;

QString workName(Work work)
{
    switch (work) {
    case Work::ReadingSheet:
        return QStringLiteral(u"读取名单");
    case Work::ReadingRegister:
        return QStringLiteral(u"读名册");
    case Work::ReadingPhotos:
        return QStringLiteral(u"处理照片");
    }
    return {};
}
// "37/41", or for bytes "3.2/12.5 MiB".
QString shownAmount(long long done, long long total, bool bytes)
{
    if (!bytes)
        return QStringLiteral("%1/%2").arg(done).arg(total);
    const bool large = total >= (10LL << 20);
    const double unit = large ? double(1 << 20) : double(1 << 10);
    return QStringLiteral("%1/%2 %3")
        .arg(double(done) / unit, 0, 'f', 1)
        .arg(double(total) / unit, 0, 'f', 1)
        .arg(large ? QStringLiteral("MiB") : QStringLiteral("KiB"));
}

}  // namespace

void say(const QString& line)
{
    if (activeProgress)
        activeProgress->finish();
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void writeData(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

bool flushData() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

QString findingLine(const Finding& finding)
{
    const bool refusal = finding.severity == Finding::Severity::Refusal;
    return (refusal ? QStringLiteral(u"错误：") : QStringLiteral(u"警告：")) + describe(finding);
}

PhotoListener photoListener()
{
    PhotoListener listener;
    listener.finding = [](const PhotoFinding& found) {
        const bool refusal = found.severity == PhotoFinding::Severity::Refusal;
        say(QStringLiteral(u"%1: %2：%3")
                .arg(found.file, refusal ? QStringLiteral(u"错误") : QStringLiteral(u"警告"), found.reason));
    };
    listener.unlisted = [](long long count) { say(QStringLiteral(u"……另有 %1 条照片的警告未列出").arg(count)); };
    listener.say = say;
    return listener;
}

int usageError(const QString& command, const QString& message)
{
    say(QStringLiteral(u"admission-register %1：%2").arg(command, message));
    say(QStringLiteral(u"用法见 admission-register %1 --help").arg(command));
    return Usage;
}

Progress::Progress(QString what, long long total, bool bytes)
    : what_(std::move(what)), total_(total), bytes_(bytes), terminal_(::isatty(STDERR_FILENO) == 1)
{
}

Progress::~Progress() { finish(); }

void Progress::advance(long long done)
{
    if (!terminal_)
        return;
    // A few hundred updates at most, whatever the size.
    const long long step = total_ > 0 ? std::max(1LL, total_ / 200) : 5000;
    if (shown_ >= 0 && done - shown_ < step)
        return;
    shown_ = done;
    active_ = true;
    activeProgress = this;
    const QString line = total_ > 0 ? QStringLiteral(u"\r%1 %2（%3%）")
                                          .arg(what_, shownAmount(done, total_, bytes_))
                                          .arg(std::min(done, total_) * 100 / total_)
                                    : bytes_ ? QStringLiteral(u"\r%1 %2 KiB").arg(what_).arg(done >> 10)
                                             : QStringLiteral(u"\r%1 %2").arg(what_).arg(done);
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void Progress::finish()
{
    if (active_)
        std::fputs("\r\033[K", stderr);
    active_ = false;
    if (activeProgress == this)
        activeProgress = nullptr;
}

ProgressDisplay::ProgressDisplay()
    : callback_([this](const ProgressStep& step) {
          if (step.finished) {
              shown_.reset();
              return;
          }
          if (!shown_)
              shown_ = std::make_unique<Progress>(workName(step.work), step.total,
                                                  step.unit == ProgressStep::Unit::Bytes);
          shown_->advance(step.done);
      })
{
}

ProgressDisplay::~ProgressDisplay() = default;

}  // namespace console
