/*
 * Judges scans at a door without a window and writes one tab-separated line for each scan that is
 * not ignored. runArrive() turns the options into DoorSettings, opens a CheckIn on the local
 * record or through the server, and warns of settings that no candidate matches. It then hands the
 * scans in order to Answers, which asks the CheckIn, flushes the answer and remembers whether
 * everything passed. A refused scan does not end the run, it only changes the exit code; a
 * standard output that cannot be written ends it.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ServerOption.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "server/ServerCheckIn.h"
#include "venue/CheckIn.h"

#include <QSysInfo>

#include <iostream>
#include <string>

namespace {

constexpr OptionSpec kOptions[] = {
    {u"door", 0, true},    {u"room", 0, true},       {u"exam-time", 0, true},
    {u"cutoff", 0, true},  {u"server", 0, true},      {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register arrive [名册.edb] (身份证号|准考证号)… | -\n"
    u"                                [--door 名称] [--room 考场] [--exam-time 考试时间] [--cutoff HH:MM]\n"
    u"                                [--server 服务]\n"
    u"\n"
    u"在考场门口签到，不用窗口（给闸机或自助终端的脚本用）。第一个参数以 .edb 结尾时是名册，\n"
    u"否则用当前文件夹的 例子.edb。每个参数是一次扫描：身份证号或准考证号，或读卡器打出的一整行\n"
    u"（取第一个是本名册身份证号或准考证号的字段）；“-” 从标准输入每行读一次扫描，读到一行答一行。\n"
    u"签到记录存在名册旁的 .arrivals 文件里（例子.arrivals），名册本身不改动。\n"
    u"\n"
    u"  --door 名称          这个门的名字，记在每次扫描上；默认是本机的主机名\n"
    u"  --room 考场          只让这些考场的考生进（--room 05，或 --room 05,06；1 就是 01）\n"
    u"  --exam-time 考试时间 只签这一场（与名册的“考试时间”完全相同）；不给时每名考生按自己的考试时间\n"
    u"  --cutoff HH:MM       这个时间以后的扫描记为“已过入场时间”，不算签到\n"
    u"  --server 服务        签到记在考点的签到服务器上，各个门共用（pg_service.conf 的服务名或\n"
    u"                       postgresql:// 地址；不能含密码，密码放在 ~/.pgpass）。服务器拒绝登录、\n"
    u"                       属于另一份名册或格式不认识时，什么也不记，退出码 1\n"
    u"\n"
    u"每次扫描在标准输出写一行，用 Tab 分隔：结论、身份证号（“不是本考点考生”时是读到的内容，\n"
    u"像签到表那样遮住出生日期）、姓名、考场、座位；“已签到”时再加第一次签到的时间和门。\n"
    u"结论：通过、已签到、不是本考点考生、准考证号不唯一、不是本场考试、考场不符、已过入场时间、\n"
    u"无法保存签到记录。\n"
    u"退出码：0 每次扫描都通过；1 有扫描没有通过（包括“已签到”），或不能签到；2 用法错误。\n";

// A value in one cell of the line, as a terminal shows it: a tab of a
// door's name or a control character a reader typed cannot break the line
// or drive the terminal.
QString cell(const QString& text) { return console::visible(text); }

QString answerLine(const ScanOutcome& outcome)
{
    // The first five cells are always there: verdict, ID number or text read, name, room and seat.
    // An offline outcome has its own wording, so a script can tell that the server has not
    // confirmed it.
    QStringList cells{outcome.offline ? QStringLiteral(u"通过（离线）") : verdictText(outcome.verdict)};
    if (outcome.candidate) {
        const CandidateCard& card = *outcome.candidate;
        cells << card.idNumber << card.name << card.room << card.seat;
    } else {
        cells << outcome.taken << QString() << QString() << QString();
    }
    // These two cells make seven. If the earlier arrival is not known, the line keeps its five
    // cells even for 已签到.
    if (outcome.verdict == Verdict::AlreadyArrived && outcome.earlier)
        cells << outcome.earlier->time.timeOfDay() << outcome.earlier->door;
    for (QString& each : cells)
        each = cell(each);
    return cells.join(u'\t');
}

// Keeps a reference to the CheckIn, which must outlive it. The result of answer() tells whether to
// go on, not whether the scan passed; that is gathered in allPassed_.
class Answers {
public:
    explicit Answers(CheckIn& checkIn) : checkIn_(checkIn) {}

    // Judges one scan and answers it at once, for a script waiting on it.
    bool answer(const QString& scan)
    {
        const ScanOutcome outcome = checkIn_.scan(scan);
        // An ignored scan gets no line and leaves the exit code alone.
        if (outcome.ignored)
            return true;
        if (outcome.verdict != Verdict::Passed)
            allPassed_ = false;
        // The error is said in addition to the answer line, so a script that waits for one line
        // per scan is not left hanging.
        if (!outcome.kept())
            console::say(QStringLiteral(u"错误：签到记录没能保存：%1").arg(outcome.saveError));
        console::writeData((answerLine(outcome) + u'\n').toUtf8());
        // Flushed after each line, since a gate may wait for this answer before it sends the next
        // scan.
        if (!console::flushData()) {
            console::say(QStringLiteral(u"错误：无法写标准输出"));
            return false;
        }
        return true;
    }
    bool allPassed() const { return allPassed_; }

private:
    CheckIn& checkIn_;
    bool allPassed_ = true;
};

}  // namespace

int runArrive(const QStringList& arguments)
{
    const QString command = QStringLiteral("arrive");
    Arguments parsed;
    if (const auto done = parseSubcommand(command, arguments, kOptions, kHelp, parsed))
        return *done;
    QStringList scans = parsed.positional();
    QString registerPath = kDefaultRegister;
    // Only the first argument can be the register, and it is taken out of the scans. "arrive a.edb
    // 123" leaves one scan; "arrive a.edb" leaves none and is a usage error.
    if (!scans.isEmpty() && scans.front().endsWith(QStringLiteral(".edb"), Qt::CaseInsensitive))
        registerPath = scans.takeFirst();
    if (scans.isEmpty())
        return console::usageError(command, QStringLiteral(u"没有要签到的身份证号或准考证号（或 - 从标准输入读）"));

    DoorSettings settings;
    // The host name stands in only when --door is absent. An empty --door is refused below, as is
    // an empty host name, since every scan carries the door's name.
    settings.door = parsed.has(QStringLiteral("door")) ? parsed.value(QStringLiteral("door"))
                                                       : QSysInfo::machineHostName();
    if (settings.door.trimmed().isEmpty())
        return console::usageError(command, QStringLiteral(u"--door 需要一个名字，例如 --door 2号门"));
    if (parsed.has(QStringLiteral("room"))) {
        // Empty parts are dropped, so "05,,06" gives two rooms. A lone "," gives none and is
        // refused, because an empty list means no limit on rooms.
        settings.rooms = parsed.value(QStringLiteral("room")).split(u',', Qt::SkipEmptyParts);
        if (settings.rooms.isEmpty())
            return console::usageError(command, QStringLiteral(u"--room 需要考场号，例如 --room 05"));
    }
    if (parsed.has(QStringLiteral("exam-time"))) {
        settings.sitting = parsed.value(QStringLiteral("exam-time"));
        // An empty exam time would read as no limit, so it is refused.
        if (settings.sitting.isEmpty())
            return console::usageError(command, QStringLiteral(u"--exam-time 需要名册中的一个考试时间"));
    }
    if (parsed.has(QStringLiteral("cutoff"))) {
        settings.cutoff = parseTimeOfDay(parsed.value(QStringLiteral("cutoff")));
        if (!settings.cutoff)
            return console::usageError(command, QStringLiteral(u"--cutoff 应为 HH:MM，例如 --cutoff 08:45"));
    }

    std::optional<ServiceName> server;
    if (const auto refused = serverOption(command, parsed, &server))
        return *refused;

    const SystemClock clock;
    CheckInProblem problem;
    // Set inside the block below but declared outside it, so that the progress display is gone
    // before errors, warnings or answers are written. The clock is declared earlier still and is
    // destroyed after the CheckIn.
    std::unique_ptr<CheckIn> checkIn;
    {
        const console::ProgressDisplay progress;
        ServerProblem serverProblem;
        const auto notice = [](const QString& said) { console::say(QStringLiteral(u"注意：%1").arg(said)); };
        checkIn = server ? openServerCheckIn(registerPath, *server, settings, clock, progress.callback(), notice,
                                             &problem, &serverProblem)
                         : CheckIn::open(registerPath, settings, clock, progress.callback(), &problem);
    }
    if (!checkIn) {
        console::say(QStringLiteral(u"错误：%1").arg(describe(problem)));
        return console::Failure;
    }
    if (!settings.sitting.isEmpty()) {
        QStringList times;
        for (const SittingCount& sitting : checkIn->sittings())
            times << textcodec::fromText(sitting.examTime);
        // The comparison is exact, so one differing space is enough for the warning. The run goes
        // on, and a script still gets its answers.
        if (!times.contains(settings.sitting))
            console::say(QStringLiteral(u"警告：名册中没有考试时间为“%1”的考生，每次扫描都会是“不是本场考试”；"
                                        u"名册的考试时间：%2")
                             .arg(settings.sitting, times.join(QStringLiteral(u"、"))));
    }

    if (!settings.rooms.isEmpty()) {
        // No value means the counting failed, and then nothing is claimed about the rooms; an
        // empty list means no candidate sits in them.
        const std::optional<std::vector<RoomCount>> rooms = checkIn->counts();
        if (rooms && rooms->empty())
            console::say(QStringLiteral(u"警告：名册中没有考场 %1 的考生，每次扫描都会是“考场不符”")
                             .arg(settings.rooms.join(u',')));
    }

    Answers answers(*checkIn);
    // "-" may stand among other scans: with "A - B", A is judged first, then standard input up to
    // its end, then B.
    for (const QString& scan : scans) {
        if (scan != u"-") {
            if (!answers.answer(scan))
                return console::Failure;
            continue;
        }
        std::string line;
        // Each line is answered before the next is read. The line feed is already removed, and an
        // empty line is handed on like any other.
        while (std::getline(std::cin, line))
            if (!answers.answer(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))))
                return console::Failure;
    }
    return answers.allPassed() ? console::Success : console::Failure;
}
