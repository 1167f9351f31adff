#pragma once

#include "venue/ArrivalsFile.h"
#include "venue/CheckInRegister.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Where the chief's overview reads the morning from: the register, and the
// arrivals store every door writes into, with word of each change so the
// overview follows new arrivals without asking again and again. A server
// store tells its listeners itself; this file's kind is below.
class OverviewSource : public QObject {
    Q_OBJECT
public:
    explicit OverviewSource(QObject* parent = nullptr) : QObject(parent) {}

    virtual CheckInRegister& checkInRegister() = 0;
    // The arrivals so far; null while there are none to read (no door has
    // scanned yet), or when they cannot be used (`problem()` says why).
    virtual ArrivalsStore* arrivals() = 0;
    // What is wrong with the arrivals, in words; empty when nothing is.
    virtual QString problem() const = 0;

signals:
    // Something may have changed: read again.
    void changed();
};

// One door's arrivals file beside the register, read as it is: never made
// here, and read only (but that a file a door is making at this very moment
// gets its tables from whichever comes first, as between doors). SQLite
// writes a commit into the file's -wal first and copies it into the file
// later, and the door that makes the file may start after the overview: the
// folder, the file and its -wal are watched, and a burst of changes (a
// commit touches the -wal several times) is told once, a moment after it
// ends, or after kLongestWaitMilliseconds while doors keep writing.
class ArrivalsFileSource final : public OverviewSource {
    Q_OBJECT
public:
    // `checkInRegister` opened and read through.
    explicit ArrivalsFileSource(std::unique_ptr<CheckInRegister> checkInRegister, QObject* parent = nullptr);

    CheckInRegister& checkInRegister() override { return *register_; }
    ArrivalsStore* arrivals() override;
    QString problem() const override { return problem_; }

    static constexpr int kQuietMilliseconds = 150;
    static constexpr int kLongestWaitMilliseconds = 1000;

private:
    void watch();
    void somethingChanged();

    std::unique_ptr<CheckInRegister> register_;
    QString path_;
    std::unique_ptr<ArrivalsFile> file_;
    QString problem_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    QElapsedTimer waiting_;  // since the first change not yet told
};
