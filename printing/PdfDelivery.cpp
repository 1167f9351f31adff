#include "printing/PdfDelivery.h"

#include "printing/PdfFontMend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

// "写入 /path/x.pdf 失败：No space left on device（磁盘已满）": the file and
// the system's words.
QString writeFailure(const QString& path, int error)
{
    QString said = QStringLiteral(u"写入 %1 失败：%2")
                       .arg(QFileInfo(path).absoluteFilePath(), QString::fromLocal8Bit(std::strerror(error)));
    if (error == ENOSPC)
        said += QStringLiteral(u"（磁盘已满）");
    return said;
}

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

// The file a PDF is written into by a writer that does not look at what its
// writes return (Qt's PDF engine; the font step stops at the first). It
// keeps the first failure with the system's errno, which QFile does not
// (it forgets a failed write at the next one, and a write cut short by a
// full disk comes back from it as an unknown error); after a failure it
// refuses every write, so no hole is left for a later check to miss.
class PdfDelivery::CheckedFile final : public QIODevice {
public:
    // Writes to `file`'s descriptor; failures name the file `shown`.
    CheckedFile(QFile& file, QString shown) : fd_(file.handle()), shown_(std::move(shown))
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }

    // Everything written is in the file. False with the first failure said.
    bool flush(QString* error)
    {
        drain();
        if (errno_ == 0)
            return true;
        *error = writeFailure(shown_, errno_);
        return false;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (errno_ == 0) {
            buffer_.append(data, length);
            if (buffer_.size() >= kBuffer)
                drain();
        }
        return errno_ == 0 ? length : -1;
    }

private:
    // Many small writes come in; the file gets them in blocks.
    static constexpr qsizetype kBuffer = qsizetype{64} << 10;

    void drain()
    {
        const char* at = buffer_.constData();
        qsizetype left = buffer_.size();
        while (left > 0 && errno_ == 0) {
            const ssize_t written = ::write(fd_, at, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                errno_ = written < 0 ? errno : EIO;
                break;
            }
            at += written;
            left -= written;
        }
        buffer_.clear();
    }

    const int fd_;
    const QString shown_;
    QByteArray buffer_;
    int errno_ = 0;
};

PdfDelivery::PdfDelivery() = default;
PdfDelivery::~PdfDelivery() = default;

void PdfDelivery::cancel()
{
    drawn_.reset();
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
        mended_.emplace(QDir::temp().filePath(QStringLiteral("admission-print-job.pdf")));
    } else {
        if (target.path.isEmpty()) {
            *error = QStringLiteral(u"没有给出 PDF 文件名");
            return false;
        }
        // Made now, so a folder that cannot take the file is said before
        // the pages are drawn.
        mended_.emplace(target.path);
    }
    if (!mended_->open(error)) {
        mended_.reset();
        return false;
    }
    draft_.emplace(QDir::temp().filePath(QStringLiteral("admission-print.pdf")));
    if (!draft_->open(error)) {
        draft_.reset();
        mended_.reset();
        return false;
    }
    drawn_ = std::make_unique<CheckedFile>(draft_->file(), draft_->hiddenPath());
    return true;
}

QIODevice& PdfDelivery::draft() { return *drawn_; }

QString PdfDelivery::draftPath() const { return draft_ ? draft_->hiddenPath() : QString(); }

bool PdfDelivery::mendInto(PrivateFile& out, QString* error)
{
    // The user's own file by its name, not by the hidden one it is written under.
    CheckedFile mended(out.file(), target_.kind == PdfTarget::Kind::File ? target_.path : out.hiddenPath());
    if (!pdffontmend::mendPdf(draft_->hiddenPath(), mended, error)) {
        // A failed write is said as the file and the system's reason, not
        // as the font step's account of it.
        mended.flush(error);
        return false;
    }
    return mended.flush(error) && isWholePdf(out.hiddenPath(), error);
}

bool PdfDelivery::finish(const QString& title, QString* error)
{
    if (!drawn_) {
        *error = QStringLiteral(u"没有画好的 PDF");
        return false;
    }
    const bool mended = drawn_->flush(error) && isWholePdf(draft_->hiddenPath(), error) && mendInto(*mended_, error);
    drawn_.reset();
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
