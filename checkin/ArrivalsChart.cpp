/*
 * Draws a line chart of arrivals with QPainter and puts the same figures into words for a screen
 * reader. The two setters each store their part, rebuild the accessible description and ask for a
 * repaint, and painting later reads what they stored. A reason for being unavailable takes
 * precedence over the counts, in the words as in the picture, until it is set to empty again.
 */
#include "checkin/ArrivalsChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <QStringList>

namespace {

// Colours told apart by most eyes, also with red-green colour blindness.
constexpr std::array<QRgb, 8> kDoorColours{0x0072b2, 0xe69f00, 0x009e73, 0xcc79a7,
                                            0x56b4e9, 0xd55e00, 0xf0e442, 0x000000};

constexpr int kMargin = 12;
constexpr int kAxisRoom = 40;  // left of the plot for the counts, below it for the times
constexpr int kLegendLine = 20;

QString clockOf(const QDateTime& minute) { return minute.toString(QStringLiteral("HH:mm")); }

}  // namespace

ArrivalsChart::ArrivalsChart(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(200);
    // paintEvent() draws no background of its own: Qt fills the widget with the Base colour before
    // each paint.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void ArrivalsChart::setCounts(const overview::ArrivalsPerMinute& counts)
{
    // The counts are kept even while a reason is showing, so clearing the reason brings up the
    // latest ones.
    counts_ = counts;
    setAccessibleDescription(unavailable_.isEmpty() ? describe(counts_) : unavailable_);
    update();
}

void ArrivalsChart::setUnavailable(const QString& why)
{
    unavailable_ = why;
    setAccessibleDescription(unavailable_.isEmpty() ? describe(counts_) : unavailable_);
    update();
}

QString ArrivalsChart::describe(const overview::ArrivalsPerMinute& counts)
{
    if (counts.doors.empty())
        return QStringLiteral(u"每分钟签到：还没有人签到");
    QStringList doors;
    for (const overview::DoorMinutes& door : counts.doors) {
        long long total = 0, most = 0;
        size_t busiest = 0;
        for (size_t i = 0; i < door.counts.size(); ++i) {
            total += door.counts[i];
            // Strictly greater, so the earliest of equal minutes wins: 2, 5, 5 from 08:00 gives a
            // total of 12 and a peak of 5 at 08:01.
            if (door.counts[i] > most) {
                most = door.counts[i];
                busiest = i;
            }
        }
        doors << QStringLiteral(u"%1 共 %2 人，最多 %3 人/分钟（%4）")
                     .arg(door.door)
                     .arg(total)
                     .arg(most)
                     .arg(clockOf(counts.first.addSecs(60LL * static_cast<long long>(busiest))));
    }
    // The last minute is counted from the first, hence the minus one: 30 minutes from 08:00 end at
    // 08:29.
    return QStringLiteral(u"每分钟签到，%1 至 %2：%3")
        .arg(clockOf(counts.first), clockOf(counts.first.addSecs(60LL * (counts.minutes - 1))),
             doors.join(QStringLiteral(u"；")));
}

void ArrivalsChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::Text);
    // One legend line is reserved even with no doors; three doors take 60 pixels from the plot's
    // height.
    const int legendHeight = kLegendLine * static_cast<int>(std::max<size_t>(counts_.doors.size(), 1));
    const QRect plot(kMargin + kAxisRoom, kMargin, width() - 2 * kMargin - kAxisRoom,
                     height() - 2 * kMargin - kAxisRoom - legendHeight);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    painter.setPen(ink);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    if (!unavailable_.isEmpty() || counts_.doors.empty()) {
        painter.drawText(plot, Qt::AlignCenter, unavailable_.isEmpty() ? QStringLiteral(u"还没有人签到") : unavailable_);
        return;
    }
    // At least 1, as y() divides by it.
    const long long most = std::max<long long>(counts_.busiest(), 1);
    const int minutes = std::max(counts_.minutes, 1);
    // A single minute sits in the middle, which also avoids dividing by zero; otherwise the first
    // and last minutes span the full width.
    const auto x = [&](int minute) {
        return plot.left() + (minutes == 1 ? plot.width() / 2.0 : plot.width() * minute / double(minutes - 1));
    };
    // Screen y grows downwards, so counts are subtracted from the bottom: with a peak of 8 and a
    // plot 136 high, a count of 2 lies 34 pixels up.
    const auto y = [&](long long count) { return plot.bottom() - plot.height() * double(count) / double(most); };

    const QFontMetrics metrics(font());
    painter.drawText(QRect(kMargin, plot.top(), kAxisRoom - 6, metrics.height()), Qt::AlignRight,
                     QString::number(most));
    painter.drawText(QRect(kMargin, plot.bottom() - metrics.height(), kAxisRoom - 6, metrics.height()),
                     Qt::AlignRight, QStringLiteral("0"));
    const QRect times(plot.left(), plot.bottom() + 4, plot.width(), metrics.height());
    painter.drawText(times, Qt::AlignLeft, clockOf(counts_.first));
    // With one minute the right-hand label would only repeat the left one.
    if (minutes > 1)
        painter.drawText(times, Qt::AlignRight, clockOf(counts_.first.addSecs(60LL * (minutes - 1))));

    for (size_t d = 0; d < counts_.doors.size(); ++d) {
        const overview::DoorMinutes& door = counts_.doors[d];
        // The colours start over at the ninth door.
        const QColor colour(kDoorColours[d % kDoorColours.size()]);
        QPainterPath line;
        for (size_t i = 0; i < door.counts.size(); ++i) {
            const QPointF point(x(static_cast<int>(i)), y(door.counts[i]));
            if (i == 0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        painter.setPen(QPen(colour, 2.5));
        painter.setBrush(Qt::NoBrush);
        // A path with a single point has no segment to stroke, so a small circle marks it.
        if (door.counts.size() == 1)
            painter.drawEllipse(line.currentPosition(), 3, 3);
        else
            painter.drawPath(line);
        // The first entry starts 32 pixels below the plot, under the times, and each further door
        // 20 lower.
        const int legendTop = plot.bottom() + kAxisRoom - 8 + kLegendLine * static_cast<int>(d);
        painter.fillRect(QRect(plot.left(), legendTop + 6, 24, 6), colour);
        painter.setPen(ink);
        painter.drawText(QRect(plot.left() + 32, legendTop, plot.width() - 32, kLegendLine), Qt::AlignVCenter,
                         door.door);
    }
}
