/*
 * Checks, publishes, lists and removes files through direct POSIX calls. Names pass through
 * nativeName to become the bytes the system calls take, and listed names are decoded back to Text.
 * Publishing gives the file its new name, drops the old one, then flushes the folder through
 * syncFolderOf and syncPath. Failures come back as return values, some with a logged warning, and
 * not as exceptions.
 */
#include "platform/FileSystem.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it at scope end; copying is deleted because two owners would
// close the same number twice.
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
    // A failed open leaves -1, so fsync is skipped and errno still holds open's error for the
    // warning.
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
    // lstat does not follow links, so a dangling symlink counts as existing, just as link() would
    // refuse its name with EEXIST.
    struct stat info {};
    return ::lstat(nativeName(fileName).constData(), &info) == 0;
}

FileSystem::Publish FileSystem::publishNoReplace(TextView from, TextView to) const
{
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    Publish result = Publish::Published;
    // link() fails with EEXIST instead of replacing the target.
    int status = ::link(source.constData(), target.constData());
    // Some file systems (FAT on a memory stick) have no hard links.
    if (status != 0 && (errno == EPERM || errno == EOPNOTSUPP))
        status = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                             RENAME_NOREPLACE);
    if (status != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        result = error == EEXIST ? Publish::AlreadyThere : Publish::Failed;
        if (result == Publish::Failed)
            qWarning("cannot publish %s: %s", target.constData(), std::strerror(error));
    }
    ::unlink(source.constData());
    // A failed flush is only logged: the name is already in place, so the result stays Published.
    if (result == Publish::Published)
        syncFolderOf(QFile::decodeName(target));
    return result;
}

std::vector<Text> FileSystem::namesStartingWith(TextView prefix) const
{
    // A plain prefix compare: a wildcard pattern costs more to compile than
    // the whole scan of a small folder.
    std::vector<Text> names;
    // Compared as encoded bytes, so only matching entries are decoded.
    const QByteArray nativePrefix = nativeName(prefix);
    DIR* folder = ::opendir(".");
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(std::string_view(nativePrefix.constData(),
                                              static_cast<size_t>(nativePrefix.size()))))
            names.push_back(textcodec::toText(QFile::decodeName(entry->d_name)));
    }
    ::closedir(folder);
    return names;
}

bool FileSystem::isRegularFile(TextView fileName) const
{
    // stat follows a symlink: a link to a FIFO is no more a register than the FIFO.
    struct stat info {};
    return ::stat(nativeName(fileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileSystem::syncFolderOf(const QString& path)
{
    // absolutePath resolves a bare name against the current directory, so "a.pdf" flushes that
    // directory.
    return syncPath(QFile::encodeName(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY);
}

void FileSystem::remove(TextView fileName) const { ::unlink(nativeName(fileName).constData()); }
