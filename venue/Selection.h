#pragma once

#include "platform/Text.h"
#include "register/RecordStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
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

// What opening a selection found, for the front end to word.
struct SelectionNotice {
    enum class Kind {
        RegisterUnreadable,  // file: the register
        IdsFileUnreadable,   // file: the IDs file; reason: the system's
        NotInRegister,       // an ID asked for; refused unless missing ones are skipped
        AskedTwice,          // an ID asked for again: printed twice
    };
    Kind kind;
    bool refused = false;
    QString file;
    QString reason;
    // Where an ID was asked for: its place among the IDs given (from 1), or
    // its line in the IDs file (`file`).
    int given = 0;
    int line = 0;
    QString idNumber;  // without the blanks around it
};

class Selection {
public:
    // False when the register cannot be read or an ID is not in it (unless
    // missing ones are skipped: then missingRefused()); each thing found goes
    // to `notice` as it is found.
    bool open(const SelectionRequest& request, const std::function<void(const SelectionNotice&)>& notice);
    bool missingRefused() const { return missingRefused_; }

    long long size() const { return end_ - begin_; }
    // The candidates of the whole request, before its part is taken: no
    // more parts than these can each hold one.
    long long total() const { return total_; }
    // Each selected candidate in order; false when reading failed.
    bool forEach(const std::function<bool(const Candidate&)>& visit);

    RecordStore& store() { return store_; }
    // The ID numbers the selection holds more than once (IDs asked for twice),
    // whose photo a document then draws more than once. Reads the selection.
    std::unordered_set<std::string> idNumbersSelectedTwice();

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
