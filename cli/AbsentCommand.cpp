/*
 * Lists the absent candidates of a register as a table, or as a PDF that is saved or sent to a
 * printer. runAbsent settles the options and the destination first, then opens the register with
 * its arrivals, has absent::listAbsent work out the rooms, and hands that one result to either
 * writeSheet or drawAbsentPdf. The kind of file named by -o picks the path: a sheet goes straight
 * to its file, anything else passes through PrintOutput and PrintDestination. A step that fails
 * returns at once, so the closing summary is said only when the list is out.
 */
#include "cli/Arguments.h"
#include "cli/CheckInFiles.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/PrintOutput.h"
#include "cli/SheetFile.h"
#include "venue/AbsentList.h"
#include "venue/AbsentPdf.h"

#include "cli/ServerOption.h"

#include <QFileInfo>

namespace {

// Only printer sets the fourth flag; it is the option whose value the help shows as optional.
constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true}, {u"printer", 0, true, true}, {u"exam-time", 0, true},
    {u"room", 0, true},      {u"server", 0, true},           {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register absent [名册] [--exam-time 考试时间] [--room 考场]\n"
    u"                                (-o 缺考名单.pdf|.csv|.xlsx | --printer [打印机]) [--server 服务]\n"
    u"\n"
    u"签到结束后列出缺考的考生（默认名册 ./例子.edb，签到记录在它旁边的 例子.arrivals）：\n"
    u"每个考场的应到、实到、缺考人数，和没有签到（或签到已撤销）的考生。考场按顺序；\n"
    u"不给 --exam-time 时每个考试时间依次列出。\n"
    u"\n"
    u"  -o 文件.pdf          缺考名单，排版同签到表，每个考场另起一页\n"
    u"  -o 文件.csv|.xlsx    表格：每名缺考考生一行（考场、座位、姓名、准考证号、身份证号，遮住出生日期），\n"
    u"                       然后每个考场一行（考场、应到、实到、缺考）\n"
    u"  --printer [打印机]   送往打印机（CUPS 队列名；不写名字时用默认打印机）\n"
    u"  --exam-time 考试时间 只列这一场（与名册的“考试时间”完全相同）\n"
    u"  --room 考场          只列这个考场，例如 --room 01；--room ?? 是读不出考场的考生\n"
    u"  --server 服务        按考点签到服务器上各个门的签到记录列出（pg_service.conf 的服务名或\n"
    u"                       postgresql:// 地址，不能含密码）\n"
    u"写出的文件只有本人可读，写完整后才出现在这个名字下。\n";

// Adds up over sittings, so someone absent from two of them counts twice: rooms with 3 and 0
// absent in one sitting and 2 in the next give 5.
long long absentCount(const std::vector<absent::Sitting>& sittings)
{
    long long count = 0;
    for (const absent::Sitting& sitting : sittings)
        for (const absent::Room& room : sitting.rooms)
            count += static_cast<long long>(room.absent.size());
    return count;
}

bool writeSheet(const QString& path, const std::vector<absent::Sitting>& sittings, QString* error)
{
    return writeSheetFile(path, QStringLiteral(u"缺考名单"), [&](const RowSink& sink) {
        // The sink's second argument is how many leading columns stay text. Passing the full width
        // keeps them all text, so a room 01 does not turn into 1.
        const auto row = [&](const QStringList& values) { return sink(values, values.size()); };
        for (const absent::Sitting& sitting : sittings) {
            // Once a row fails, `ok` stays false and the && chains skip every later call to the
            // sink; the loops merely run out.
            bool ok = row({QStringLiteral(u"考试时间"), sitting.examTime}) &&
                      row({QStringLiteral(u"考场"), QStringLiteral(u"座位"), QStringLiteral(u"姓名"),
                           QStringLiteral(u"准考证号"), QStringLiteral(u"身份证号")});
            // A room with nobody absent adds no row here but still gets its line of counts below,
            // such as 30, 30, 0.
            for (const absent::Room& room : sitting.rooms)
                for (const absent::Candidate& candidate : room.absent)
                    ok = ok && row({room.shown, candidate.seat, candidate.name, candidate.admissionNumber,
                                    candidate.maskedIdNumber});
            ok = ok && row({QStringLiteral(u"考场"), QStringLiteral(u"应到"), QStringLiteral(u"实到"),
                            QStringLiteral(u"缺考")});
            // The counts are numbers, for the office to add up; the room stays text.
            for (const absent::Room& room : sitting.rooms)
                ok = ok && sink({room.shown, QString::number(room.expected), QString::number(room.arrived),
                                 QString::number(room.absent.size())},
                                1);
            if (!ok)
                return false;
        }
        return true;
    }, error);
}

}  // namespace

int runAbsent(const QStringList& arguments)
{
    const QString command = QStringLiteral("absent");
    Arguments parsed;
    QString registerPath;
    if (const auto done = parseRegisterSubcommand(command, arguments, kOptions, kHelp, parsed, registerPath))
        return *done;
    const QString output = parsed.value(QStringLiteral("output"));
    // Without -o, or with a name that is no sheet such as a .pdf, this is false and PrintOutput
    // judges the arguments.
    const bool toSheet = parsed.has(QStringLiteral("output")) && sheetKindOf(output) != SheetKind::None;
    std::optional<PrintOutput> print;
    SelectionRequest reads;
    reads.registerPath = registerPath;
    if (toSheet) {
        if (const auto wrong = checkInOutputRefused(command, registerPath, output))
            return *wrong;
    }
    if (!toSheet) {
        print = PrintOutput::fromArguments(parsed, command, reads);
        if (!print)
            return console::Usage;
    } else if (parsed.has(QStringLiteral("printer"))) {
        // Sheets bypass PrintOutput::fromArguments, so -o together with --printer has to be caught
        // here for them.
        return console::usageError(command, QStringLiteral(u"-o 和 --printer 只能给一个"));
    }
    const QString sitting = parsed.value(QStringLiteral("exam-time"));
    const QString room = parsed.value(QStringLiteral("room"));
    // An empty room means every room further down, so an empty --room would silently list them
    // all.
    if (parsed.has(QStringLiteral("room")) && room.isEmpty())
        return console::usageError(command, QStringLiteral(u"--room 需要一个考场号，例如 --room 01"));

    std::optional<ServiceName> server;
    if (const auto refused = serverOption(command, parsed, &server))
        return *refused;

    PrintDestination destination;
    QString error;
    // The destination is opened before the register is read, so a bad one ends the run early. For
    // a sheet `print` is empty and the destination stays unopened.
    if (print && !destination.open(*print, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    CheckInFiles files;
    if (!openCheckInFiles(registerPath, server, true, files))
        return console::Failure;
    const std::optional<std::vector<absent::Sitting>> sittings =
        absent::listAbsent(files.checkInRegister, files.arrivals.get(), sitting, room, &error);
    // No value means the listing failed; an empty list, handled next, means the filters matched
    // nobody. That too is an error, or a mistyped sitting would look like full attendance.
    if (!sittings) {
        console::say(QStringLiteral(u"%1: 错误：%2").arg(registerPath, error));
        return console::Failure;
    }
    if (sittings->empty()) {
        console::say(QStringLiteral(u"%1: 错误：名册中没有所选的考生（考试时间“%2”，考场“%3”）")
                         .arg(registerPath, sitting.isEmpty() ? QStringLiteral(u"全部") : sitting,
                              room.isEmpty() ? QStringLiteral(u"全部") : room));
        return console::Failure;
    }
    // Rooms count once per sitting: room 01 used in two sittings adds 2.
    long long rooms = 0;
    for (const absent::Sitting& each : *sittings)
        rooms += static_cast<long long>(each.rooms.size());
    const QString summary = QStringLiteral(u"已列出缺考名单（%1 个考场，%2 名缺考）").arg(rooms).arg(absentCount(*sittings));
    if (toSheet) {
        if (!writeSheet(output, *sittings, &error)) {
            console::say(QStringLiteral(u"错误：%1").arg(error));
            return console::Failure;
        }
        console::say(summary + QStringLiteral(u" 到 %1").arg(QFileInfo(output).absoluteFilePath()));
        return console::Success;
    }
    int pages = 0;
    // The pages go into a draft, and a failed drawing returns before finish() is reached, so a
    // half-drawn list is not handed on.
    if (!drawAbsentPdf(destination.draft(), *sittings, QStringLiteral("admission-register"), &pages)) {
        console::say(QStringLiteral(u"错误：PDF 没能写完"));
        return console::Failure;
    }
    if (!destination.finish(QStringLiteral(u"缺考名单"), &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error.isEmpty() ? QStringLiteral(u"PDF 没能发布") : error));
        return console::Failure;
    }
    console::say(summary + destination.describe());
    return console::Success;
}
