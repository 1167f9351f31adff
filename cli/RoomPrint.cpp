/*
 * Holds what print commands share: reading which candidates are meant, choosing rooms, and taking
 * a room print from its arguments to a delivered PDF. prepare runs first and fills request_,
 * destination_, selection_ and rooms_; record then reads the values of one seat, and finish
 * delivers the PDF. The helpers that return an optional exit code are empty when the work may go
 * on, and have already said what was wrong when they are not.
 */
#include "cli/RoomPrint.h"

#include "cli/Console.h"
#include "platform/TextCodec.h"
#include "venue/MaskedId.h"

#include <QFileInfo>

QString fieldText(const std::vector<Text>& values, CandidateField field)
{
    // The enum value is the index, so values must reach at least as far as this field.
    return textcodec::fromText(values[static_cast<size_t>(field)]);
}

std::optional<int> readSelectionRequest(const QString& command, const Arguments& parsed,
                                        SelectionRequest& request, bool onlyIdNumbers)
{
    QStringList positional = parsed.positional();
    request.registerPath = kDefaultRegister;
    // The first word is the register unless it looks like an ID number: a.edb followed by numbers
    // reads a.edb, while numbers alone use kDefaultRegister.
    if (!positional.isEmpty() && !isIdNumber(positional.front()))
        request.registerPath = positional.takeFirst();
    if (onlyIdNumbers)
        for (const QString& word : positional)
            if (!isIdNumber(word))
                return console::usageError(command, QStringLiteral(u"只能给一个名册，其余应为身份证号：%1").arg(word));
    request.ids = positional;
    request.idsFile = parsed.value(QStringLiteral("ids"));
    request.skipMissing = parsed.has(QStringLiteral("skip-missing"));
    // Tests has() rather than idsFile, so --ids with an empty value still counts as given.
    if (!request.ids.isEmpty() && parsed.has(QStringLiteral("ids")))
        return console::usageError(command, QStringLiteral(u"身份证号和 --ids 只能给一种"));
    if (request.skipMissing && request.ids.isEmpty() && !parsed.has(QStringLiteral("ids")))
        return console::usageError(command, QStringLiteral(u"--skip-missing 只用于给出的身份证号（或 --ids 文件）："
                                                          u"不给时打印名册中的全部考生，没有可跳过的"));
    return std::nullopt;
}

namespace {

void saySelectionNotice(const SelectionNotice& notice)
{
    using Kind = SelectionNotice::Kind;
    const QString severity = notice.refused ? QStringLiteral(u"错误") : QStringLiteral(u"警告");
    // Points at where the number came from: file name and line when there is a line, such as
    // ids.txt:12, else its place among the arguments.
    const QString where = notice.line > 0 ? QStringLiteral("%1:%2").arg(QFileInfo(notice.file).fileName()).arg(notice.line)
                                          : QStringLiteral(u"第 %1 个身份证号参数").arg(notice.given);
    switch (notice.kind) {
    case Kind::RegisterUnreadable:
        console::say(QStringLiteral(u"%1: 错误：不存在，或不是本程序能读的名册").arg(notice.file));
        break;
    case Kind::IdsFileUnreadable:
        console::say(QStringLiteral(u"%1: 错误：无法读取：%2").arg(notice.file, notice.reason));
        break;
    case Kind::NotInRegister:
        console::say(QStringLiteral(u"%1: %2：身份证号码“%3”不在名册中").arg(where, severity, notice.idNumber));
        break;
    // Stays a warning whatever severity says: the candidate is printed twice.
    case Kind::AskedTwice:
        console::say(QStringLiteral(u"%1: 警告：身份证号码“%2”重复，会打印两次").arg(where, notice.idNumber));
        break;
    }
}

}  // namespace

void sayDamagedPhotos(const QString& registerPath, const DocumentPhotos& photos)
{
    for (const std::string& idNumber : photos.damaged())
        console::say(QStringLiteral(u"%1: 警告：身份证号码 %2 的考生的照片已损坏，无法解码，印出的是空的照片框；"
                                    u"请用 photos 子命令重新存入这张照片")
                         .arg(registerPath,
                              maskedIdNumber(textcodec::fromText(TextView::fromBytes(idNumber)))));
}

bool openSelection(Selection& selection, const SelectionRequest& request)
{
    if (selection.open(request, saySelectionNotice))
        return true;
    // Adds the remedy that covers all the missing numbers at once; other failures get no further
    // line here.
    if (selection.missingRefused())
        console::say(QStringLiteral(u"错误：有身份证号码不在名册中，什么也没有打印；要跳过它们，请加 --skip-missing"));
    return false;
}

std::optional<int> readRoomChoice(const QString& command, const Arguments& parsed, RoomChoice& choice)
{
    choice.oneRoom = parsed.has(QStringLiteral("room"));
    choice.askedRoom = parsed.value(QStringLiteral("room"));
    // An empty number must be stopped here, since askedRoom is also empty when --room is absent
    // and groupByRoom is given nothing else to tell the two apart.
    if (choice.oneRoom && choice.askedRoom.isEmpty())
        return console::usageError(command, QStringLiteral(u"--room 需要一个考场号，例如 --room 01"));
    if (parsed.has(QStringLiteral("part"))) {
        const auto given = parsePart(parsed.value(QStringLiteral("part")));
        if (!given)
            return console::usageError(command, QStringLiteral(u"--part 应为 K/N，1 ≤ K ≤ N，如 2/8"));
        choice.part = *given;
    }
    return std::nullopt;
}

// Keeps the rooms of part K of N. With 3 rooms, 1/3 to 3/3 pass and 1/4 is refused, as four parts
// cannot all have a room.
std::optional<std::vector<rooms::Room>> roomsOfPart(const QString& command, std::vector<rooms::Room> all,
                                                    std::pair<int, int> part)
{
    // Refused for every K alike: run side by side, the parts would each
    // print or fail by chance of where the empty ones fall.
    if (static_cast<size_t>(part.second) > all.size()) {
        console::usageError(command, QStringLiteral(u"--part %1/%2：所选考生只在 %3 个考场中，分不成 %2 份；"
                                                   u"份数不能多于考场数")
                                         .arg(part.first)
                                         .arg(part.second)
                                         .arg(all.size()));
        return std::nullopt;
    }
    return rooms::partOf(std::move(all), part.first, part.second);
}

// Returns an exit code when the command must end, else nothing, with rooms_ ready. The order is
// needed: the output is checked against the paths in request_, so the selection request is read
// first, and the destination is opened before the selection.
std::optional<int> RoomPrint::prepare(const QString& command, const Arguments& parsed)
{
    command_ = command;
    if (const auto wrong = readSelectionRequest(command, parsed, request_, true))
        return *wrong;
    RoomChoice choice;
    if (const auto wrong = readRoomChoice(command, parsed, choice))
        return *wrong;
    const std::optional<PrintOutput> output = PrintOutput::fromArguments(parsed, command, request_);
    if (!output)
        return console::Usage;

    // A queue that cannot take the job is said before any work is done.
    QString error;
    if (!destination_.open(*output, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    if (!openSelection(selection_, request_))
        return console::Failure;
    const console::ProgressDisplay progress;
    rooms::Grouped grouped = rooms::groupByRoom(selection_, choice.askedRoom, progress.callback());
    if (!grouped.read) {
        console::say(QStringLiteral(u"%1: 错误：读名册出错").arg(request_.registerPath));
        return console::Failure;
    }
    // Two reasons for an empty list: nobody was selected, or nobody in the room asked for; the
    // second message names the rooms there are.
    if (grouped.rooms.empty()) {
        if (!choice.oneRoom)
            console::say(QStringLiteral(u"%1: 错误：没有要打印的考生").arg(request_.registerPath));
        else
            console::say(QStringLiteral(u"%1: 错误：所选考生中没有考场 %2 的；所选考生的考场：%3")
                             .arg(request_.registerPath, choice.askedRoom, grouped.known.join(QStringLiteral(u"、"))));
        return console::Failure;
    }
    std::optional<std::vector<rooms::Room>> chosen = roomsOfPart(command, std::move(grouped.rooms), choice.part);
    if (!chosen)
        return console::Usage;
    rooms_ = std::move(*chosen);
    // back() needs a nonempty list, which the check for no rooms and the limit on N provide for.
    // Looking at the last room alone relies on candidates without a readable room being grouped
    // last; with --part, the warning comes just from the part that holds them.
    if (rooms_.back().number.empty())
        console::say(
            QStringLiteral(u"%1: 警告：%2 名考生的准考证号中读不出考场（应为“单位-考场-座位”），列在考场“%3”中")
                .arg(request_.registerPath)
                .arg(rooms_.back().seats.size())
                .arg(rooms::kNoRoomShown));
    return std::nullopt;
}

// After --part this counts the chosen rooms, not everyone selected.
long long RoomPrint::candidates() const
{
    long long count = 0;
    for (const rooms::Room& room : rooms_)
        count += static_cast<long long>(room.seats.size());
    return count;
}

std::optional<std::vector<Text>> RoomPrint::record(const rooms::Seat& seat)
{
    // A failed read is said here with the record number, so the caller has only to stop.
    auto values = selection_.store().record(seat.record);
    if (!values)
        console::say(QStringLiteral(u"%1: 错误：读名册的第 %2 条记录出错").arg(request_.registerPath).arg(seat.record));
    return values;
}

int RoomPrint::finish(const QString& title, const QString& failure, const QString& summary)
{
    // A failure handed in by the caller skips destination_.finish, so a PDF that went wrong is
    // neither published nor sent.
    QString error = failure;
    if (error.isEmpty() && !destination_.finish(title, &error))
        error = error.isEmpty() ? QStringLiteral(u"PDF 没能发布") : error;
    // An empty error stands for success here, hence the words put in for a failure that brought
    // none.
    if (!error.isEmpty()) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    console::say(summary + destination_.describe());
    return console::Success;
}
