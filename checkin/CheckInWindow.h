#pragma once

#include "checkin/DoorSounds.h"
#include "venue/CheckIn.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QSocketNotifier;
class QTimer;
class ScanInput;

// The door's window: one input that the scanner types into, and the card of
// the last scan, large enough to read at arm's length. All it judges and
// keeps is the check-in core's; the window passes scans in and shows what
// comes out. Every scan is handled to its end inside the key event that
// finished it, so keys typed meanwhile wait in Qt's queue and none is lost.
class CheckInWindow : public QWidget {
    Q_OBJECT
public:
    // Without `checkIn` the door cannot check in, for the reason `problem`
    // words: said in the card area, and every scan is refused.
    CheckInWindow(std::unique_ptr<CheckIn> checkIn, const QString& problem, DoorSounds& sounds,
                  QWidget* parent = nullptr);
    ~CheckInWindow() override;

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Tone { Pass, OfflinePass, Refusal, Undone, Neutral };

    void buildCard();
    QWidget* buildHeader();
    void offerSittings();
    void chooseSitting();
    void startScanning();
    void takeScan();
    void undo();
    void showOutcome(const ScanOutcome& outcome);
    void showVerdict(const QString& text, Tone tone);
    void showCandidate(const CandidateCard* card);
    void showPhoto(const CandidateCard* card);
    // roomsNow false: the line of each room's counts is set a moment later,
    // once the card is drawn (see showOutcome()).
    void showCounts(bool roomsNow = true);
    // The counts last read, as they are now.
    void showRooms(bool roomsNow);
    // This door's pass, in the counts on the screen until they are read again.
    void countPass(const QString& room);
    // Reads the counts again a moment from now, or as soon as they may be.
    void readCountsSoon();
    // The header's word that the door keeps arrivals for a server out of reach.
    void showOffline();
    // Watches the store's word of other doors' changes, while it has any,
    // and reads the counts again when it comes.
    void followChanges();
    void changesHeard();

    std::unique_ptr<CheckIn> checkIn_;
    DoorSounds& sounds_;

    ScanInput* input_ = nullptr;
    QListWidget* sittings_ = nullptr;
    QLabel* sitting_ = nullptr;
    QLabel* offline_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* photo_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* room_ = nullptr;
    QLabel* seat_ = nullptr;
    QLabel* admissionNumber_ = nullptr;
    QLabel* idNumber_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* arrived_ = nullptr;
    QLabel* expected_ = nullptr;
    QLabel* perRoom_ = nullptr;
    QTimer* perRoomLater_ = nullptr;
    QSocketNotifier* changes_ = nullptr;
    QTimer* countsLater_ = nullptr;
    QElapsedTimer countsRead_;  // since the counts were last read
    std::optional<std::vector<RoomCount>> rooms_;
    QString perRoomText_;
    QPushButton* undo_ = nullptr;
};
