/*
 * Settles where a print goes and words how it got there. fromArguments checks -o and --printer and
 * makes a PrintOutput; PrintDestination opens it, offers the draft to draw into, and finish
 * delivers that through PdfDelivery. describe() has text only once finish has succeeded.
 */
#include "cli/PrintOutput.h"

#include "cli/Console.h"
#include "cli/OutputFiles.h"

#include <QFileInfo>

std::optional<PrintOutput> PrintOutput::fromArguments(const Arguments& arguments, const QString& command,
                                                      const SelectionRequest& reads)
{
    const bool toFile = arguments.has(QStringLiteral("output"));
    const bool toQueue = arguments.has(QStringLiteral("printer"));
    // Equal flags mean that both were given or neither; toFile then tells which.
    if (toFile == toQueue) {
        console::usageError(command, toFile ? QStringLiteral(u"-o 和 --printer 只能给一个")
                                            : QStringLiteral(u"要给出 -o 文件.pdf 或 --printer [打印机]"));
        return std::nullopt;
    }
    PrintOutput output;
    if (toFile) {
        // The ending is compared without case, so list.PDF passes; an empty -o value fails the
        // same test.
        output.path = arguments.value(QStringLiteral("output"));
        // Never a register or a sheet overwritten by a slip of the keyboard.
        if (!output.path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            console::usageError(command, QStringLiteral(u"-o 的文件名应以 .pdf 结尾：%1").arg(output.path));
            return std::nullopt;
        }
        // An existing PDF is made again at will; what the print reads is not.
        KeptFiles kept;
        kept.addRegister(reads.registerPath);
        kept.add(QStringLiteral(u"身份证号文件"), reads.idsFile);
        // The exit code is dropped: an empty result already tells the caller to end as a wrong
        // command line.
        if (kept.refuseAsOutput(command, QStringLiteral("-o"), output.path))
            return std::nullopt;
    } else {
        output.kind = Kind::Queue;
        output.queue = arguments.value(QStringLiteral("printer"));
    }
    return output;
}

bool PrintDestination::open(const PrintOutput& output, QString* error)
{
    // finish needs the kind and path again to word the description.
    output_ = output;
    if (delivery_.open(output, error))
        return true;
    const cupsqueue::QueueStatus& queue = delivery_.queue();
    // The hint fits one case: the print service answered, but no queue was named and there is no
    // default one.
    if (output.kind == PrintOutput::Kind::Queue && queue.reachable && !queue.exists && output.queue.isEmpty())
        *error += QStringLiteral(u"；请用 --printer 名字 指定");
    return false;
}

bool PrintDestination::finish(const QString& title, QString* error)
{
    if (!delivery_.finish(title, error)) {
        // offered() keeps the printer from being blamed for a failure that came before it was
        // given the job.
        if (delivery_.offered())
            *error = QStringLiteral(u"打印机没有收下作业：%1").arg(*error);
        return false;
    }
    if (output_.kind == PrintOutput::Kind::File)
        described_ = QStringLiteral(u" 到 %1").arg(QFileInfo(output_.path).absoluteFilePath());
    else
        described_ = QStringLiteral(u"，作业 %1 已送到打印机 %2").arg(delivery_.jobId()).arg(delivery_.queue().name);
    return true;
}
