#include "platform/FileSystem.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool syncPath(const QByteArray& path, int flags)
{
    const FileDescriptor fd(::open(path.constData(), flags | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        qWarning("cannot flush %s: %s", path.constData(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

QByteArray FileSystem::nativeName(TextView fileName)
{
    return QFile::encodeName(textcodec::fromText(fileName));
}

bool FileSystem::exists(TextView fileName) const
{
    struct stat info {};
    return ::lstat(nativeName(fileName).constData(), &info) == 0;
}

bool FileSystem::isRegularFile(TextView fileName) const
{
    // stat follows a symlink: a link to a FIFO is no more a register than the FIFO.
    struct stat info {};
    return ::stat(nativeName(fileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileSystem::syncFolderOf(const QString& path)
{
    return syncPath(QFile::encodeName(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY);
}

