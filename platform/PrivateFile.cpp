#include "platform/PrivateFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool PrivateFile::open(QString* error)
{
    if (!hidden_.create(error))
        return false;
    const int fd = ::open(QFile::encodeName(hidden_.path()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral(u"无法创建 %1：%2")
                     .arg(QFileInfo(hidden_.finalPath()).absoluteFilePath(),
                          QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        hidden_.abandon();
        return false;
    }
    return true;
}

bool PrivateFile::publish(QString* error)
{
    if (file_.isOpen() && !file_.flush()) {
        *error = QStringLiteral(u"无法写入 %1：%2")
                     .arg(QFileInfo(hidden_.finalPath()).absoluteFilePath(), file_.errorString());
        file_.close();
        hidden_.abandon();
        return false;
    }
    const bool failedBefore = file_.error() != QFileDevice::NoError;
    const QString reason = file_.errorString();
    file_.close();
    if (failedBefore) {
        *error = QStringLiteral(u"无法写入 %1：%2").arg(QFileInfo(hidden_.finalPath()).absoluteFilePath(), reason);
        hidden_.abandon();
        return false;
    }
    const HiddenFile::Published published = hidden_.publish(HiddenFile::Replace::Always);
    if (!published.ok())
        *error = published.error;
    return published.ok();
}
