/*
 * Finds a folder for drafts that only this user can enter. forDrafts() takes the runtime folder if
 * it passes isOwnClosedFolder(); otherwise it makes one under the cache folder, closes it to
 * others and puts it through the same check. provideRuntimeFolder() hands the result to the whole
 * process through the environment.
 */
#include "platform/PrivateFolder.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefolder {
namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A real folder (lstat: a link to one is not), this user's, closed to others.
bool isOwnClosedFolder(const QByteArray& path, struct stat* info)
{
    // Any group or other bit disqualifies the folder: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and fails.
    return ::lstat(path.constData(), info) == 0 && S_ISDIR(info->st_mode) && info->st_uid == ::geteuid() &&
           (info->st_mode & 077) == 0;
}

QByteArray home()
{
    if (const char* named = std::getenv("HOME"); named && *named)
        return named;
    const passwd* user = ::getpwuid(::geteuid());
    return user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
}

// Makes `path` if it is not there (0700; an existing one is left as it is).
bool makeFolder(const QByteArray& path, int* error)
{
    // EEXIST also comes back for a plain file or a link, so success does not prove a folder;
    // forDrafts() checks its own folder afterwards.
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    *error = errno;
    return false;
}

}  // namespace

QString forDrafts(QString* error)
{
    struct stat info {};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && runtime[0] == '/') {
        // A runtime folder that fails the check is passed over without an error, and the cache
        // folder is tried instead.
        if (isOwnClosedFolder(runtime, &info))
            return QFile::decodeName(runtime);
    }
    QByteArray cache;
    if (const char* named = std::getenv("XDG_CACHE_HOME"); named && named[0] == '/') {
        cache = named;
    } else {
        const QByteArray folder = home();
        if (folder.isEmpty()) {
            *error = QStringLiteral(u"找不到存放打印草稿的私人文件夹：没有设置 XDG_RUNTIME_DIR，也不知道主文件夹在哪里");
            return {};
        }
        cache = folder + "/.cache";
    }
    const QByteArray own = cache + "/admission-ticket";
    int failure = 0;
    // mkdir makes one level at a time, so the cache folder has to come first.
    if (!makeFolder(cache, &failure) || !makeFolder(own, &failure)) {
        *error = QStringLiteral(u"无法创建存放打印草稿的文件夹 %1：%2").arg(QFile::decodeName(own), systemReason(failure));
        return {};
    }
    if (::lstat(own.constData(), &info) != 0) {
        *error = QStringLiteral(u"无法使用存放打印草稿的文件夹 %1：%2").arg(QFile::decodeName(own), systemReason(errno));
        return {};
    }
    // Ours but opened to others (an umask, a copy): closed again. Anyone
    // else's, or a link to somewhere, is not used at all.
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 &&
        ::chmod(own.constData(), 0700) != 0) {
        *error = QStringLiteral(u"无法让存放打印草稿的文件夹 %1 只有本人能进入：%2")
                     .arg(QFile::decodeName(own), systemReason(errno));
        return {};
    }
    // Catches what the chmod step skipped over: a link, a plain file or another user's folder.
    if (!isOwnClosedFolder(own, &info)) {
        *error = QStringLiteral(u"不使用存放打印草稿的文件夹 %1：它应是本用户自己的文件夹（不是链接），且只有本人能进入")
                     .arg(QFile::decodeName(own));
        return {};
    }
    return QFile::decodeName(own);
}

void provideRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return;
    QString error;
    const QString folder = forDrafts(&error);
    // On failure the variable stays as it was and the reason is dropped.
    if (!folder.isEmpty())
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(folder).constData(), 1);
}

}  // namespace privatefolder
