#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A folder on a tmpfs of `kilobytes` (256 KiB unless told), mounted while
// this lives: a disk that fills up. Only root may mount one; a test skips
// with whyNot() otherwise.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes = 256) : path_(QFile::encodeName(folder_.path()))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        mounted_ = folder_.isValid() && ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
        if (!mounted_)
            whyNot_ = QStringLiteral("cannot mount a small tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    QString whyNot() const { return whyNot_; }
    QString path() const { return folder_.path(); }
    QString file(const QString& name) const { return folder_.filePath(name); }
    QStringList names() const
    {
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir folder_;
    QByteArray path_;
    bool mounted_ = false;
    QString whyNot_;
};
