/*
 * Turns the words of the command line into a DoorOptions, or into one sentence saying what is
 * wrong with them. A loop first sorts the words into flags, options with values and the register's
 * path, holding the values as plain text. The checks after the loop then judge combinations and
 * turn the text into settings, so the order in which options are typed does not matter to them.
 * The first mistake found ends the parse, and a request for help ends it with success.
 */
#include "checkin/DoorOptions.h"

namespace {

// "--door 2号门" and "--door=2号门" alike; `value` empty when neither.
bool takeValue(const QStringList& arguments, qsizetype* at, const QString& name, QString* value, bool* given,
               QString* error)
{
    // False has two meanings: the word is not this option, or it is but its value is missing. Only
    // the second sets `error`, so the caller has to look there once no option has matched.
    const QString& word = arguments[*at];
    const QString flag = QStringLiteral("--") + name;
    // The equals sign is part of the match, so a longer word that merely starts with the flag is
    // not taken for it. For "--room=05" the flag has 6 characters and the value starts at position
    // 7, giving "05".
    if (word.startsWith(flag + u'=')) {
        *value = word.mid(flag.size() + 1);
    } else if (word == flag) {
        // The flag is the last word, so there is nothing to read after it; without this check the
        // step below would run past the end of the list.
        if (*at + 1 >= arguments.size()) {
            *error = QStringLiteral(u"%1 后面缺少值").arg(flag);
            return false;
        }
        *value = arguments[++*at];
    } else {
        // Another word altogether: `value`, `given` and `error` keep what they held, which lets
        // the caller try one name after another.
        return false;
    }
    *given = true;
    return true;
}

}  // namespace

// Written by hand apart from the names parseDoorOptions() matches, so a new or renamed option has
// to be changed in both.
QString doorUsage()
{
    return QStringLiteral(
        u"用法：admission-checkin [名册.edb] [--door 名称] [--room 考场[,考场…]] [--exam-time 考试时间]\n"
        u"                         [--cutoff HH:MM] [--quiet] [--server 服务]\n"
        u"      admission-checkin --overview [名册.edb] [--exam-time 考试时间] [--server 服务]\n"
        u"\n"
        u"考场门口的签到窗口：刷身份证或扫描准考证条码，看到考生的照片和结论，签到记在名册旁的\n"
        u".arrivals 文件里（名册本身不改动）。名册默认是当前文件夹的 例子.edb。\n"
        u"\n"
        u"  --door 名称          这个门的名字，记在每次扫描上；默认是本机的主机名\n"
        u"  --room 考场          只让这些考场的考生进（--room 05，或 --room 05,06；1 就是 01）\n"
        u"  --exam-time 考试时间 只签这一场（与名册的“考试时间”完全相同）\n"
        u"  --cutoff HH:MM       这个时间以后的扫描是“已过入场时间”，不算签到\n"
        u"  --quiet              不发提示音\n"
        u"  --server 服务        签到记在考点的签到服务器上，各个门共用（pg_service.conf 的服务名、\n"
        u"                       postgresql:// 地址或连接串，不能含密码）；连不上时先记在本机\n"
        u"  --overview           主考的签到总览：各考场应到、实到、缺考，各门在线与否，每分钟签到人数，\n"
        u"                       打印缺考名单；只读签到记录，不签到。带 --server 时看签到服务器上各个门的\n"
        u"                       签到（登录名要有 admission_admin 的权限才看得到各门、冲突和每分钟人数）\n"
        u"\n"
        u"详见 man admission-checkin。\n");
}

// `error` must point to a string. It is emptied first because the loop takes any text in it as a
// sign that a value was missing.
std::optional<DoorOptions> parseDoorOptions(const QStringList& arguments, const QString& hostName, QString* error)
{
    error->clear();
    DoorOptions options;
    // These tell an option left out from one given an empty value: "--room=" sets roomGiven with
    // an empty text and is refused below, while no --room at all leaves the rooms unset.
    bool doorGiven = false, roomGiven = false, timeGiven = false, cutoffGiven = false, registerGiven = false,
         serverGiven = false;
    QString door, room, examTime, cutoff, server;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString& word = arguments[at];
        // Returns before the checks below the loop, so help is given even beside options that do
        // not go together. A mistake in an earlier word is still reported first.
        if (word == QStringLiteral("--help") || word == QStringLiteral("-h")) {
            options.help = true;
            return options;
        }
        if (word == QStringLiteral("--quiet")) {
            options.quiet = true;
            continue;
        }
        if (word == QStringLiteral("--overview")) {
            options.overview = true;
            continue;
        }
        // `at` goes in by address so that the two-word form steps over its value, which would
        // otherwise be read as the register's path. An option given twice keeps its last value.
        if (takeValue(arguments, &at, QStringLiteral("door"), &door, &doorGiven, error) ||
            takeValue(arguments, &at, QStringLiteral("room"), &room, &roomGiven, error) ||
            takeValue(arguments, &at, QStringLiteral("exam-time"), &examTime, &timeGiven, error) ||
            takeValue(arguments, &at, QStringLiteral("cutoff"), &cutoff, &cutoffGiven, error) ||
            takeValue(arguments, &at, QStringLiteral("server"), &server, &serverGiven, error))
            continue;
        if (!error->isEmpty())
            return std::nullopt;
        // A lone "-" is let through and becomes the register's path.
        if (word.startsWith(u'-') && word.size() > 1) {
            *error = QStringLiteral(u"不认识的选项 %1").arg(word);
            return std::nullopt;
        }
        if (registerGiven) {
            *error = QStringLiteral(u"只能给一个名册，多出了 %1").arg(word);
            return std::nullopt;
        }
        options.registerPath = word;
        registerGiven = true;
    }
    // The overview takes no scan: what only a door does is a mistake there.
    if (options.overview && (doorGiven || roomGiven || cutoffGiven || options.quiet)) {
        *error = QStringLiteral(u"--overview 只看总览，不能与 %1 同用")
                     .arg(doorGiven ? u"--door" : roomGiven ? u"--room" : cutoffGiven ? u"--cutoff" : u"--quiet");
        return std::nullopt;
    }
    // Sits outside the overview's ban, as does --exam-time: both modes accept them.
    if (serverGiven) {
        // Refused before anything connects: the command line is visible to
        // every user of the machine.
        ServiceName named{server};
        if (const std::optional<QString> refusal = refusalOf(named)) {
            *error = *refusal;
            return std::nullopt;
        }
        options.server = std::move(named);
    }
    // An empty host name fails the same check as an empty --door. Trimming serves only the check;
    // the name is kept with its spaces.
    options.settings.door = doorGiven ? door : hostName;
    if (options.settings.door.trimmed().isEmpty()) {
        *error = QStringLiteral(u"--door 需要一个名字，例如 --door 2号门");
        return std::nullopt;
    }
    if (roomGiven) {
        options.settings.rooms = room.split(u',', Qt::SkipEmptyParts);
        for (QString& each : options.settings.rooms)
            each = each.trimmed();
        // Splitting drops the empty parts, but one of blanks only becomes empty after trimming.
        // "05, 06," ends as 05 and 06, while ", ," ends with no room and is refused.
        options.settings.rooms.removeAll(QString());
        if (options.settings.rooms.isEmpty()) {
            *error = QStringLiteral(u"--room 需要考场号，例如 --room 05");
            return std::nullopt;
        }
    }
    if (timeGiven) {
        if (examTime.isEmpty()) {
            *error = QStringLiteral(u"--exam-time 需要名册中的一个考试时间");
            return std::nullopt;
        }
        options.settings.sitting = examTime;
    }
    if (cutoffGiven) {
        // A time that cannot be parsed stops the start, so that a mistyped cutoff does not leave a
        // door running without one.
        options.settings.cutoff = parseTimeOfDay(cutoff);
        if (!options.settings.cutoff) {
            *error = QStringLiteral(u"--cutoff 应为 HH:MM，例如 --cutoff 08:45");
            return std::nullopt;
        }
    }
    return options;
}
