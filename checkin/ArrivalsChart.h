#pragma once

#include "venue/ArrivalsOverview.h"

#include <QWidget>

// Arrivals per minute at each door over the morning, one line per door in
// a colour of its own with its name in the legend. A screen reader is told
// the same in words: each door's arrivals, its busiest minute and when.
class ArrivalsChart final : public QWidget {
    Q_OBJECT
public:
    explicit ArrivalsChart(QWidget* parent = nullptr);

    void setCounts(const overview::ArrivalsPerMinute& counts);
    // Said in place of the chart when the counts cannot be seen; empty:
    // the chart.
    void setUnavailable(const QString& why);
    const overview::ArrivalsPerMinute& counts() const { return counts_; }
    // The words told to the screen reader.
    static QString describe(const overview::ArrivalsPerMinute& counts);

    QSize sizeHint() const override { return {900, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    overview::ArrivalsPerMinute counts_;
    QString unavailable_;
};
