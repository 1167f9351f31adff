/*
 * Carries what the command line program says: messages and progress counters go to standard error,
 * data to standard output. Messages and counters share the terminal's last line through a
 * file-level pointer to the counter now drawn, so a message first has that counter erase itself,
 * and the counter returns at a later step. Messages also pass through a filter that turns control
 * and formatting characters into visible signs; counters are written past it because they need a
 * real carriage return. The pointer has no lock, so both belong on one thread.
 */
#include "cli/Console.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace console {

namespace {
// The counter on the terminal's last line, if any: a message said while it
// is there would run into it.
Progress* activeProgress = nullptr;

// With no default case, a compiler can warn when Work gains a value that has no name here.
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
    // The unit is chosen by the total alone, so it does not change while the work runs. From 10
    // MiB up it is MiB: a total of 13107200 bytes shows as 12.5 MiB, while 3 MiB shows as 3072.0
    // KiB.
    const bool large = total >= (10LL << 20);
    const double unit = large ? double(1 << 20) : double(1 << 10);
    return QStringLiteral("%1/%2 %3")
        .arg(double(done) / unit, 0, 'f', 1)
        .arg(double(total) / unit, 0, 'f', 1)
        .arg(large ? QStringLiteral("MiB") : QStringLiteral("KiB"));
}

// The glyphs code page 437 shows for the bytes 0x00..0x1F: each control a
// character of its own, so that "ESC[2J" reads as "←[2J" and a line break
// inside a value does not start a line of its own.
constexpr char16_t kControlGlyphs[32] = {
    u'\u2400', u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
constexpr char16_t kDeleteGlyph = u'\u2302';

// C1 controls (a terminal takes U+009B as ESC [) and the characters that
// turn, hide or break the text around them.
bool shownByNumber(char32_t u)
{
    if (u >= 0x80 && u < 0xA0)
        return true;
    switch (QChar::category(u)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString visible(const QString& text)
{
    // Most lines are printable ASCII and Chinese throughout.
    const auto kept = [](QChar c) {
        const char16_t u = c.unicode();
        // The ranges stop short of the surrogates at 0xD800 and leave out U+2028 and U+FEFF. A
        // character outside them, such as "é", is not refused; it only sends the text through the
        // slower loop below, which keeps it.
        return (u >= 0x20 && u < 0x7F) || (u >= 0x3000 && u < 0xD800) || (u >= 0xFF00 && u < 0xFFF0);
    };
    if (std::all_of(text.begin(), text.end(), kept))
        return text;  // shared, not copied
    QString shown;
    shown.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t u = c.unicode();
        qsizetype units = 1;
        // A surrogate pair is judged as one code point, so U+E0001 becomes "<U+E0001>" and not two
        // halves. A lone surrogate stays a single unit and is copied as it is.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(c, text[i + 1]);
            units = 2;
        }
        if (u < 0x20)
            shown += QChar(kControlGlyphs[u]);
        else if (u == 0x7F)
            shown += QChar(kDeleteGlyph);
        else if (shownByNumber(u))
            shown += QStringLiteral("<U+%1>").arg(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QStringView(text).mid(i, units);
        i += units - 1;
    }
    return shown;
}

void say(const QString& line)
{
    if (activeProgress)
        activeProgress->finish();
    // The line break is added after visible(), which would otherwise turn it into a glyph.
    const QByteArray bytes = visible(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void writeData(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// writeData() drops the result of fwrite, so the stream's error flag is what reveals an earlier
// failed write here, even when this last flush succeeds.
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
        // The three values are filled in by one arg() call, so a "%2" inside a file name is not
        // taken for a place to fill.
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
    // shown_ starts at -1, which lets the first call draw whatever its amount.
    if (shown_ >= 0 && done - shown_ < step)
        return;
    shown_ = done;
    active_ = true;
    activeProgress = this;
    // The percentage is capped, so a done beyond the total still shows 100. For 37 of 41 it is
    // 3700 / 41, shown as 90.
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
    // Returns to the line's start and erases it. Calling this again is harmless, and shown_ is
    // kept, so after a message the counter reappears only once a further step is done.
    if (active_)
        std::fputs("\r\033[K", stderr);
    active_ = false;
    // Another counter may have been drawn since; its claim on the line must stay.
    if (activeProgress == this)
        activeProgress = nullptr;
}

ProgressDisplay::ProgressDisplay()
    : callback_([this](const ProgressStep& step) {
          if (step.finished) {
              shown_.reset();
              return;
          }
          // The first unfinished step fixes the name, total and unit; later steps supply only the
          // amount done, until a finished step clears the way for a new counter. The callback
          // holds this object's address, so it must not be called after the display is gone.
          if (!shown_)
              shown_ = std::make_unique<Progress>(workName(step.work), step.total,
                                                  step.unit == ProgressStep::Unit::Bytes);
          shown_->advance(step.done);
      })
{
}

ProgressDisplay::~ProgressDisplay() = default;

}  // namespace console
