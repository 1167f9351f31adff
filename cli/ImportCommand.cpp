/*
 * Runs the import subcommand: options become an ImportRequest, importSheet does the work while
 * reporting through an ImportListener, and the ImportReport it returns becomes console text and an
 * exit code. Command line mistakes are caught before importSheet runs, apart from an option that
 * does not fit the kind of sheet, which the report tells and sayOptionNotApplying turns into a
 * usage error. Output paths are compared with the input files first. When no register was written,
 * sayFailure explains; otherwise one summary line is built up from the counts.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/OutputFiles.h"
#include "venue/ImportSheet.h"

#include <QFileInfo>

namespace {

// Long name, one-letter form or 0, and whether a value follows. The names must match the strings
// runImport asks for and the help below.
constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true},   {u"sheet", 0, true},         {u"replace", 0, false},
    {u"skip-invalid", 0, true}, {u"encoding", 0, true},     {u"photos", 0, true},
    {u"help", u'h', false},
};

// The default register name and the encodings stand here as plain text, apart from
// kDefaultRegister and the tests in runImport, so a change to either has to be made twice. The
// spellings utf8 and gbk are accepted too, though not listed.
constexpr const char16_t* kHelp =
    u"用法：admission-register import 名单.xlsx|名单.csv [-o 例子.edb] [--sheet 工作表]\n"
    u"                                 [--replace] [--skip-invalid 拒绝.csv] [--encoding utf-8|gb18030]\n"
    u"                                 [--photos 照片文件夹|照片.zip]\n"
    u"\n"
    u"读取考试机构的考生名单，生成窗口程序读取的名册（默认为当前文件夹的 例子.edb）。\n"
    u"表头（前十行中第一行含有以下列名的行）给出各列：姓名、身份证号码（或 身份证号）、准考证号\n"
    u"必须有；考试时间、其他事项可无；其他列忽略。\n"
    u"\n"
    u"默认全有或全无：有任何一行或一张照片被拒绝，就不写名册，并列出所有问题（退出码 1）。\n"
    u"\n"
    u"选项：\n"
    u"  -o, --output 文件      要写的名册（默认 ./例子.edb）\n"
    u"  --sheet 名称           XLSX 中要读的工作表（默认为打开文件时显示的那张；隐藏的工作表\n"
    u"                         只在这里指明时才读）；CSV 没有工作表\n"
    u"  --replace              替换已有的名册（旧名册保留为 名册.<日期-时间>.bak）和已有的\n"
    u"                         --skip-invalid 文件\n"
    u"  --skip-invalid 文件    只导入合格的行，被拒绝的行连同原因写入该 CSV 文件；它不能是\n"
    u"                         名单、照片、名册或名册的备份\n"
    u"  --encoding 编码        CSV 的编码：utf-8 或 gb18030（默认自动识别）；XLSX 总是 UTF-8\n"
    u"  --photos 文件夹|zip    考生照片（JPEG 或 PNG，子文件夹中的也算），文件名为身份证号码或\n"
    u"                         准考证号；摆正、裁成 3:4、缩成 24 × 32 mm 印刷所需的 283 × 378 像素，\n"
    u"                         存入名册；被拒绝的照片在 --skip-invalid 的文件中占一行（“文件”列）\n"
    u"  -h, --help             显示本帮助\n";

// The failures whose remedy is an option of this command.
void sayFailure(const ImportReport& report, const ImportRequest& request)
{
    using Failure = ImportReport::Failure;
    switch (report.failure) {
    case Failure::RegisterExists:
        console::say(QStringLiteral(u"错误：%1 已存在；要替换它（旧名册会保留为 .bak 备份），请加 --replace")
                         .arg(QFileInfo(request.registerPath).absoluteFilePath()));
        break;
    case Failure::RejectsExist:
        console::say(existsWithoutReplace(request.rejectsPath, QStringLiteral("--skip-invalid")));
        break;
    case Failure::RowsRefused:
        console::say(
            QStringLiteral(u"错误：%1 行被拒绝，没有写入名册；改正后重新导入，或用 --skip-invalid 文件 只导入其余各行")
                .arg(report.rejected));
        break;
    case Failure::PhotosRefused:
        console::say(QStringLiteral(u"错误：%1 张照片被拒绝，没有写入名册；换掉或删去这些照片后重新导入，"
                                    u"或用 --skip-invalid 文件 不带它们导入")
                         .arg(report.photosRefused));
        break;
    case Failure::PhotosMissing:
        console::say(QStringLiteral(u"错误：%1 不存在；--photos 要给照片所在的文件夹或 zip 文件").arg(request.photosPath));
        break;
    // Nothing to add: the first two were answered by sayOptionNotApplying, which runImport calls
    // first, and None and Said have no text here.
    case Failure::SheetOfCsv:
    case Failure::EncodingOfXlsx:
    case Failure::None:
    case Failure::Said:
        break;
    }
}

// An option that does not apply to the sheet given is a wrong command line.
std::optional<int> sayOptionNotApplying(const ImportReport& report, const ImportRequest& request)
{
    using Failure = ImportReport::Failure;
    if (report.failure == Failure::SheetOfCsv)
        return console::usageError(QStringLiteral("import"),
                                   QStringLiteral(u"--sheet 只用于 XLSX 工作簿；%1 是 CSV 文件，没有工作表")
                                       .arg(request.sheetPath));
    if (report.failure == Failure::EncodingOfXlsx)
        return console::usageError(QStringLiteral("import"),
                                   QStringLiteral(u"--encoding 只用于 CSV 文件；%1 是 XLSX 工作簿，其中的文字总是 UTF-8")
                                       .arg(request.sheetPath));
    return std::nullopt;
}

}  // namespace

int runImport(const QStringList& arguments)
{
    Arguments parsed;
    // A value here ends the command at once with that exit code; parsed is used only when there is
    // none.
    if (const auto done = parseSubcommand(QStringLiteral("import"), arguments, kOptions, kHelp, parsed))
        return *done;
    QString error;
    if (parsed.positional().size() != 1)
        return console::usageError(QStringLiteral("import"),
                                   parsed.positional().isEmpty() ? QStringLiteral(u"缺少名单文件")
                                                                 : QStringLiteral(u"只能给一个名单文件"));
    const QString encoding = parsed.value(QStringLiteral("encoding")).toLower();
    // Tests has() as well, because an option left out also gives an empty value: --encoding with
    // an empty value is refused, while no --encoding passes. The lower case above lets UTF-8 and
    // GBK through.
    if (parsed.has(QStringLiteral("encoding")) && encoding != u"utf-8" && encoding != u"utf8" &&
        encoding != u"gb18030" && encoding != u"gbk")
        return console::usageError(QStringLiteral("import"),
                                   QStringLiteral(u"--encoding 只能是 utf-8 或 gb18030"));

    ImportRequest request;
    request.sheetPath = parsed.positional().front();
    request.registerPath = parsed.has(QStringLiteral("output")) ? parsed.value(QStringLiteral("output"))
                                                                : kDefaultRegister;
    request.sheetName = parsed.value(QStringLiteral("sheet"));
    // With no --encoding neither branch runs and request.encoding keeps its default. gbk is read
    // as GB18030, which contains it.
    if (encoding == u"utf-8" || encoding == u"utf8")
        request.encoding = sheet::Encoding::Utf8;
    else if (!encoding.isEmpty())
        request.encoding = sheet::Encoding::Gb18030;
    request.replace = parsed.has(QStringLiteral("replace"));
    request.rejectsPath = parsed.value(QStringLiteral("skip-invalid"));
    request.photosPath = parsed.value(QStringLiteral("photos"));
    // An empty photosPath means that no photos were asked for, down to the summary, so an empty
    // value must be stopped here rather than pass for that.
    if (parsed.has(QStringLiteral("photos")) && request.photosPath.isEmpty())
        return console::usageError(QStringLiteral("import"), QStringLiteral(u"--photos 要给照片所在的文件夹或 zip 文件"));

    // What the import reads, and the register it writes, are never written over.
    KeptFiles kept;
    kept.add(QStringLiteral(u"名单"), request.sheetPath);
    kept.add(QStringLiteral(u"照片"), request.photosPath);
    // The order matters: -o is tested while kept holds just the list and the photos. Were the
    // register added first, -o would be compared with itself. --skip-invalid is tested after, so
    // it also meets the register and its backups.
    if (const auto wrong = kept.refuseAsOutput(QStringLiteral("import"), QStringLiteral("-o"), request.registerPath))
        return *wrong;
    kept.addRegister(request.registerPath);
    if (const auto wrong =
            kept.refuseAsOutput(QStringLiteral("import"), QStringLiteral("--skip-invalid"), request.rejectsPath))
        return *wrong;

    const console::ProgressDisplay progress;
    // Declared before the listener, whose finding callback refers to it for as long as importSheet
    // runs.
    const QString sheetLabel = QFileInfo(request.sheetPath).fileName();
    ImportListener listener;
    listener.finding = [&sheetLabel](const SheetFinding& found) {
        console::say(QStringLiteral(u"%1:%2:%3: %4").arg(sheetLabel).arg(found.row).arg(found.column,
                                                                                  console::findingLine(found.finding)));
    };
    listener.unlisted = [](long long count) {
        console::say(QStringLiteral(u"……另有 %1 条问题未列出").arg(count));
    };
    listener.say = console::say;
    listener.photos = console::photoListener();
    const SystemClock clock;
    const ImportReport report = importSheet(request, listener, clock, progress.callback());
    if (const auto wrong = sayOptionNotApplying(report, request))
        return *wrong;
    if (!report.written) {
        sayFailure(report, request);
        return console::Failure;
    }
    for (const QString& note : report.summaryNotes)
        console::say(note);
    // The path is filled in by the last arg(), so a % followed by a digit in a file name is left
    // as it is.
    QString summary = QStringLiteral(u"已导入 %1 名考生到 %2")
                          .arg(report.imported)
                          .arg(QFileInfo(request.registerPath).absoluteFilePath());
    if (report.rejected > 0)
        summary += QStringLiteral(u"；%1 行被拒绝，见 %2").arg(report.rejected).arg(request.rejectsPath);
    // Said whenever photos were asked for, even with 0 stored, so a folder that matched nobody
    // shows.
    if (!request.photosPath.isEmpty()) {
        summary += QStringLiteral(u"；照片 %1 张，%2 名考生没有照片").arg(report.photosStored).arg(
            report.candidatesWithoutPhoto);
        // Refused photos share the file of the refused rows, hence the same path.
        if (report.photosRefused > 0)
            summary += QStringLiteral(u"；%1 张照片被拒绝，见 %2").arg(report.photosRefused).arg(request.rejectsPath);
    }
    if (report.warnings > 0)
        summary += QStringLiteral(u"；%1 条警告").arg(report.warnings);
    if (!report.backupPath.isEmpty())
        summary += QStringLiteral(u"；旧名册保留为 %1").arg(report.backupPath);
    console::say(summary);
    return console::Success;
}
