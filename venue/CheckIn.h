#pragma once

#include "platform/Clock.h"
#include "register/PhotoStore.h"
#include "venue/ArrivalsStore.h"
#include "venue/CheckInRegister.h"
#include "venue/ScanReader.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a door checks, as the invigilator set it up.
struct DoorSettings {
    QString door;             // its name, kept with every scan
    QStringList rooms;        // the rooms it admits ("1" is room 01); empty: every room
    QString sitting;          // the exam time checked; empty: each candidate's own
    std::optional<TimeOfDay> cutoff;  // scans after it are late
};

// A candidate as the card shows them.
struct CandidateCard {
    long long record = 0;
    QString name;
    QString idNumber;        // whole: for the command line's output, never for a screen
    QString maskedIdNumber;  // as the sheets show it
    QString admissionNumber;
    QString room;            // "05"; "??" when the admission number gives none
    QString seat;
    QString examTime;
    Text idNumberText;       // the register's bytes, for its photo
};

// The door's answer to one scan.
struct ScanOutcome {
    bool ignored = false;  // an empty scan: nothing judged, nothing kept
    Verdict verdict = Verdict::NotHere;
    // The line under the verdict: "已于 08:12:05 在 2号门 签到", "请到 05 考场",
    // "请刷身份证", what was read for a scan that names nobody.
    QString note;
    QString taken;                         // the token taken (masked when it names nobody)
    std::optional<CandidateCard> candidate;
    std::optional<KeptArrival> earlier;    // AlreadyArrived: the arrival that stands
    QString saveError;                     // the store's reason when the scan was not kept
    bool offline = false;                  // Passed: kept by this door alone, the server out of reach
    bool kept() const { return saveError.isEmpty(); }
};

struct UndoOutcome {
    enum class Kind { Undone, NothingToUndo, Failed };
    Kind kind = Kind::Failed;
    std::optional<CandidateCard> candidate;  // Undone: whose arrival
    QString note;                            // "已撤销 张三 08:12:05 的签到"
    QString error;
};

// A room's count for the door's header: 已到 N / 应到 M.
struct RoomCount {
    QString room;  // as shown
    long long expected = 0;
    long long arrived = 0;
};

// Why a door cannot check in: said once, in the card area or on standard
// error; every scan is then refused.
struct CheckInProblem {
    enum class Kind { None, RegisterUnreadable, NotARegister, Arrivals };
    Kind kind = Kind::None;
    QString file;
    QString detail;  // Arrivals: the arrivals file's problem, in words
    explicit operator bool() const { return kind != Kind::None; }
};
QString describe(const CheckInProblem& problem);

// The moment now, by `clock`, with the machine's time zone.
ScanTime scanTimeNow(const Clock& clock);

// Check-in at one door: judges each scan against the register and the
// arrivals kept so far, keeps it, and says what the card shows. The front
// ends (the check-in window, the command line's arrive) only pass scans in
// and show what comes out. One object is one desk: its undo voids only the
// arrivals it admitted itself.
class CheckIn {
public:
    // The register at `registerPath` and its arrivals file beside it, made
    // when missing.
    static std::unique_ptr<CheckIn> open(const QString& registerPath, const DoorSettings& settings,
                                         const Clock& clock, const ProgressCallback& progress,
                                         CheckInProblem* problem);
    // Over a register already read and an arrivals store of any kind.
    CheckIn(std::unique_ptr<CheckInRegister> checkInRegister, std::unique_ptr<ArrivalsStore> store,
            DoorSettings settings, const Clock& clock);

    // Judges one scan, in this order: 不是本考点考生, 准考证号不唯一, 不是本场考试,
    // 已签到, 考场不符, 已过入场时间, 通过. Only 通过 is an arrival; every
    // other scan but an empty one is kept with its verdict. A pass that
    // cannot be kept is 无法保存签到记录, never 通过.
    ScanOutcome scan(const QString& scanned);
    // Voids this desk's latest arrival not voided yet; the candidate may
    // then pass again.
    UndoOutcome undo();

    const std::vector<SittingCount>& sittings() const { return register_->sittings(); }
    // The sitting checked from now on (an exam time of the register); empty
    // for each candidate's own.
    void chooseSitting(const QString& examTime);
    const DoorSettings& settings() const { return settings_; }
    // Keeping arrivals for a server out of reach (ArrivalsStore::offline).
    bool offline() const { return store_->offline(); }
    // Word of other doors' arrivals and voids (ArrivalsStore::changeSocket).
    int changeSocket() { return store_->changeSocket(); }
    int takeChanges() { return store_->takeChanges(); }
    // The door's rooms (every room when it checks any) in the sitting, in
    // order; none when the arrivals cannot be read.
    std::optional<std::vector<RoomCount>> counts();

    CheckInRegister& checkInRegister() { return *register_; }

    // The candidate's photo as the register keeps it (a JPEG ready for
    // print); none when the register holds none for them.
    std::optional<StoredPhoto> photoOf(const CandidateCard& card);

private:
    CandidateCard cardOf(const FoundCandidate& found) const;
    bool admitsRoom(TextView room) const;
    bool late() const;
    ScanEntry entryFor(const ScanOutcome& outcome, const QString& token) const;
    ScanOutcome keepRefused(ScanOutcome outcome);

    std::unique_ptr<CheckInRegister> register_;
    std::unique_ptr<ArrivalsStore> store_;
    DoorSettings settings_;
    const Clock& clock_;
    QString desk_;
    PhotoReader photos_;
    bool photosTried_ = false;
    bool photosOpen_ = false;
};

// "HH:MM" as a time of day; none when it is not one.
std::optional<TimeOfDay> parseTimeOfDay(const QString& text);
