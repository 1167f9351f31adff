#pragma once

#include "platform/Clock.h"
#include "venue/CandidateRules.h"

#include <QString>
#include <QStringList>

#include <functional>

// A register received from elsewhere, checked by the import's rules record by
// record, its IDs for repeats, and its file by SQLite's integrity check.
struct RecordFinding {
    long long record = 0;
    Finding finding;
};

// A candidate whose stored photo is damaged (venue/DocumentPhotos.h): the
// prints would show an empty frame.
struct DamagedPhoto {
    long long record = 0;
    QString idNumber;
};

struct RegisterCheckReport {
    enum class Opened { Yes, NotAFile, NotARegister, WrongFieldCount };
    Opened opened = Opened::Yes;
    long long fieldCount = 0;  // with WrongFieldCount
    long long records = 0;
    long long refusals = 0;
    long long warnings = 0;
    long long damagedPhotos = 0;
    bool readWhole = true;  // false when the records could not be read to the end
    QStringList damage;     // the integrity check's complaints
    bool passed() const
    {
        return opened == Opened::Yes && refusals == 0 && damagedPhotos == 0 && damage.isEmpty() && readWhole;
    }
};

// Each finding goes to `found` as it is made, in record order, and each
// damaged photo to `photoFound`, after its record's findings.
RegisterCheckReport checkRegister(const QString& path, const Clock& clock,
                                  const std::function<void(const RecordFinding&)>& found,
                                  const std::function<void(const DamagedPhoto&)>& photoFound = {});
