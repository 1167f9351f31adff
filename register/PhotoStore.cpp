#include "register/PhotoStore.h"

#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "register/RecordStore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(const QByteArray& path)
{
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool looksLikeJpeg(std::string_view bytes)
{
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

}  // namespace

PhotoReader::PhotoReader() = default;
PhotoReader::~PhotoReader() { close(); }

bool PhotoReader::open(const QString& registerPath)
{
    close();
    const QByteArray path = QFile::encodeName(registerPath);
    // A FIFO would block the open; a folder or a device is no register.
    if (!isRegularFile(path))
        return false;
    database_ = openDatabase(path.constData(), SQLITE_OPEN_READONLY);
    if (!database_)
        return false;
    Statement table(database_.get(),
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'photos'");
    if (!table || table.step() != Statement::Step::Row) {
        close();
        return false;
    }
    if (table.columnInt(0) == 0)
        return true;
    Statement any(database_.get(), "SELECT EXISTS (SELECT 1 FROM photos)");
    select_ = Statement(database_.get(), "SELECT jpeg, width, height FROM photos WHERE id = ?1");
    if (!any || any.step() != Statement::Step::Row || !select_) {
        close();
        return false;
    }
    hasPhotos_ = any.columnInt(0) != 0;
    return true;
}

void PhotoReader::close()
{
    select_ = Statement();
    database_.reset();
    hasPhotos_ = false;
}

std::optional<StoredPhoto> PhotoReader::photoFor(TextView idNumber)
{
    if (!hasPhotos_ || idNumber.empty())
        return std::nullopt;
    std::optional<StoredPhoto> found;
    if (select_.bindBlob(1, idNumber.bytes()) && select_.step() == Statement::Step::Row) {
        const std::string_view jpeg = select_.columnBytes(0);
        const sqlite3_int64 width = select_.columnInt(1);
        const sqlite3_int64 height = select_.columnInt(2);
        if (looksLikeJpeg(jpeg) && width > 0 && height > 0 && width <= 10'000 && height <= 10'000)
            found = StoredPhoto{QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())),
                                static_cast<int>(width), static_cast<int>(height)};
    }
    // Ends the read transaction, so a reader never holds the file locked.
    select_.reset();
    return found;
}

namespace photo_table {

bool create(sqlite3* database)
{
    return execute(database,
                   "CREATE TABLE IF NOT EXISTS photos (id BLOB PRIMARY KEY, jpeg BLOB NOT NULL, "
                   "width INTEGER NOT NULL, height INTEGER NOT NULL)");
}

Inserter::Inserter(sqlite3* database)
    : insert_(database, "INSERT OR REPLACE INTO photos (id, jpeg, width, height) VALUES (?1, ?2, ?3, ?4)")
{
}

bool Inserter::put(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    const bool done =
        insert_ && insert_.bindBlob(1, idNumber.bytes()) &&
        insert_.bindBlob(2, std::string_view(jpeg.constData(), static_cast<size_t>(jpeg.size()))) &&
        insert_.bindInt(3, width) && insert_.bindInt(4, height) && insert_.step() == Statement::Step::Done;
    if (insert_)
        insert_.reset();
    return done;
}

long long count(sqlite3* database)
{
    Statement table(database, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'photos'");
    if (!table || table.step() != Statement::Step::Row)
        return -1;
    if (table.columnInt(0) == 0)
        return 0;
    Statement photos(database, "SELECT count(*) FROM photos");
    if (!photos || photos.step() != Statement::Step::Row)
        return -1;
    return photos.columnInt(0);
}

}  // namespace photo_table

PhotoUpdate::PhotoUpdate(QString registerPath) : registerPath_(registerPath), hidden_(std::move(registerPath)) {}

PhotoUpdate::~PhotoUpdate() { abandon(); }

namespace {

bool copyDatabase(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        warnSqlite(to, "backup");
        return false;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        warnSqlite(to, "backup");
        return false;
    }
    return true;
}

}  // namespace

bool PhotoUpdate::begin(QString* error)
{
    const QString shownPath = QFileInfo(registerPath_).absoluteFilePath();
    {
        RecordStore store;
        if (!store.open(textcodec::toText(registerPath_))) {
            *error = QStringLiteral(u"无法读取名册 %1：不是名册文件，或已损坏").arg(shownPath);
            return false;
        }
        records_ = store.recordCount();
    }
    // The copy is a file of our own first, so that it is private from its
    // first byte.
    if (!hidden_.create(error))
        return false;
    const QByteArray hidden = QFile::encodeName(hidden_.path());
    const Database source = openDatabase(QFile::encodeName(registerPath_).constData(), SQLITE_OPEN_READONLY);
    database_ = openDatabase(hidden.constData(), SQLITE_OPEN_READWRITE);
    if (!source || !database_ || !copyDatabase(source.get(), database_.get()) ||
        !execute(database_.get(), "BEGIN IMMEDIATE") || !photo_table::create(database_.get())) {
        *error = QStringLiteral(u"无法复制名册 %1 到 %2（磁盘已满或不可写？）").arg(shownPath, hidden_.path());
        abandon();
        return false;
    }
    inserter_ = std::make_unique<photo_table::Inserter>(database_.get());
    if (!*inserter_) {
        *error = QStringLiteral(u"无法在 %1 中存放照片").arg(hidden_.path());
        abandon();
        return false;
    }
    return true;
}

bool PhotoUpdate::put(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    return inserter_ && inserter_->put(idNumber, jpeg, width, height);
}

PhotoUpdate::Published PhotoUpdate::publish()
{
    Published result;
    if (!inserter_) {
        result.error = QStringLiteral(u"名册尚未复制");
        return result;
    }
    inserter_.reset();
    bool written = execute(database_.get(), "COMMIT");
    database_.reset();
    // Read back as the window reads it.
    RecordStore check;
    written = written && check.open(textcodec::toText(hidden_.path())) && check.recordCount() == records_;
    check.close();
    if (!written) {
        result.error = QStringLiteral(u"写入 %1 失败（磁盘已满或不可写？）；名册没有改动").arg(hidden_.path());
        abandon();
        return result;
    }
    const HiddenFile::Published published = hidden_.publish(HiddenFile::Replace::KeepBackup);
    abandon();
    result.ok = published.ok();
    result.error = published.error;
    result.backupPath = published.backupPath;
    return result;
}

void PhotoUpdate::abandon()
{
    inserter_.reset();
    database_.reset();
    hidden_.abandon();
}
