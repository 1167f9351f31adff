/*
 * Does one of three jobs with the scans kept beside a register: exports them to a sheet, sends
 * this door's waiting scans to the server, or lists arrivals recorded at two doors. runArrivals()
 * settles which one from the options before it opens anything. The export and the conflict list
 * both read scans through CheckInFiles and look candidates up by ID number in the same register's
 * store; the sync opens the door's own store instead. Each job reports through the console and
 * returns the exit code.
 */
#include "cli/Arguments.h"
#include "cli/CheckInFiles.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ServerOption.h"
#include "cli/SheetFile.h"
#include "lookup/CandidateLookup.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "ticket/TicketValues.h"
#include "server/ServerCheckIn.h"
#include "venue/MaskedId.h"
#include "venue/Rooms.h"

#include <QFileInfo>

namespace {

constexpr OptionSpec kOptions[] = {{u"output", u'o', true}, {u"server", 0, true}, {u"sync", 0, false},
                                   {u"conflicts", 0, false}, {u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register arrivals [名册] -o 签到记录.csv|.xlsx [--server 服务]\n"
    u"      admission-register arrivals [名册] --server 服务 --sync | --conflicts\n"
    u"\n"
    u"把名册（默认 ./例子.edb）旁的签到记录（例子.arrivals）导出为表格：每次扫描一行，按扫描的先后，\n"
    u"有时间、时区、门、结论和考生；签到后又撤销的标为“已撤销”，没有通过的扫描保留它的结论。\n"
    u"“不是本考点考生”的扫描只有读到的内容，像签到表那样遮住其中的出生日期。\n"
    u"写出的文件只有本人可读（含有身份证号），写完整后才出现在这个名字下。\n"
    u"\n"
    u"  --server 服务        读考点签到服务器上各个门的签到记录（pg_service.conf 的服务名或\n"
    u"                       postgresql:// 地址，不能含密码；登录名需要 admission_admin 的权限）\n"
    u"  --sync               把这个门离线时记在本机签到记录里、还没送到服务器的扫描按顺序送去\n"
    u"  --conflicts          列出冲突：离线时签到的考生，服务器上已有别的门的签到；每个一行，用 Tab 分隔：\n"
    u"                       身份证号（遮住出生日期）、姓名、考场、离线签到的门和时间、先签到的门和时间\n";

const QStringList kHeading = {
    QStringLiteral(u"序号"),   QStringLiteral(u"时间"),     QStringLiteral(u"时区"),   QStringLiteral(u"门"),
    QStringLiteral(u"结论"),   QStringLiteral(u"签到"),     QStringLiteral(u"身份证号"), QStringLiteral(u"姓名"),
    QStringLiteral(u"准考证号"), QStringLiteral(u"考场"),     QStringLiteral(u"考试时间"), QStringLiteral(u"读到"),
};

// What the row says of the scan: an arrival that stands, one undone, or no arrival.
QString standing(const KeptScan& scan)
{
    // The voided mark counts for a passed scan alone. An arrival later undone reads 已撤销, while the
    // scan with the verdict Undone reads 撤销, so the two rows can be told apart.
    if (scan.entry.verdict == Verdict::Passed)
        return scan.voided ? QStringLiteral(u"已撤销") : QStringLiteral(u"签到");
    if (scan.entry.verdict == Verdict::Undone)
        return QStringLiteral(u"撤销");
    return QStringLiteral(u"未签到");
}

// Sends what this door kept while the server was out of reach.
int syncDoor(const QString& registerPath, const ServiceName& server)
{
    CheckInRegister checkInRegister;
    if (!openCheckInRegister(registerPath, checkInRegister))
        return console::Failure;
    CheckInProblem problem;
    ServerProblem serverProblem;
    // Counts the notices said while the door is opened and synced; if it is still zero at the end,
    // nothing was waiting to be sent. The counter and the lambda that refers to it are declared
    // before the door, so they are destroyed after it.
    long long said = 0;
    const auto notice = [&](const QString& text) {
        console::say(QStringLiteral(u"注意：%1").arg(text));
        ++said;
    };
    std::unique_ptr<DoorArrivalsStore> door = openDoorArrivals(registerPath, server, checkInRegister.fingerprint(),
                                                               notice, &problem, &serverProblem);
    if (!door) {
        console::say(QStringLiteral(u"错误：%1").arg(describe(problem)));
        return console::Failure;
    }
    QString error;
    if (!door->sync(&error)) {
        console::say(QStringLiteral(u"错误：还有扫描没送到签到服务器：%1").arg(error));
        return console::Failure;
    }
    if (said == 0)
        console::say(QStringLiteral(u"没有要补送的扫描"));
    return console::Success;
}

int listConflicts(const QString& registerPath, const ServiceName& server)
{
    CheckInFiles files;
    if (!openCheckInFiles(registerPath, server, false, files))
        return console::Failure;
    RecordStore& records = files.checkInRegister.store();
    QString error;
    // No value means the conflicts could not be read and is a failure; an empty list is a good
    // answer, said as 0 个冲突 with a success code.
    const std::optional<std::vector<ArrivalConflict>> conflicts = files.arrivals->conflicts(&error);
    if (!conflicts) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    for (const ArrivalConflict& conflict : *conflicts) {
        QString name;
        // A candidate the register does not have leaves the name blank. The row is still written,
        // so the number of rows agrees with the count said at the end.
        if (std::optional<FoundCandidate> found = findCandidate(records, conflict.idNumber))
            name = textcodec::fromText(found->values[static_cast<size_t>(CandidateField::Name)]);
        // The later arrival, made offline, comes before the one it collides with, in the column
        // order the help promises to scripts.
        QStringList cells{maskedIdNumber(textcodec::fromText(conflict.idNumber)), name, rooms::shownRoom(conflict.room),
                          conflict.second.door, conflict.second.time.local, conflict.first.door,
                          conflict.first.time.local};
        // Done cell by cell before joining, so that the tabs between cells are the only ones in
        // the line.
        for (QString& cell : cells)
            cell = console::visible(cell);
        console::writeData((cells.join(u'\t') + u'\n').toUtf8());
    }
    console::say(QStringLiteral(u"%1 个冲突").arg(conflicts->size()));
    // A failed write of the rows turns up here, so a list cut short does not end with a success
    // code.
    return console::flushData() ? console::Success : console::Failure;
}

}  // namespace

int runArrivals(const QStringList& arguments)
{
    const QString command = QStringLiteral("arrivals");
    Arguments parsed;
    QString registerPath;
    if (const auto done = parseRegisterSubcommand(command, arguments, kOptions, kHelp, parsed, registerPath))
        return *done;
    std::optional<ServiceName> server;
    if (const auto refused = serverOption(command, parsed, &server))
        return *refused;
    const bool sync = parsed.has(QStringLiteral("sync"));
    const bool conflicts = parsed.has(QStringLiteral("conflicts"));
    if (sync || conflicts) {
        if (!server)
            return console::usageError(command, QStringLiteral(u"--sync 和 --conflicts 要和 --server 一起用"));
        // At least one of the two is set here, so equal means both were given. With --sync alone
        // the values are true and false, and only -o can still be refused.
        if (sync == conflicts || parsed.has(QStringLiteral("output")))
            return console::usageError(command, QStringLiteral(u"-o、--sync 和 --conflicts 只能给一个"));
        return sync ? syncDoor(registerPath, *server) : listConflicts(registerPath, *server);
    }
    const QString output = parsed.value(QStringLiteral("output"));
    // The ending of the name picks the sheet format, so a name with neither ending is refused
    // before any file is opened.
    if (!parsed.has(QStringLiteral("output")) || sheetKindOf(output) == SheetKind::None)
        return console::usageError(command, QStringLiteral(u"要给出 -o 文件.csv 或 -o 文件.xlsx"));
    if (const auto wrong = checkInOutputRefused(command, registerPath, output))
        return *wrong;
    CheckInFiles files;
    if (!openCheckInFiles(registerPath, server, false, files))
        return console::Failure;

    // Reading the scans and writing the sheet fail separately, each with its own text; the lambda
    // below fills readError while writeSheetFile() fills error.
    long long scans = 0;
    QString readError;
    QString error;
    RecordStore& store = files.checkInRegister.store();
    const bool written = writeSheetFile(output, QStringLiteral(u"签到记录"), [&](const RowSink& sink) {
        const auto row = [&](const QStringList& values) { return sink(values, values.size()); };
        bool ok = row(kHeading);
        // The callback returns nothing, so it cannot stop the reading. After a row fails, ok stays
        // false and the remaining scans are read without being written; the count then runs on,
        // but is said only after success.
        const bool read = files.arrivals->forEachScan([&](const KeptScan& scan) {
            const ScanEntry& entry = scan.entry;
            // The cells must follow kHeading: seven here, name and admission number next, then
            // room, exam time and the text read, twelve in all. A column added to one must be
            // added to the other.
            QStringList cells{QString::number(scan.sequence), entry.time.local, entry.time.zone, entry.door,
                              verdictText(entry.verdict), standing(scan), textcodec::fromText(entry.idNumber)};
            if (std::optional<FoundCandidate> found =
                    entry.idNumber.empty() ? std::nullopt : findCandidate(store, entry.idNumber)) {
                const auto field = [&](CandidateField which) {
                    return textcodec::fromText(found->values[static_cast<size_t>(which)]);
                };
                cells << field(CandidateField::Name) << field(CandidateField::AdmissionNumber);
            } else {
                // Two blanks stand in for name and admission number, or the room would slide under
                // the name's heading.
                cells << QString() << QString();
            }
            // Without an ID number there is no candidate to have a room, so the cell stays blank
            // and shownRoom() is not asked.
            cells << (entry.idNumber.empty() ? QString() : rooms::shownRoom(entry.room))
                  << textcodec::fromText(entry.sitting) << entry.token;
            ok = ok && row(cells);
            ++scans;
        }, &readError);
        return ok && read;
    }, &error);
    if (!written) {
        // A failed read also makes the sheet fail, so the read's reason is said first, being the
        // cause.
        console::say(QStringLiteral(u"错误：%1").arg(readError.isEmpty() ? error : QStringLiteral(u"签到记录读不出来：%1").arg(readError)));
        return console::Failure;
    }
    console::say(QStringLiteral(u"已导出 %1 次扫描到 %2").arg(scans).arg(QFileInfo(output).absoluteFilePath()));
    return console::Success;
}
