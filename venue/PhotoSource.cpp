#include "venue/PhotoSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPhotoName(const QString& name)
{
    static const char* const kSuffixes[] = {"jpg", "jpeg", "png"};
    const QString suffix = QFileInfo(name).suffix();
    return std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](const char* known) {
        return suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    });
}

// What a Mac or a file manager leaves beside the photos: "._x.jpg",
// ".DS_Store", "__MACOSX/...".
bool isHiddenPart(const QString& inside)
{
    const QStringList parts = inside.split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.startsWith(u'.') || part == QStringLiteral("__MACOSX");
    });
}

// A zip entry's path that names a place outside the zip if unpacked: a ".."
// among its parts, or a root ("/x.jpg", "C:/x.jpg", a backslash first).
bool leadsOutOfZip(const QString& inside)
{
    if (inside.startsWith(u'/') || inside.startsWith(u'\\') ||
        (inside.size() > 1 && inside[1] == u':' && inside[0].isLetter()))
        return true;
    const QStringList parts = QString(inside).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral(u"命名管道");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral(u"设备文件");
    if (S_ISSOCK(mode))
        return QStringLiteral(u"套接字");
    return QStringLiteral(u"特殊文件");
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What a folder's entry is, followed if it is a link.
enum class Entry { File, Folder, FolderLink, Other };

// Why a folder's entry is not read as a file, or empty when it is a regular
// file or a folder (or a link to a file).
QString notARegularFile(const QString& path, Entry* kind)
{
    *kind = Entry::Other;
    const QByteArray native = QFile::encodeName(path);
    struct stat entry;
    if (::lstat(native.constData(), &entry) != 0)
        return QStringLiteral(u"无法读取（%1）").arg(systemReason(errno));
    const bool link = S_ISLNK(entry.st_mode);
    struct stat target = entry;
    if (link && ::stat(native.constData(), &target) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return QStringLiteral(u"是链接，指向的文件不存在");
        return QStringLiteral(u"是链接，无法跟随（%1）").arg(systemReason(error));
    }
    if (S_ISREG(target.st_mode)) {
        *kind = Entry::File;
        return {};
    }
    if (S_ISDIR(target.st_mode)) {
        *kind = link ? Entry::FolderLink : Entry::Folder;
        return link ? QStringLiteral(u"是指向文件夹的链接，不进入其中") : QString();
    }
    return link ? QStringLiteral(u"不是普通文件（指向%1的链接）").arg(kindOf(target.st_mode))
                : QStringLiteral(u"不是普通文件（%1）").arg(kindOf(target.st_mode));
}

}  // namespace

struct PhotoSource::Zip {
    struct Discard {
        void operator()(zip_t* opened) const { zip_discard(opened); }
    };
    std::unique_ptr<zip_t, Discard> archive;
};

PhotoSource::PhotoSource() = default;
PhotoSource::~PhotoSource() = default;

void PhotoSource::take(const QString& shownName, const QString& inside, qint64 size, const QString& path,
                       unsigned long long zipIndex)
{
    if (isHiddenPart(inside)) {
        ++hiddenFiles_;
        return;
    }
    if (!isPhotoName(inside)) {
        otherFiles_ << shownName;
        return;
    }
    photos_.push_back({shownName, QFileInfo(inside).completeBaseName(), size, path, zipIndex});
}

void PhotoSource::skip(const QString& shownName, const QString& inside, const QString& reason, bool named)
{
    if (isHiddenPart(inside))
        ++hiddenFiles_;
    else if (named || isPhotoName(inside))
        skipped_.push_back({shownName, reason});
    else
        otherFiles_ << shownName;
}

bool PhotoSource::listFolder(const QString& path)
{
    const QDir folder(QFileInfo(path).absoluteFilePath());
    const QString label = folder.dirName();
    // Every entry, links, pipes and devices too, so that none named like a
    // photo is passed over without a word; none of them is opened here.
    QDirIterator walk(folder.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QString entry = walk.filePath();
        const QString inside = folder.relativeFilePath(entry);
        Entry kind = Entry::Other;
        const QString why = notARegularFile(entry, &kind);
        if (kind == Entry::Folder)
            continue;  // walked into in its turn
        if (kind != Entry::File) {
            // A linked folder may hold photos, whatever its name.
            skip(label + u'/' + inside, inside, why, kind == Entry::FolderLink);
            continue;
        }
        const QFileInfo info = walk.fileInfo();
        take(label + u'/' + inside, inside, info.size(), info.absoluteFilePath(), 0);
    }
    return true;
}

bool PhotoSource::listZip(const QString& path, QString* error)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        *error = QStringLiteral(u"%1 不是能读的 zip 文件（%2）；请给照片所在的文件夹或完整的 zip")
                     .arg(path, QString::fromLocal8Bit(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }
    zip_ = std::make_unique<Zip>();
    zip_->archive.reset(archive);
    const QString label = QFileInfo(path).fileName();
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &status) != 0 ||
            !(status.valid & ZIP_STAT_NAME))
            continue;
        const QString inside = QString::fromUtf8(status.name);
        if (inside.endsWith(u'/'))
            continue;  // a folder
        if (leadsOutOfZip(inside)) {
            // Never unpacked here, but no authority sends such a path: named, not taken.
            skipped_.push_back({label + u':' + inside, QStringLiteral(u"路径指向 zip 之外（含“..”或从根开始）")});
            continue;
        }
        const qint64 size = (status.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(status.size) : 0;
        take(label + u':' + inside, inside, size, QString(), static_cast<unsigned long long>(i));
    }
    return true;
}

bool PhotoSource::open(const QString& path, QString* error)
{
    const QFileInfo info(path);
    bool listed = false;
    if (info.isDir())
        listed = listFolder(path);
    else if (info.isFile())
        listed = listZip(path, error);
    else
        error->clear();  // none there: the caller says what it asked for
    if (!listed)
        return false;
    std::sort(photos_.begin(), photos_.end(),
              [](const PhotoFile& a, const PhotoFile& b) { return a.shownName < b.shownName; });
    otherFiles_.sort();
    std::sort(skipped_.begin(), skipped_.end(),
              [](const SkippedFile& a, const SkippedFile& b) { return a.shownName < b.shownName; });
    return true;
}

bool PhotoSource::read(const PhotoFile& file, qint64 ceiling, QByteArray& bytes, QString* error)
{
    bytes.clear();
    if (!zip_) {
        // Opened without waiting: a file made a named pipe since the listing
        // would block the open until some writer came.
        const int descriptor = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            *error = QStringLiteral(u"无法读取（%1）").arg(systemReason(errno));
            return false;
        }
        struct stat opened;
        if (::fstat(descriptor, &opened) != 0) {
            *error = QStringLiteral(u"无法读取（%1）").arg(systemReason(errno));
            ::close(descriptor);
            return false;
        }
        if (!S_ISREG(opened.st_mode)) {
            *error = QStringLiteral(u"不是普通文件（%1）").arg(kindOf(opened.st_mode));
            ::close(descriptor);
            return false;
        }
        QFile input;
        if (!input.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            *error = QStringLiteral(u"无法读取（%1）").arg(input.errorString());
            ::close(descriptor);
            return false;
        }
        bytes = input.read(ceiling + 1);
        if (input.error() != QFileDevice::NoError) {
            *error = QStringLiteral(u"无法读取（%1）").arg(input.errorString());
            return false;
        }
        return true;
    }
    zip_file_t* part = zip_fopen_index(zip_->archive.get(), file.zipIndex, 0);
    if (!part) {
        *error = QStringLiteral(u"无法从 zip 中取出（%1）")
                     .arg(QString::fromLocal8Bit(zip_strerror(zip_->archive.get())));
        return false;
    }
    // A zip's directory may claim any size: the ceiling holds for what the
    // part really inflates to.
    bytes.resize(static_cast<qsizetype>(std::min(file.size, ceiling) + 1));
    qint64 total = 0;
    bool failed = false;
    while (true) {
        if (total == bytes.size())
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, static_cast<qsizetype>(ceiling + 1)));
        if (total == bytes.size())
            break;  // past the ceiling
        const zip_int64_t got =
            zip_fread(part, bytes.data() + total, static_cast<zip_uint64_t>(bytes.size() - total));
        if (got < 0) {
            // Read to its end, an entry has its checksum compared: a wrong
            // one means the photo is not what was put in the zip.
            *error = zip_error_code_zip(zip_file_get_error(part)) == ZIP_ER_CRC
                         ? QStringLiteral(u"zip 中的这个文件校验和（CRC）不符，内容与写入时不同：zip 已损坏；"
                                          u"请向发来的人要一份完好的")
                         : QStringLiteral(u"zip 中的这个文件已损坏（%1）")
                               .arg(QString::fromLocal8Bit(zip_file_strerror(part)));
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += got;
    }
    zip_fclose(part);
    bytes.resize(static_cast<qsizetype>(total));
    return !failed;
}
