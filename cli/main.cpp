#include "cli/Commands.h"
#include "cli/Console.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#include <span>

namespace {

struct Subcommand {
    const char16_t* name;
    const char16_t* summary;
    // Gets the arguments after the subcommand's name; what it returns becomes the exit code.
    int (*run)(const QStringList& arguments);
    bool prints;  // lays out pages: needs fonts, not a display
};

constexpr Subcommand kSubcommands[] = {
    {u"import", u"从考试机构的名单（.xlsx 或 .csv）生成名册 例子.edb", runImport, false},
    {u"export", u"把名册导出为 CSV 或 XLSX", runExport, false},
    {u"check", u"检查收到的名册：导入会拒绝或警告的内容、记录数、文件完整性", runCheck, false},
    {u"photos", u"把考生照片（文件夹或 zip）存入已有的名册，或换掉其中的照片", runPhotos, false},
    {u"tickets", u"为全部或选定的考生打印准考证（PDF 或打印机）", runTickets, true},
    {u"sheets", u"按考场打印签到表（PDF 或打印机）", runSheets, true},
    {u"doors", u"按考场打印贴在门上的门贴：考场号、考试时间和座位表", runDoors, true},
    {u"desks", u"为每个座位打印桌贴，排在 A4 标签纸上", runDesks, true},
    {u"arrive", u"考场门口签到：扫描身份证号或准考证号，记下到场", runArrive, false},
    {u"absent", u"按考场列出缺考考生和应到、实到、缺考人数（PDF、表格或打印机）", runAbsent, true},
    {u"arrivals", u"把签到记录（每次扫描、撤销和没有通过的扫描）导出为 CSV 或 XLSX", runArrivals, false},
    {u"server", u"在考点的签到服务器（PostgreSQL）上建好各个门共用的签到表：server init", runServer, false},
};

QString helpText()
{
    QString help = QStringLiteral(
        u"用法：admission-register <子命令> [参数…]\n"
        u"\n"
        u"准考证打印的名册管理工具：导入考生名单、检查和导出名册。\n"
        u"\n"
        u"子命令：\n");
    for (const Subcommand& command : kSubcommands)
        help += QStringLiteral("  %1  %2\n").arg(QString::fromUtf16(command.name), -8).arg(
            QString::fromUtf16(command.summary));
    help += QStringLiteral(
        u"\n"
        u"选项：\n"
        u"  -h, --help     显示本帮助\n"
        u"  --version      显示版本\n"
        u"\n"
        u"每个子命令的说明：admission-register <子命令> --help；完整说明：man admission-register\n"
        u"退出码：0 成功；1 数据被拒绝或工作失败；2 用法错误。");
    return help;
}

// Qt's and the store's own log lines are for developers; the user hears
// what the subcommands say. ADMISSION_REGISTER_DEBUG=1 lets them through.
void quietLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("ADMISSION_REGISTER_DEBUG"))
        console::say(message);
}

// Works on the raw argument because no application object exists yet. A null name, from a call
// without arguments, finds nothing.
const Subcommand* subcommandNamed(const char* name)
{
    for (const Subcommand& command : kSubcommands)
        if (name && QString::fromLocal8Bit(name) == QStringView(command.name))
            return &command;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietLog);
    // Standard output redirected to a file meets a file-size limit too.
    FileSystem::failWritesPastTheSizeLimit();
    // Pages are laid out without a display, so this runs over ssh or in a container.
    const Subcommand* chosen = subcommandNamed(argc > 1 ? argv[1] : nullptr);
    std::unique_ptr<QCoreApplication> application;
    if (chosen && chosen->prints) {
        privatefolder::provideRuntimeFolder();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Usage asked for is the output; usage shown for a command line that
    // names no subcommand is a complaint, and goes where complaints go.
    if (arguments.isEmpty()) {
        console::say(helpText());
        return console::Usage;
    }
    const QString first = arguments.takeFirst();
    if (first == u"-h" || first == u"--help" || first == u"help") {
        console::writeData(helpText().toUtf8() + '\n');
        return console::Success;
    }
    if (first == u"--version") {
        console::writeData("admission-register " ADMISSION_TICKET_VERSION "\n");
        return console::Success;
    }
    for (const Subcommand& command : kSubcommands)
        if (first == QStringView(command.name))
            return command.run(arguments);
    console::say(QStringLiteral(u"admission-register：没有子命令“%1”").arg(first));
    console::say(QStringLiteral(u"子命令列表见 admission-register --help"));
    return console::Usage;
}
