#include "platform/PrivateFile.h"

#include "platform/FileSystem.h"
#include "platform/TestMarks.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace removal_on_signal {
namespace {

constexpr size_t kSlots = 8;
constexpr size_t kPathBytes = 4096;
// Plain memory the handler can read without taking a lock.
char gPaths[kSlots][kPathBytes];
std::atomic<bool> gUsed[kSlots];
bool gInstalled = false;

void removeAndDie(int signal)
{
    for (size_t i = 0; i < kSlots; ++i)
        if (gUsed[i].load())
            ::unlink(gPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int remember(const QByteArray& nativePath)
{
    if (static_cast<size_t>(nativePath.size()) >= kPathBytes)
        return -1;
    if (!gInstalled) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, removeAndDie);
        gInstalled = true;
    }
    for (size_t i = 0; i < kSlots; ++i) {
        if (gUsed[i].load())
            continue;
        std::memcpy(gPaths[i], nativePath.constData(), static_cast<size_t>(nativePath.size()) + 1);
        gUsed[i].store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int slot)
{
    if (slot >= 0 && static_cast<size_t>(slot) < kSlots)
        gUsed[slot].store(false);
}

}  // namespace removal_on_signal

PrivateFile::PrivateFile(QString finalPath) : finalPath_(std::move(finalPath)) {}

PrivateFile::~PrivateFile() { abandon(); }

bool PrivateFile::open(QString* error)
{
    const QFileInfo info(finalPath_);
    hiddenPath_ = info.dir().filePath(u'.' + info.fileName() + u'.' + QString::number(::getpid()) +
                                      QStringLiteral(".writing"));
    const QByteArray hidden = QFile::encodeName(hiddenPath_);
    slot_ = removal_on_signal::remember(hidden);
    const int fd = ::open(hidden.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral(u"无法创建 %1：%2")
                     .arg(info.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        abandon();
        return false;
    }
    testmarks::reach(testmarks::Mark::Writing);
    return true;
}

bool PrivateFile::publish(QString* error)
{
    const QByteArray hidden = QFile::encodeName(hiddenPath_);
    const QByteArray target = QFile::encodeName(finalPath_);
    if (!file_.isOpen())
        file_.open(QIODevice::ReadWrite | QIODevice::Append);
    const bool flushed = file_.isOpen() && file_.flush() && ::fsync(file_.handle()) == 0;
    const int flushError = errno;
    file_.close();
    const bool written = flushed && file_.error() == QFileDevice::NoError;
    if (written)
        testmarks::reach(testmarks::Mark::Publishing);
    if (!written || ::rename(hidden.constData(), target.constData()) != 0) {
        *error = QStringLiteral(u"无法写入 %1：%2")
                     .arg(QFileInfo(finalPath_).absoluteFilePath(),
                          QString::fromLocal8Bit(std::strerror(flushed ? errno : flushError)));
        abandon();
        return false;
    }
    removal_on_signal::forget(slot_);
    slot_ = -1;
    hiddenPath_.clear();
    FileSystem::syncFolderOf(finalPath_);
    testmarks::reach(testmarks::Mark::Published);
    return true;
}

void PrivateFile::abandon()
{
    if (file_.isOpen())
        file_.close();
    if (!hiddenPath_.isEmpty())
        ::unlink(QFile::encodeName(hiddenPath_).constData());
    hiddenPath_.clear();
    removal_on_signal::forget(slot_);
    slot_ = -1;
}
