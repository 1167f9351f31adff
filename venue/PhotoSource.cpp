#include "venue/PhotoSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>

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

bool PhotoSource::listFolder(const QString& path)
{
    const QDir folder(QFileInfo(path).absoluteFilePath());
    const QString label = folder.dirName();
    QDirIterator walk(folder.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (!info.isFile())
            continue;
        const QString inside = folder.relativeFilePath(info.absoluteFilePath());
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
    return true;
}

bool PhotoSource::read(const PhotoFile& file, qint64 ceiling, QByteArray& bytes, QString* error)
{
    bytes.clear();
    if (!zip_) {
        QFile input(file.path);
        if (!input.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral(u"无法读取（%1）").arg(input.errorString());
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
