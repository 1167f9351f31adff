/*
 * Exports a register as a table, to a CSV or XLSX file or as CSV to standard output. The output
 * name is checked before the register is opened, then one shared walk over the records feeds
 * whichever writer the name calls for. A named file is written as a draft and gets its real name
 * only when all rows are in, so a failed export does not leave half a table under that name.
 * Results and errors are said on standard error, which keeps standard output pure data.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/OutputFiles.h"
#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "register/RecordStore.h"
#include "sheet/SheetWriter.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr OptionSpec kOptions[] = {{u"output", u'o', true}, {u"replace", 0, false}, {u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register export [名册] [-o 文件.csv | -o 文件.xlsx] [--replace]\n"
    u"\n"
    u"把名册（默认 ./例子.edb）导出为表格，第一行是列名。\n"
    u"  -o 文件.csv   UTF-8 CSV（带 BOM，Excel 能正确显示中文）；不给 -o 时写到标准输出\n"
    u"  -o 文件.xlsx  XLSX，每个单元格都存为文本，Excel 会完整保留 18 位身份证号\n"
    u"  --replace     替换已有的 -o 文件（不加时已有的文件不动）；它不能是名册或名册的备份\n"
    u"用 Excel 打开 CSV 时，身份证号会显示成 3.10115E+17：请用 XLSX，或在 Excel 中把该列导入为文本。\n"
    u"导出的文件只有本人可读（含有身份证号）。\n";

QStringList decoded(const std::vector<Text>& values)
{
    QStringList cells;
    for (const Text& value : values)
        cells << textcodec::fromText(value);
    return cells;
}

}  // namespace

int runExport(const QStringList& arguments)
{
    Arguments parsed;
    if (const auto done = parseSubcommand(QStringLiteral("export"), arguments, kOptions, kHelp, parsed))
        return *done;
    QString error;
    QString path;
    if (const auto wrong = onlyRegister(QStringLiteral("export"), parsed, path))
        return *wrong;
    const QString output = parsed.value(QStringLiteral("output"));
    // The ending decides the format, in any letter case: "A.XLSX" is a workbook. With no -o this
    // is false, so standard output gets CSV.
    const bool xlsx = output.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    if (!output.isEmpty() && !xlsx && !output.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return console::usageError(QStringLiteral("export"),
                                   QStringLiteral(u"-o 的文件名应以 .csv 或 .xlsx 结尾：%1").arg(output));

    const bool replace = parsed.has(QStringLiteral("replace"));
    // Without -o there is no file to replace, so the option is refused rather than ignored.
    if (replace && output.isEmpty())
        return console::usageError(QStringLiteral("export"), QStringLiteral(u"--replace 只替换 -o 的文件，要一起给"));
    KeptFiles kept;
    kept.addRegister(path);
    // This comes before the test for an existing file and does not look at --replace, so the
    // option cannot be used to overwrite the register or its backup.
    if (const auto wrong = kept.refuseAsOutput(QStringLiteral("export"), QStringLiteral("-o"), output))
        return *wrong;
    if (const auto existing = refuseExisting(output, replace, QStringLiteral("-o")))
        return *existing;

    RecordStore store;
    if (!QFileInfo(path).isFile() || !store.open(textcodec::toText(path))) {
        console::say(QStringLiteral(u"%1: 错误：不存在，或不是本程序能读的名册").arg(path));
        return console::Failure;
    }
    QStringList header;
    for (const FieldDefinition& field : store.fields())
        header << textcodec::fromText(field.name);

    // Stays empty for standard output; the steps after the writing use that to tell the two
    // destinations apart.
    std::optional<PrivateFile> file;
    QFile standardOutput;
    QIODevice* device = nullptr;
    // What a failure calls the output: the file named, not its hidden draft.
    const QString shownOutput =
        output.isEmpty() ? QStringLiteral(u"标准输出") : QFileInfo(output).absoluteFilePath();
    if (output.isEmpty()) {
        if (!standardOutput.open(stdout, QIODevice::WriteOnly)) {
            console::say(QStringLiteral(u"错误：无法写标准输出"));
            return console::Failure;
        }
        device = &standardOutput;
    } else {
        file.emplace(output);
        if (!file->open(&error)) {
            console::say(QStringLiteral(u"错误：%1").arg(error));
            return console::Failure;
        }
        device = &file->device();
    }

    long long records = 0;
    bool written = false;
    console::Progress progress(QStringLiteral(u"导出"), store.recordCount());
    // Generic so that both writers can share it. The header is written even when the register has
    // no records.
    const auto eachRecord = [&](auto& writer) {
        bool ok = writer.writeRow(header);
        // Returning false stops the walk at the first row that cannot be written. The walk's own
        // result is kept apart from ok because reading can fail while each write succeeded, and a
        // table cut short that way must not count as written.
        const bool whole = store.forEachRecord([&](long long, const std::vector<Text>& values) {
            ok = ok && writer.writeRow(decoded(values));
            progress.advance(++records);
            return ok;
        });
        return ok && whole;
    };
    if (xlsx) {
        // The rows wait beside the workbook under a hidden name of their own,
        // gone however the run ends, or swept by the next export to it.
        HiddenFile rows(output + QStringLiteral(".rows"));
        if (!rows.reserve(&error)) {
            console::say(QStringLiteral(u"错误：%1").arg(error));
            return console::Failure;
        }
        sheet::XlsxWriter writer(QStringLiteral(u"考生名单"), {rows.path(), QFileInfo(output).absoluteFilePath()});
        // finish() runs only when all rows were taken; a failed walk goes straight to the error.
        written = eachRecord(writer) && writer.finish(*device, shownOutput);
        error = writer.error();
    } else {
        sheet::CsvWriter writer(*device, shownOutput);
        written = eachRecord(writer) && writer.finish();
        error = writer.error();
    }
    progress.finish();
    // The system's reason for a write that failed, not the writer's account of it.
    if (!written && file && !file->writeFailure().isEmpty())
        error = file->writeFailure();
    // The existing file was looked for before the export began, and one may have appeared since.
    // Passing the choice again here makes it hold at the moment the draft takes its name.
    if (written && file)
        written = file->publish(&error, replace ? HiddenFile::Replace::Always : HiddenFile::Replace::Never);
    else if (written && !standardOutput.flush()) {
        written = false;
        error = QStringLiteral(u"写入 %1 失败：%2%3")
                    .arg(shownOutput, standardOutput.errorString(),
                         standardOutput.error() == QFileDevice::ResourceError ? QStringLiteral(u"（磁盘已满）")
                                                                              : QString());
    }
    if (!written) {
        // The text can still be empty, for example when reading the register stopped and the
        // writer had nothing to report, so a general reason stands in.
        console::say(QStringLiteral(u"错误：导出失败：%1").arg(error.isEmpty() ? QStringLiteral(u"读名册或写文件出错") : error));
        return console::Failure;
    }
    if (file)
        console::say(QStringLiteral(u"已导出 %1 条记录到 %2").arg(records).arg(QFileInfo(output).absoluteFilePath()));
    else
        console::say(QStringLiteral(u"已导出 %1 条记录").arg(records));
    return console::Success;
}
