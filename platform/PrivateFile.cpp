/*
 * Writes a file under a hidden name and gives it its final name only after the contents are
 * flushed. open() makes the hidden file and sets a checked device over its descriptor, callers
 * write through that device, and publish() flushes, closes and publishes, in that order.
 */
#include "platform/PrivateFile.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The file closes before its hidden name is removed.
PrivateFile::~PrivateFile() { close(); }

// The device goes before the descriptor it was built on, and fd_ returns to -1 so that a repeated
// call closes nothing twice.
void PrivateFile::close()
{
    device_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool PrivateFile::open(QString* error)
{
    close();
    if (!hidden_.create(error))
        return false;
    // No O_CREAT: the hidden file must already be there from create().
    fd_ = ::open(QFile::encodeName(hidden_.path()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
        *error = QStringLiteral(u"无法创建 %1：%2")
                     .arg(QFileInfo(hidden_.finalPath()).absoluteFilePath(),
                          QString::fromLocal8Bit(std::strerror(errno)));
        hidden_.abandon();
        return false;
    }
    device_.emplace(fd_, shown_);
    return true;
}

QString PrivateFile::writeFailure() const
{
    return device_ && device_->failure() != 0 ? FileSystem::writeFailure(shown_, device_->failure())
                                              : QString();
}

bool PrivateFile::publish(QString* error, HiddenFile::Replace replace)
{
    const bool written = device_ && device_->flush(error);
    // This drops device_, so writeFailure() gives an empty string from here on.
    close();
    if (!written) {
        // Without a device flush() never ran, and only an error that is still empty gets this
        // text.
        if (error->isEmpty())
            *error = QStringLiteral(u"无法写入 %1：它没有打开").arg(QFileInfo(hidden_.finalPath()).absoluteFilePath());
        hidden_.abandon();
        return false;
    }
    const HiddenFile::Published published = hidden_.publish(replace);
    if (published.outcome == HiddenFile::Outcome::AlreadyThere) {
        *error = QStringLiteral(u"%1 已存在，没有替换它").arg(QFileInfo(hidden_.finalPath()).absoluteFilePath());
        hidden_.abandon();
        return false;
    }
    if (!published.ok())
        *error = published.error;
    return published.ok();
}
