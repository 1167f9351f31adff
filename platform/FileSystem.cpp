/*
 * Wraps POSIX calls that examine files and flush folders, and words write errors for the user.
 * Text names pass through nativeName() before a system call, while QString paths are encoded
 * directly. The yes-or-no questions count a failed stat as absence, so a caller cannot tell a
 * missing file from an unreachable one.
 */
#include "platform/FileSystem.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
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
        // errno is read before fd closes, so it is still that of the failed open or fsync.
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
    // lstat looks at the link itself, so a dangling symlink counts as existing, though
    // isRegularFile() says no to it.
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


bool FileSystem::sameFile(const QString& first, const QString& second)
{
    struct stat one {};
    struct stat other {};
    const bool firstExists = ::stat(QFile::encodeName(first).constData(), &one) == 0;
    const bool secondExists = ::stat(QFile::encodeName(second).constData(), &other) == 0;
    if (firstExists || secondExists)
        return firstExists && secondExists && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    // Neither is there yet: the one file they would both become.
    const auto wouldBe = [](const QString& path) {
        const QFileInfo info(path);
        // canonicalFilePath() is empty for a folder that does not exist, so two paths into missing
        // folders never match, even when spelt alike.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
    };
    const QString firstWouldBe = wouldBe(first);
    return !firstWouldBe.isEmpty() && firstWouldBe == wouldBe(second);
}

QString FileSystem::writeFailure(const QString& path, int error)
{
    // Both values go into one arg() call: chained calls would also replace a "%2" that occurs in
    // the path itself.
    QString said = QStringLiteral(u"写入 %1 失败：%2")
                       .arg(QFileInfo(path).absoluteFilePath(), QString::fromLocal8Bit(std::strerror(error)));
    if (error == ENOSPC)
        said += QStringLiteral(u"（磁盘已满）");
    else if (error == EFBIG)
        said += QStringLiteral(u"（超过文件大小限制）");
    return said;
}

// This holds for the whole process, and programs it executes inherit it.
void FileSystem::failWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }
