#pragma once

#include "cli/Arguments.h"
#include "cli/PrintOutput.h"
#include "venue/DocumentPhotos.h"
#include "venue/Rooms.h"
#include "venue/Selection.h"
#include "register/CandidateRegister.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Which rooms a print made for rooms covers, as --room and --part ask.
struct RoomChoice {
    bool oneRoom = false;
    QString askedRoom;  // with oneRoom: never empty
    std::pair<int, int> part{1, 1};
};

// A record's value of `field`, as the prints show it.
QString fieldText(const std::vector<Text>& values, CandidateField field);

// Reads the register, the ID numbers after it, --ids and --skip-missing into
// `request`; the exit code of a wrong command line. With `onlyIdNumbers`, a
// word after the register that is no ID number is a wrong command line;
// else it is looked up like one (and not found).
std::optional<int> readSelectionRequest(const QString& command, const Arguments& parsed,
                                        SelectionRequest& request, bool onlyIdNumbers);

// After a print: a warning for each candidate whose stored photo is damaged
// and so printed as an empty frame.
void sayDamagedPhotos(const QString& registerPath, const DocumentPhotos& photos);

// Opens the selection, saying what is wrong when it cannot be.
bool openSelection(Selection& selection, const SelectionRequest& request);

// Reads --room and --part into `choice`; the exit code of a wrong one.
std::optional<int> readRoomChoice(const QString& command, const Arguments& parsed, RoomChoice& choice);

// The rooms of `part`; nothing, with the wrong command line said, when there
// are fewer rooms than parts.
std::optional<std::vector<rooms::Room>> roomsOfPart(const QString& command, std::vector<rooms::Room> all,
                                                    std::pair<int, int> part);

// The steps the prints made for exam rooms share: the register and the
// selection from the command line (register, ID numbers, --ids, --room,
// --part, --skip-missing, -o or --printer), the rooms in order, the PDF
// drawn privately and published whole or sent as one job.
class RoomPrint {
public:
    // The exit code when there is nothing more to do: a wrong command line,
    // a register that cannot be read, no candidate, a queue that takes no
    // job; else nothing, and the rooms are ready.
    std::optional<int> prepare(const QString& command, const Arguments& parsed);

    Selection& selection() { return selection_; }
    const std::vector<rooms::Room>& rooms() const { return rooms_; }
    const QString& registerPath() const { return request_.registerPath; }
    long long candidates() const;
    QString pdfPath() const { return destination_.pdfPath(); }
    // The open draft the pages are drawn into.
    QIODevice& draft() { return destination_.draft(); }

    // The values of a seat's record in field order; nothing, with the record
    // said, when it cannot be read.
    std::optional<std::vector<Text>> record(const rooms::Seat& seat);

    // After the pages are drawn (`failure` says why they could not be):
    // publishes the PDF or sends it as one job named `title`, and says
    // `summary` with where it went. The exit code.
    int finish(const QString& title, const QString& failure, const QString& summary);

private:
    QString command_;
    SelectionRequest request_;
    Selection selection_;
    std::vector<rooms::Room> rooms_;
    PrintDestination destination_;
};
