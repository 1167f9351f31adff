#pragma once

#include "platform/Text.h"
#include "register/RecordStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One candidate as the register holds them, with where it stands.
struct Candidate {
    long long record = 0;
    std::vector<Text> values;  // in field order
    Text room;                 // derived as the ticket derives them
    Text seat;
};

// Which candidates a print covers: the whole register in record order, the
// IDs given (in their order, repeats kept), one room, and one contiguous part
// of that for spreading the work over machines.
struct SelectionRequest {
    QString registerPath;
    QStringList ids;      // given on the command line
    QString idsFile;      // one ID a line
    QString room;         // "01"; empty for all
    int part = 1;         // K of N
    int parts = 1;
    bool skipMissing = false;
};

class Selection {
public:
    // False, with what is wrong said through `say`, when the register cannot
    // be read or an ID is not in it (unless missing ones are skipped: then
    // missingRefused(), and the front end says how to skip them).
    bool open(const SelectionRequest& request, const std::function<void(const QString&)>& say);
    bool missingRefused() const { return missingRefused_; }

    long long size() const { return end_ - begin_; }
    // Each selected candidate in order; false when reading failed.
    bool forEach(const std::function<bool(const Candidate&)>& visit);

    RecordStore& store() { return store_; }

private:
    bool matchesRoom(const std::vector<Text>& values) const;
    Candidate candidateOf(long long record, std::vector<Text> values) const;

    RecordStore store_;
    Text room_;
    bool byIds_ = false;
    bool missingRefused_ = false;
    std::vector<long long> records_;  // the IDs' records, when IDs were given
    long long total_ = 0;
    long long begin_ = 0;
    long long end_ = 0;
};

// "K/N" with 1 <= K <= N; nothing when it is not that.
std::optional<std::pair<int, int>> parsePart(const QString& text);
