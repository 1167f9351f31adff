#include "printing/ExamTimeText.h"

namespace examtimetext {
namespace {

// The sign-in sheet lists up to six times; past that its count follows the
// six on the same line.
constexpr qsizetype kSheetListed = 6;
// The door list has four lines for the times: all of them when they fit,
// else three and the count on the fourth.
constexpr qsizetype kDoorLines = 4;

// The first of `times` a print lists when it has room for `room` of them and
// the count, when one is needed, takes `countTakes` of that room.
QStringList listed(const QStringList& times, qsizetype room, qsizetype countTakes)
{
    if (times.size() <= room)
        return times;
    return times.mid(0, room - countTakes);
}

}  // namespace

QString sheetLine(const QStringList& times)
{
    if (times.isEmpty())
        return QStringLiteral(u"考试时间：—");
    const QStringList shown = listed(times, kSheetListed, 0);
    const QString line = QStringLiteral(u"考试时间：%1").arg(shown.join(QStringLiteral(u"；")));
    if (shown.size() == times.size())
        return line;
    return QStringLiteral(u"%1 等 %2 种").arg(line).arg(times.size());
}

QStringList doorLines(const QStringList& times)
{
    QStringList lines = listed(times, kDoorLines, 1);
    if (lines.size() < times.size())
        lines << QStringLiteral(u"等 %1 种考试时间").arg(times.size());
    return lines;
}

}  // namespace examtimetext
