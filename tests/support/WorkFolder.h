#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// A fresh empty folder that is the current directory while the object lives,
// since the register is always a file of the current directory.
class WorkFolder {
public:
    WorkFolder() : previous_(QDir::currentPath())
    {
        QVERIFY2(folder_.isValid(), "cannot make a temporary folder");
        QDir::setCurrent(folder_.path());
    }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return folder_.path(); }
    QString file(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
};

inline const QString kRegisterFile = QStringLiteral(u"例子.edb");

inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// A file's permission bits, to show that what holds personal data is private.
inline mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything in a folder, hidden entries and subfolders included, one line
// each: its path relative to the folder, its kind, and for a file its
// digest, for a link its target. A file that changed, appeared or went shows
// as a difference. It never opens anything but regular files, so a FIFO
// cannot block it. Entries named in `ignored` are left out.
inline QStringList folderSnapshot(const QString& folder, const QStringList& ignored = {})
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (ignored.contains(name))
            continue;
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        QString line = name + QStringLiteral(": ");
        if (::lstat(native.constData(), &info) != 0) {
            line += QStringLiteral("gone");
        } else if (S_ISREG(info.st_mode)) {
            line += QStringLiteral("file ") + QString::fromLatin1(fileDigest(path));
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(native.constData(), target, sizeof target);
            line += QStringLiteral("link to ") +
                    QFile::decodeName(QByteArray(target, length > 0 ? int(length) : 0));
        } else if (S_ISDIR(info.st_mode)) {
            line += QStringLiteral("folder");
        } else if (S_ISFIFO(info.st_mode)) {
            line += QStringLiteral("fifo");
        } else if (S_ISSOCK(info.st_mode)) {
            line += QStringLiteral("socket");
        } else {
            line += QStringLiteral("other");
        }
        lines << line;
    }
    lines.sort();
    return lines;
}
