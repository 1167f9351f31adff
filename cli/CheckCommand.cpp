/*
 * Prints what checkRegister() finds in a register and turns it into an exit code. Findings and
 * damaged photos come through two callbacks and get a line each; the rest is in the report, looked
 * at afterwards. A register that could not be opened ends the command with its reason, while
 * damage in an opened one is listed before the summary.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "venue/MaskedId.h"
#include "venue/RegisterCheck.h"

#include <QFileInfo>

namespace {

constexpr OptionSpec kOptions[] = {{u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register check [名册]\n"
    u"\n"
    u"检查从别处收到的名册（默认 ./例子.edb）：列出导入时会拒绝或警告的内容、不是有效\n"
    u"GB18030 文字的值、无法解码的照片、记录数和 SQLite 的完整性检查结果。\n"
    u"有会被拒绝的内容、损坏的值或照片、文件损坏时退出码为 1。\n";

}  // namespace

int runCheck(const QStringList& arguments)
{
    Arguments parsed;
    if (const auto done = parseSubcommand(QStringLiteral("check"), arguments, kOptions, kHelp, parsed))
        return *done;
    QString path;
    if (const auto wrong = onlyRegister(QStringLiteral("check"), parsed, path))
        return *wrong;
    // Lines about the contents begin with the short file name; opening errors show the path as
    // given, and the summary the absolute one.
    const QString label = QFileInfo(path).fileName();

    const SystemClock clock;
    const RegisterCheckReport report = checkRegister(
        path, clock,
        [&label](const RecordFinding& found) {
            // Column and finding go in together, so a percent sign in the column name cannot take
            // the finding's place.
            console::say(QStringLiteral(u"%1:记录 %2:%3: %4")
                             .arg(label)
                             .arg(found.record)
                             .arg(columnName(found.finding.column), console::findingLine(found.finding)));
        },
        [&label](const DamagedPhoto& photo) {
            // The record number locates the photo, so the ID number can be masked in output that
            // may be passed on.
            console::say(QStringLiteral(u"%1:记录 %2:照片: 错误：身份证号码 %3 的考生的照片已损坏，无法解码，"
                                        u"打印出来是空的照片框；请用 photos 子命令重新存入这张照片")
                             .arg(label)
                             .arg(photo.record)
                             .arg(maskedIdNumber(photo.idNumber)));
        });
    using Opened = RegisterCheckReport::Opened;
    // Every outcome but Yes returns here, since without an opened register the counts below would
    // say nothing.
    switch (report.opened) {
    case Opened::NotAFile:
        console::say(QStringLiteral(u"%1: 错误：文件不存在或不是普通文件").arg(path));
        return console::Failure;
    case Opened::NotARegister:
        console::say(QStringLiteral(u"%1: 错误：不是本程序能读的名册（不是 SQLite 文件，或布局、版本不对）").arg(path));
        return console::Failure;
    case Opened::WrongFieldCount:
        console::say(QStringLiteral(u"%1: 错误：名册有 %2 个字段，应为 5 个").arg(path).arg(report.fieldCount));
        return console::Failure;
    case Opened::Yes:
        break;
    }
    for (const QString& problem : report.damage)
        console::say(QStringLiteral(u"%1: 错误：完整性检查：%2").arg(label, problem));
    // A read that broke off does not skip the summary, so what was found up to there is still
    // totalled.
    if (!report.readWhole)
        console::say(QStringLiteral(u"%1: 错误：名册没能读到结尾（文件损坏？）").arg(label));
    // Left empty when no photo is damaged, which drops the whole clause from the summary.
    const QString photosSaid =
        report.damagedPhotos > 0 ? QStringLiteral(u"，%1 张照片已损坏").arg(report.damagedPhotos) : QString();
    // The closing word rests on the integrity messages alone; an incomplete read has its own line
    // above.
    console::say(QStringLiteral(u"%1：%2 条记录；%3 处会被拒绝，%4 条警告%5；完整性检查%6")
                     .arg(QFileInfo(path).absoluteFilePath())
                     .arg(report.records)
                     .arg(report.refusals)
                     .arg(report.warnings)
                     .arg(photosSaid)
                     .arg(report.damage.isEmpty() ? QStringLiteral(u"通过") : QStringLiteral(u"未通过")));
    // The report decides what counts as passing, so the exit code is not worked out again from the
    // counts.
    return report.passed() ? console::Success : console::Failure;
}
