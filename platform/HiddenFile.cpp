#include "platform/HiddenFile.h"

#include "platform/FileSystem.h"
#include "platform/TestMarks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kHiddenSuffix = ".writing";
constexpr const char* kJournalSuffix = "-journal";

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The paths the signal handler removes. Plain memory it can read without a
// lock; a slot's path is readable once its state says Ready.
namespace removal_on_signal {

enum State : int { Free, Filling, Ready };
constexpr size_t kSlots = 16;
constexpr size_t kPathBytes = 4096;
char gPaths[kSlots][kPathBytes];
std::atomic<int> gState[kSlots];
std::once_flag gInstalled;

void removeAndDie(int signal)
{
    for (size_t i = 0; i < kSlots; ++i)
        if (gState[i].load() == Ready)
            ::unlink(gPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A slot to give back with forget(); -1 when none is free.
int remember(const QByteArray& nativePath)
{
    if (static_cast<size_t>(nativePath.size()) >= kPathBytes)
        return -1;
    std::call_once(gInstalled, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, removeAndDie);
        // A file-size limit is a failed write to say, not a death that
        // leaves the hidden file behind.
        FileSystem::failWritesPastTheSizeLimit();
    });
    for (size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!gState[i].compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(gPaths[i], nativePath.constData(), static_cast<size_t>(nativePath.size()) + 1);
        gState[i].store(Ready);
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int& slot)
{
    if (slot >= 0 && static_cast<size_t>(slot) < kSlots)
        gState[slot].store(Free);
    slot = -1;
}

bool isRemembered(const QByteArray& nativePath)
{
    for (size_t i = 0; i < kSlots; ++i)
        if (gState[i].load() == Ready && nativePath == gPaths[i])
            return true;
    return false;
}

}  // namespace removal_on_signal

// ".<name>." in the folder of `finalPath`: what every hidden name of it begins with.
QString hiddenPrefix(const QFileInfo& finalPath) { return u'.' + finalPath.fileName() + u'.'; }

// The pid in a hidden name of ours after its prefix ("<pid>.writing" or
// "<pid>.writing-journal"); 0 when it is not one.
pid_t ownerOf(std::string_view rest)
{
    if (rest.ends_with(kJournalSuffix))
        rest.remove_suffix(std::strlen(kJournalSuffix));
    if (!rest.ends_with(kHiddenSuffix))
        return 0;
    rest.remove_suffix(std::strlen(kHiddenSuffix));
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    return error == std::errc() && end == rest.data() + rest.size() && pid > 0 ? pid : 0;
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool syncFile(const QByteArray& path, int* error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    *error = errno;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

}  // namespace

HiddenFile::HiddenFile(QString finalPath)
    : finalPath_(std::move(finalPath)), hiddenPath_(hiddenPathFor(finalPath_))
{
}

HiddenFile::~HiddenFile() { abandon(); }

QString HiddenFile::hiddenPathFor(const QString& finalPath)
{
    // Spelt as removeAbandoned() spells the names it finds, to know its own.
    const QFileInfo info(finalPath);
    return info.path() + u'/' + hiddenPrefix(info) + QString::number(::getpid()) + QLatin1String(kHiddenSuffix);
}

void HiddenFile::removeAbandoned(const QString& finalPath)
{
    // readdir and a plain prefix compare: this runs at every start of the
    // window, and the folder is small.
    const QFileInfo info(finalPath);
    const QByteArray folder = QFile::encodeName(info.path()) + '/';
    const QByteArray prefix = QFile::encodeName(hiddenPrefix(info));
    DIR* entries = ::opendir(folder.constData());
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(std::string_view(prefix.constData(), static_cast<size_t>(prefix.size()))))
            continue;
        const pid_t owner = ownerOf(name.substr(static_cast<size_t>(prefix.size())));
        if (owner <= 0)
            continue;
        const QByteArray path = folder + entry->d_name;
        bool gone = false;
        if (owner == ::getpid()) {
            const bool journal = name.ends_with(kJournalSuffix);
            gone = !removal_on_signal::isRemembered(
                journal ? path.chopped(static_cast<qsizetype>(std::strlen(kJournalSuffix))) : path);
        } else {
            gone = processIsGone(owner);
        }
        if (gone)
            ::unlink(path.constData());
    }
    ::closedir(entries);
}

QStringList HiddenFile::backupsOf(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    const QRegularExpression backupName(QStringLiteral("^%1\\.\\d{8}-\\d{6}(-\\d+)?\\.bak$")
                                            .arg(QRegularExpression::escape(info.fileName())));
    // Spelt in the folder as the final path is: "r.edb.….bak" beside "r.edb".
    const QString folder = finalPath.contains(u'/') ? info.path() + u'/' : QString();
    QStringList backups;
    for (const QString& name : info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (backupName.match(name).hasMatch())
            backups << folder + name;
    return backups;
}

bool HiddenFile::remember(QString* error)
{
    if (slots_[0] >= 0)
        return true;
    const QByteArray hidden = QFile::encodeName(hiddenPath_);
    // Another writer of this process has the name: it is not this one's to
    // make, nor to remove.
    if (removal_on_signal::isRemembered(hidden)) {
        *error = QStringLiteral(u"无法创建 %1：它正在写入中").arg(QFileInfo(finalPath_).absoluteFilePath());
        return false;
    }
    slots_[0] = removal_on_signal::remember(hidden);
    slots_[1] = removal_on_signal::remember(hidden + kJournalSuffix);
    if (slots_[0] < 0 || slots_[1] < 0) {
        removal_on_signal::forget(slots_[0]);
        removal_on_signal::forget(slots_[1]);
        *error = QStringLiteral(u"无法创建 %1：同时写入的文件太多").arg(QFileInfo(finalPath_).absoluteFilePath());
        return false;
    }
    return true;
}

bool HiddenFile::reserve(QString* error)
{
    removeAbandoned(finalPath_);
    return remember(error);
}

bool HiddenFile::create(QString* error)
{
    if (!reserve(error))
        return false;
    const int fd = ::open(QFile::encodeName(hiddenPath_).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral(u"无法创建 %1：%2")
                     .arg(QFileInfo(finalPath_).absoluteFilePath(), systemReason(errno));
        // Not ours to remove: a file was there already.
        removal_on_signal::forget(slots_[0]);
        removal_on_signal::forget(slots_[1]);
        return false;
    }
    ::close(fd);
    testmarks::reach(testmarks::Mark::Writing);
    return true;
}

HiddenFile::Published HiddenFile::publish(Replace replace)
{
    Published result;
    const QByteArray hidden = QFile::encodeName(hiddenPath_);
    const QByteArray target = QFile::encodeName(finalPath_);
    const QString shownPath = QFileInfo(finalPath_).absoluteFilePath();
    auto fail = [&](const QString& what, int error) {
        result.outcome = Outcome::Failed;
        result.error = QStringLiteral(u"%1：%2").arg(what, systemReason(error));
        abandon();
        return result;
    };
    if (slots_[0] < 0)
        return fail(QStringLiteral(u"无法写入 %1").arg(shownPath), ENOENT);
    int syncError = 0;
    if (!syncFile(hidden, &syncError))
        return fail(QStringLiteral(u"无法写入 %1").arg(shownPath), syncError);
    testmarks::reach(testmarks::Mark::Publishing);

    if (replace == Replace::KeepBackup && QFileInfo::exists(finalPath_)) {
        // The old file keeps its bytes under the backup's name; the rename
        // below then replaces the real name in one step. A second change
        // within the same second keeps its own backup.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QByteArray backup;
        bool linked = false;
        for (int attempt = 1; !linked && attempt <= 100; ++attempt) {
            result.backupPath = finalPath_ + u'.' + stamp +
                                (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString()) +
                                QStringLiteral(".bak");
            backup = QFile::encodeName(result.backupPath);
            linked = ::link(target.constData(), backup.constData()) == 0;
            if (!linked && errno != EEXIST)
                break;
        }
        if (!linked)
            return fail(QStringLiteral(u"无法保留旧文件为 %1").arg(result.backupPath), errno);
        // The backup holds the same personal data: its owner's alone.
        if (::chmod(backup.constData(), 0600) != 0) {
            const int error = errno;
            ::unlink(backup.constData());
            return fail(QStringLiteral(u"无法保留旧文件为 %1").arg(result.backupPath), error);
        }
        if (::rename(hidden.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(backup.constData());
            return fail(QStringLiteral(u"无法替换 %1").arg(shownPath), error);
        }
    } else if (replace == Replace::Never) {
        int status = ::link(hidden.constData(), target.constData());
        // Some file systems (FAT on a memory stick) have no hard links.
        if (status != 0 && (errno == EPERM || errno == EOPNOTSUPP))
            status = ::renameat2(AT_FDCWD, hidden.constData(), AT_FDCWD, target.constData(),
                                 RENAME_NOREPLACE);
        if (status != 0) {
            const int error = errno;
            // Both stay: the caller may still publish it replacing, or abandon it.
            if (error == EEXIST) {
                result.outcome = Outcome::AlreadyThere;
                return result;
            }
            return fail(QStringLiteral(u"无法写入 %1").arg(shownPath), error);
        }
        ::unlink(hidden.constData());
    } else if (::rename(hidden.constData(), target.constData()) != 0) {
        return fail(QStringLiteral(u"无法写入 %1").arg(shownPath), errno);
    }
    removal_on_signal::forget(slots_[0]);
    abandon();  // the journal, if one was left
    FileSystem::syncFolderOf(finalPath_);
    testmarks::reach(testmarks::Mark::Published);
    result.outcome = Outcome::Published;
    return result;
}

void HiddenFile::abandon()
{
    if (slots_[0] >= 0)
        ::unlink(QFile::encodeName(hiddenPath_).constData());
    if (slots_[1] >= 0)
        ::unlink(QFile::encodeName(hiddenPath_ + QLatin1String(kJournalSuffix)).constData());
    removal_on_signal::forget(slots_[0]);
    removal_on_signal::forget(slots_[1]);
}
