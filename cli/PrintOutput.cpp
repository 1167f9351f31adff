#include "cli/PrintOutput.h"

#include "cli/Console.h"
#include "platform/CupsQueue.h"
#include "platform/PdfFontMend.h"

#include <QDir>
#include <QFileInfo>

std::optional<PrintOutput> PrintOutput::fromArguments(const Arguments& arguments, const QString& command)
{
    const bool toFile = arguments.has(QStringLiteral("output"));
    const bool toQueue = arguments.has(QStringLiteral("printer"));
    if (toFile == toQueue) {
        console::usageError(command, toFile ? QStringLiteral(u"-o 和 --printer 只能给一个")
                                            : QStringLiteral(u"要给出 -o 文件.pdf 或 --printer [打印机]"));
        return std::nullopt;
    }
    PrintOutput output;
    if (toFile) {
        output.path = arguments.value(QStringLiteral("output"));
        // Never a register or a sheet overwritten by a slip of the keyboard.
        if (!output.path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            console::usageError(command, QStringLiteral(u"-o 的文件名应以 .pdf 结尾：%1").arg(output.path));
            return std::nullopt;
        }
    } else {
        output.kind = Kind::Queue;
        output.queue = arguments.value(QStringLiteral("printer"));
    }
    return output;
}

bool PrintDestination::open(const PrintOutput& output, QString* error)
{
    output_ = output;
    if (output.kind == PrintOutput::Kind::Queue) {
        // Said before anything is drawn: a queue that cannot take the job.
        const cupsqueue::QueueStatus queue = cupsqueue::queueStatus(output.queue);
        if (!queue.takesJobs()) {
            *error = queue.refusal();
            if (queue.reachable && !queue.exists && output.queue.isEmpty())
                *error += QStringLiteral(u"；请用 --printer 名字 指定");
            return false;
        }
    } else {
        // The final file is made now, so a folder that cannot take it is said
        // before the pages are drawn.
        file_.emplace(output.path);
        if (!file_->open(error))
            return false;
    }
    // Drawn into a private draft, which the font step then copies.
    draft_.emplace(QDir::temp().filePath(QStringLiteral("admission-print.pdf")));
    if (!draft_->open(error))
        return false;
    draft_->handOver();
    return true;
}

QString PrintDestination::pdfPath() const { return draft_->hiddenPath(); }

namespace {

// A PDF engine that ran out of disk says nothing; a whole PDF ends in %%EOF.
bool endsAsPdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64)
        return false;
    file.seek(file.size() - 64);
    return file.read(64).contains("%%EOF");
}

}  // namespace

bool PrintDestination::finish(const QString& title, QString* error)
{
    if (!endsAsPdf(pdfPath())) {
        *error = QStringLiteral(u"PDF 没能写完整（磁盘满了？）");
        return false;
    }
    if (output_.kind == PrintOutput::Kind::Pdf) {
        if (!pdffontmend::mendPdf(pdfPath(), file_->file(), error) || !file_->publish(error))
            return false;
        described_ = QStringLiteral(u" 到 %1").arg(QFileInfo(output_.path).absoluteFilePath());
        return true;
    }
    if (!pdffontmend::mendPdfFile(pdfPath(), pdfPath(), error))
        return false;
    const cupsqueue::Submission job = cupsqueue::submitPdf(output_.queue, pdfPath(), title);
    if (!job.ok()) {
        *error = QStringLiteral(u"打印机没有收下作业：%1").arg(job.error);
        return false;
    }
    described_ = QStringLiteral(u"，作业 %1 已送到打印机 %2").arg(job.jobId).arg(job.queue.name);
    return true;
}
