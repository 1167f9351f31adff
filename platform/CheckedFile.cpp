/*
 * Gathers small writes in memory and hands them to the descriptor in blocks, keeping the first
 * errno. A remainder below 64 KiB is written only by flush(), so it must be called last.
 */
#include "platform/CheckedFile.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Many small writes come in; the file gets them in blocks.
constexpr qsizetype kBuffer = qsizetype{64} << 10;

}  // namespace

CheckedFile::CheckedFile(int fd, QString shown) : fd_(fd), shown_(std::move(shown))
{
    open(QIODevice::WriteOnly);
}

bool CheckedFile::flush(QString* error)
{
    drain();
    if (errno_ == 0)
        return true;
    *error = FileSystem::writeFailure(shown_, errno_);
    return false;
}

qint64 CheckedFile::writeData(const char* data, qint64 length)
{
    if (errno_ == 0) {
        buffer_.append(data, length);
        if (buffer_.size() >= kBuffer)
            drain();
    }
    return errno_ == 0 ? length : -1;
}

void CheckedFile::drain()
{
    const char* at = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0 && errno_ == 0) {
        const ssize_t written = ::write(fd_, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in; a 0 here would read as
            // success.
            errno_ = written < 0 ? errno : EIO;
            break;
        }
        at += written;
        left -= written;
    }
    // After a failure the unwritten rest is dropped too.
    buffer_.clear();
}
