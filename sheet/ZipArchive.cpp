/*
 * Opens a zip read-only through libzip and hands out its parts as sequential devices that stop at
 * a size ceiling. openPart() finds a part by name and wraps it in a ZipPartDevice, whose
 * readData() decompresses on demand; readPart() drains such a device into memory. A failed read
 * can look like the normal end, so callers check failure() afterwards. open() has to succeed
 * before parts are looked up, and the archive must outlive its devices.
 */
#include "sheet/ZipArchive.h"

#include <QFile>

#include <zip.h>

namespace sheet::detail {

ZipPartDevice::ZipPartDevice(zip_file* file, qint64 ceiling) : file_(file), ceiling_(ceiling)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipPartDevice::~ZipPartDevice()
{
    zip_fclose(file_);
}

qint64 ZipPartDevice::readData(char* data, qint64 maxSize)
{
    if (!failure_.isEmpty())
        return -1;
    if (ended_ || maxSize <= 0)
        return ended_ ? -1 : 0;
    // One byte beyond the ceiling tells a part that is exactly at it from
    // one that is larger.
    const qint64 room = ceiling_ - total_ + 1;
    // With a ceiling of 100 and 100 bytes read, room is 1: a part that ends there gives 0, a
    // larger one gives a byte and fails below. room cannot drop to 0, as passing the ceiling sets
    // failure_.
    const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(qMin(maxSize, room)));
    if (got < 0) {
        // libzip checks the checksum when the last byte has been read: an
        // entry whose CRC is wrong has inflated to something else than what
        // was stored, perhaps a digit changed.
        failure_ = zip_error_code_zip(zip_file_get_error(file_)) == ZIP_ER_CRC
                       ? QStringLiteral(u"校验和（CRC）不符，内容与写入时不同：文件已损坏；请向发来的人要一份完好的")
                       : QStringLiteral(u"解压失败（%1）").arg(QString::fromLocal8Bit(zip_file_strerror(file_)));
        return -1;
    }
    total_ += got;
    if (total_ > ceiling_) {
        failure_ = QStringLiteral(u"解压后超过 %1 MiB，不像是真的表格（可能是压缩炸弹）")
                       .arg(ceiling_ >> 20);
        return -1;
    }
    // For a sequential QIODevice -1 is the end, while 0 would mean no data at present; ended_
    // makes later reads answer without libzip.
    if (got == 0) {
        ended_ = true;
        return -1;
    }
    return got;
}

void ZipArchive::Discard::operator()(zip* archive) const
{
    zip_discard(archive);
}

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

bool ZipArchive::open(const QString& path, QString& error)
{
    int code = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = QStringLiteral(u"zip 文件已损坏，无法打开（%1）")
                    .arg(QString::fromLocal8Bit(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }
    archive_.reset(archive);
    return true;
}

bool ZipArchive::contains(const QString& name) const
{
    return zip_name_locate(archive_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipPartDevice> ZipArchive::openPart(const QString& name, qint64 ceiling, QString& error)
{
    const zip_int64_t index = zip_name_locate(archive_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        error = QStringLiteral(u"缺少 %1").arg(name);
        return nullptr;
    }
    zip_file* file = zip_fopen_index(archive_.get(), zip_uint64_t(index), 0);
    if (!file) {
        error = QStringLiteral(u"无法读取 %1（%2）")
                    .arg(name, QString::fromLocal8Bit(zip_strerror(archive_.get())));
        return nullptr;
    }
    auto device = std::make_unique<ZipPartDevice>(file, ceiling);
    zip_stat_t status;
    zip_stat_init(&status);
    // The size is only what the archive claims, and does not bound reading. It is capped while
    // still unsigned, so a claim above the qint64 range cannot turn negative.
    if (zip_stat_index(archive_.get(), zip_uint64_t(index), 0, &status) == 0 && (status.valid & ZIP_STAT_SIZE))
        device->setExpectedSize(qint64(qMin<zip_uint64_t>(status.size, zip_uint64_t(ceiling))));
    return device;
}

bool ZipArchive::readPart(const QString& name, qint64 ceiling, QByteArray& bytes, QString& error)
{
    const auto device = openPart(name, ceiling, error);
    if (!device)
        return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const qint64 got = device->read(buffer, sizeof buffer);
        // Both the end and a failure stop the loop; failure() below tells them apart, and on false
        // bytes may hold the part's beginning.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    if (!device->failure().isEmpty()) {
        error = name + u'：' + device->failure();
        return false;
    }
    return true;
}

}  // namespace sheet::detail
