#pragma once

#include "platform/Text.h"
#include "register/RecordStore.h"
#include "venue/Progress.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// One exam time of the register (a sitting, 场次) and how many sit it.
struct SittingCount {
    Text examTime;
    long long candidates = 0;
};

// The register as the door reads it: opened for reading only, never written,
// and read once through at the start for what every scan and count needs:
// the sittings, each room's candidates in each sitting, and the fingerprint
// that ties an arrivals file to these candidates.
class CheckInRegister {
public:
    enum class Problem { None, Unreadable, NotARegister };
    // Opens and reads the register. `Unreadable`: it is missing or cannot be
    // read through; `NotARegister`: a file that is not a register of ours.
    Problem open(const QString& path, const ProgressCallback& progress);

    // The same in two steps, for a door that has kept what the reading found
    // (summary()) and may take it again (restore()) while the file is the
    // same, rather than read a national register through at every start.
    Problem openFile(const QString& path);
    Problem readThrough(const ProgressCallback& progress);
    // Which file on the disk this is: its size, inode and change and
    // modification times. A register imported again, copied in or changed in
    // any way is another.
    const QByteArray& stamp() const { return stamp_; }
    QByteArray summary() const;
    // False, and nothing taken, when `summary` is not one summary() made.
    bool restore(const QByteArray& summary);

    const QString& path() const { return path_; }
    RecordStore& store() { return store_; }

    // A digest of what identifies the candidates, in record order: each
    // one's ID number, admission number and exam time, and nothing else, so
    // that a register imported again to mend a name or a remark has the same.
    const QByteArray& fingerprint() const { return fingerprint_; }
    // The sittings in order.
    const std::vector<SittingCount>& sittings() const { return sittings_; }
    // How many candidates of `sitting` each room has; every sitting's when
    // `sitting` is empty.
    std::map<Text, long long> candidatesByRoom(TextView sitting) const;

private:
    QString path_;
    QByteArray stamp_;
    RecordStore store_;
    QByteArray fingerprint_;
    std::vector<SittingCount> sittings_;
    std::map<Text, std::map<Text, long long>> bySittingAndRoom_;
};
