#include "printing/PdfDelivery.h"

#include "printing/PdfFontMend.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A whole PDF ends in %%EOF; one whose engine stopped short does not.
bool isWholePdf(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral(u"读取 %1 失败：%2").arg(QFileInfo(path).absoluteFilePath(), file.errorString());
        return false;
    }
    constexpr qint64 kTail = 64;
    const qint64 tail = std::min(kTail, file.size());
    if (tail == 0 || !file.seek(file.size() - tail) || !file.read(tail).trimmed().endsWith("%%EOF")) {
        *error = QStringLiteral(u"%1 不是完整的 PDF（%2）")
                     .arg(QFileInfo(path).absoluteFilePath(),
                          tail == 0 ? QStringLiteral(u"文件是空的") : QStringLiteral(u"结尾没有 %%EOF"));
        return false;
    }
    return true;
}

}  // namespace

PdfDelivery::PdfDelivery() = default;
PdfDelivery::~PdfDelivery() = default;

void PdfDelivery::cancel()
{
    draft_.reset();
    mended_.reset();
}

bool PdfDelivery::open(const PdfTarget& target, QString* error)
{
    // The font step's module loads while the pages are drawn.
    pdffontmend::preload();
    cancel();
    target_ = target;
    jobId_ = 0;
    offered_ = false;
    if (target.kind == PdfTarget::Kind::Queue) {
        queue_ = cupsqueue::queueStatus(target.queue);
        if (!queue_.takesJobs()) {
            *error = queue_.refusal();
            return false;
        }
        // The job's files are the user's alone, in a folder of the user's
        // own: what a killed run leaves there, the next one removes.
        const QString folder = privatefolder::forDrafts(error);
        if (folder.isEmpty())
            return false;
        mended_.emplace(QDir(folder).filePath(QStringLiteral("admission-print-job.pdf")));
        draft_.emplace(QDir(folder).filePath(QStringLiteral("admission-print.pdf")));
    } else {
        if (target.path.isEmpty()) {
            *error = QStringLiteral(u"没有给出 PDF 文件名");
            return false;
        }
        // Made now, so a folder that cannot take the file is said before
        // the pages are drawn.
        mended_.emplace(target.path);
        // The draft beside it, under a name of its own that is never
        // published: on the disk that takes the file, and removed, if a
        // killed run left it, by the next run that writes the file.
        draft_.emplace(target.path + QStringLiteral(".draft"), target.path);
    }
    if (!mended_->open(error) || !draft_->open(error)) {
        cancel();
        return false;
    }
    return true;
}

QIODevice& PdfDelivery::draft() { return draft_->device(); }

QString PdfDelivery::draftPath() const { return draft_ ? draft_->hiddenPath() : QString(); }

bool PdfDelivery::mendInto(PrivateFile& out, QString* error)
{
    if (!pdffontmend::mendPdf(draft_->hiddenPath(), out.device(), error)) {
        // A failed write is said as the file and the system's reason, not
        // as the font step's account of it.
        if (const QString failed = out.writeFailure(); !failed.isEmpty())
            *error = failed;
        return false;
    }
    return out.device().flush(error) && isWholePdf(out.hiddenPath(), error);
}

bool PdfDelivery::finish(const QString& title, QString* error)
{
    if (!draft_ || !mended_) {
        *error = QStringLiteral(u"没有画好的 PDF");
        return false;
    }
    const bool mended = draft_->device().flush(error) && isWholePdf(draft_->hiddenPath(), error) &&
                        mendInto(*mended_, error);
    draft_.reset();
    if (!mended) {
        cancel();
        return false;
    }
    if (target_.kind == PdfTarget::Kind::File) {
        const bool published = mended_->publish(error);
        mended_.reset();
        return published;
    }
    cupsqueue::SubmitOptions options;
    options.copies = std::max(1, target_.copies);
    if (!target_.media.isEmpty())
        options.media = target_.media;
    options.sides = target_.sides;
    offered_ = true;
    const cupsqueue::Submission job = cupsqueue::submitPdf(target_.queue, mended_->hiddenPath(), title, options);
    mended_.reset();
    queue_ = job.queue;
    if (job.ok()) {
        jobId_ = job.jobId;
        return true;
    }
    // A paused queue takes the job and holds it: only a job not taken fails.
    *error = job.queue.takesJobs() ? job.error : job.queue.refusal();
    return false;
}
