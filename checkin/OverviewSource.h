#pragma once

#include "venue/ArrivalsFile.h"
#include "venue/ArrivalsOverview.h"
#include "venue/CheckInRegister.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Where the chief's overview reads the morning from: the register, and the
// arrivals store every door writes into, with word of each change so the
// overview follows new arrivals without asking again and again. Changes
// come in bursts (a commit touches a file several times; 200 doors scan at
// once): a burst is told once, a moment after it ends, or after
// kLongestWaitMilliseconds while the doors keep at it. This file's kind is
// below; the venue's server's is ServerOverviewSource.
class OverviewSource : public QObject {
    Q_OBJECT
public:
    explicit OverviewSource(QObject* parent = nullptr);

    virtual CheckInRegister& checkInRegister() = 0;
    // The arrivals so far; null while there are none to read (no door has
    // scanned yet), or when they cannot be used (`problem()` says why).
    virtual ArrivalsStore* arrivals() = 0;
    // What is wrong with the arrivals, in words; empty when nothing is.
    virtual QString problem() const = 0;

    // False while the arrivals cannot be read at all (a server out of
    // reach, or one that refused the overview): the window then keeps what
    // it read last, marked with its time, rather than show nobody arrived.
    virtual bool readable() const { return true; }
    // What the arrivals let this reader see.
    virtual overview::Sight sight() const { return overview::Sight::Everything; }
    // The window read through arrivals(): a store that lost its server
    // meanwhile is found out here, before the window shows what it read.
    virtual void readDone() {}
    // The venue's server the arrivals are on, as named on the command
    // line; empty for the file beside the register.
    virtual QString server() const { return {}; }

    static constexpr int kQuietMilliseconds = 150;
    static constexpr int kLongestWaitMilliseconds = 1000;

signals:
    // Something may have changed: read again.
    void changed();

protected:
    // One change of a burst.
    void noteChange();
    // Called once a burst has ended, just before it is told.
    virtual void burstEnded() {}

private:
    QTimer quiet_;
    QElapsedTimer waiting_;  // since the first change not yet told
};

// One door's arrivals file beside the register, read as it is: never made
// here, and read only (but that a file a door is making at this very moment
// gets its tables from whichever comes first, as between doors). SQLite
// writes a commit into the file's -wal first and copies it into the file
// later, and the door that makes the file may start after the overview: the
// folder, the file and its -wal are watched.
class ArrivalsFileSource final : public OverviewSource {
    Q_OBJECT
public:
    // `checkInRegister` opened and read through.
    explicit ArrivalsFileSource(std::unique_ptr<CheckInRegister> checkInRegister, QObject* parent = nullptr);

    CheckInRegister& checkInRegister() override { return *register_; }
    ArrivalsStore* arrivals() override;
    QString problem() const override { return problem_; }

private:
    void watch();
    void burstEnded() override { watch(); }

    std::unique_ptr<CheckInRegister> register_;
    QString path_;
    std::unique_ptr<ArrivalsFile> file_;
    QString problem_;
    QFileSystemWatcher watcher_;
};
