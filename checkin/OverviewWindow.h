#pragma once

#include "checkin/OverviewSource.h"
#include "platform/Clock.h"
#include "venue/ArrivalsOverview.h"

#include <QWidget>

#include <functional>
#include <memory>

class ArrivalsChart;
class QLabel;
class QPushButton;
class QTableWidget;

// The chief invigilator's window over every door: each room filling up,
// each door at work, arrivals that met another, the pace at each door, and
// the list of the absent for print. It only reads; it follows what the
// doors record as the source tells of it, and reads nothing meanwhile.
class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    // Where the list of the absent is to be written: a PDF file's path, or
    // empty when the chief thought better of it.
    using AskPdfPath = std::function<QString(QWidget* parent)>;
    // `sitting` empty: every sitting of the register. `askPdfPath` empty:
    // a file dialog asks.
    OverviewWindow(std::unique_ptr<OverviewSource> source, const QString& sitting, const Clock& clock,
                   AskPdfPath askPdfPath = {}, QWidget* parent = nullptr);
    ~OverviewWindow() override;

    // How often the doors' 在线 / 离线 is judged again without a new scan.
    static constexpr int kDoorsJudgedMs = 30000;

private:
    void refresh();
    // The arrivals cannot be read now: what was read last stands, marked.
    void sayUnread();
    void markUnread(bool unread);
    // What the status line says first: which register, server and sitting.
    QString whatIsShown() const;
    void showSight(overview::Sight sight);
    void showRooms(const std::vector<absent::Sitting>& sittings);
    // The doors judged again as time goes on: by the store when it knows
    // who is connected, else by the clock.
    void judgeDoors();
    void showDoors();
    void showConflicts(const std::vector<ArrivalConflict>& conflicts);
    void printAbsent();
    void say(const QString& text);

    std::unique_ptr<OverviewSource> source_;
    QString sitting_;
    const Clock& clock_;
    AskPdfPath askPdfPath_;
    std::vector<overview::DoorSeen> doors_;
    bool doorsByConnection_ = false;
    overview::Sight sight_ = overview::Sight::Everything;
    QDateTime lastRead_;  // when the figures shown were read; invalid: never
    bool unread_ = false;  // the status line marks the figures as not this moment's

    QLabel* status_ = nullptr;
    QLabel* doorsHeading_ = nullptr;
    QLabel* conflictsHeading_ = nullptr;
    QLabel* chartHeading_ = nullptr;
    QTableWidget* rooms_ = nullptr;
    QTableWidget* doorTable_ = nullptr;
    QTableWidget* conflicts_ = nullptr;
    ArrivalsChart* chart_ = nullptr;
    QPushButton* print_ = nullptr;
    QLabel* printed_ = nullptr;
};
