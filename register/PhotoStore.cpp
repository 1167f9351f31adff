/*
 * Reads candidates' photos out of a register file, and adds photos by way of a changed copy. The
 * reader asks once, on opening, whether there are photos, and answers lookups from that. An update
 * runs in a fixed order: begin() copies the register into a hidden file and starts a transaction,
 * put() adds photos to it, and publish() commits, reads the copy back and puts it in the
 * register's place. SQLite failures are kept in error_, from which writeError() makes its message.
 */
#include "register/PhotoStore.h"

#include <QFile>
#include <QFileInfo>

bool PhotoReader::open(const QString& registerPath)
{
    close();
    // A FIFO would block the open; a folder or a device is no register.
    if (!file_.openAnyForReading(QFile::encodeName(registerPath)))
        return false;
    // An empty optional means that SQLite could not query the file, so a file that opened but is
    // no database fails here.
    const std::optional<bool> photos = file_.hasPhotos();
    if (!photos) {
        close();
        return false;
    }
    hasPhotos_ = *photos;
    return true;
}

void PhotoReader::close()
{
    file_.close();
    hasPhotos_ = false;
}

std::optional<StoredPhoto> PhotoReader::photoFor(TextView idNumber, bool* damaged)
{
    if (damaged)
        *damaged = false;
    if (!hasPhotos_ || idNumber.empty())
        return std::nullopt;
    return file_.photoFor(idNumber, damaged);
}

// registerPath_ is declared before hidden_, so the path is copied before it is moved from.
PhotoUpdate::PhotoUpdate(QString registerPath) : registerPath_(registerPath), hidden_(std::move(registerPath)) {}

PhotoUpdate::~PhotoUpdate() { abandon(); }

QString PhotoUpdate::writeError() const
{
    return QStringLiteral(u"写入名册 %1 的副本失败：%2")
        .arg(QFileInfo(registerPath_).absoluteFilePath(),
             error_ ? describe(error_) : QStringLiteral(u"读回的名册与写入的不符"));
}

bool PhotoUpdate::begin(QString* error)
{
    const QString shownPath = QFileInfo(registerPath_).absoluteFilePath();
    RegisterFile source;
    if (!source.open(QFile::encodeName(registerPath_), RegisterFile::Access::ReadOnly)) {
        *error = QStringLiteral(u"无法读取名册 %1：不是名册文件，或已损坏").arg(shownPath);
        return false;
    }
    // publish() compares the copy's count with this one; adding photos changes no record.
    records_ = source.recordCount();
    // The copy is a file of our own first, so that it is private from its
    // first byte.
    if (!hidden_.create(error))
        return false;
    const QByteArray hidden = QFile::encodeName(hidden_.path());
    if (!source.copyTo(hidden, &error_) || !copy_.open(hidden, RegisterFile::Access::ReadWrite)) {
        if (!error_)
            error_ = copy_.error();
        *error = QStringLiteral(u"无法复制名册 %1 到 %2：%3").arg(shownPath, hidden_.path(), describe(error_));
        abandon();
        return false;
    }
    // One transaction spans the table's creation and every put(), so they are committed together
    // or not at all.
    transaction_.emplace(copy_.database());
    if (!*transaction_ || !copy_.createPhotoTable()) {
        error_ = copy_.error();
        *error = QStringLiteral(u"无法在 %1 中存放照片：%2").arg(hidden_.path(), describe(error_));
        abandon();
        return false;
    }
    return true;
}

bool PhotoUpdate::put(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    if (!transaction_ || !copy_.putPhoto(idNumber, jpeg, width, height)) {
        if (!error_)
            error_ = copy_.error();
        return false;
    }
    return true;
}

PhotoUpdate::Published PhotoUpdate::publish()
{
    Published result;
    if (!transaction_) {
        result.error = QStringLiteral(u"名册尚未复制");
        return result;
    }
    bool written = transaction_->commit();
    // The transaction and its connection end before the check opens the same file on a connection
    // of its own.
    transaction_.reset();
    if (!written && !error_)
        error_ = copy_.error();
    copy_.close();
    // Read back as the window reads it.
    if (written) {
        RegisterFile check;
        written = check.open(QFile::encodeName(hidden_.path()), RegisterFile::Access::ReadOnly) &&
                  check.recordCount() == records_;
        // When only the count differs this may hold no error, and writeError() then says that the
        // register read back does not match.
        if (!written)
            error_ = check.error();
    }
    if (!written) {
        result.error = writeError() + QStringLiteral(u"；名册没有改动");
        abandon();
        return result;
    }
    result = hidden_.publish(HiddenFile::Replace::KeepBackup);
    abandon();
    return result;
}

void PhotoUpdate::abandon()
{
    // The transaction works on the copy's connection, so it must end before that closes.
    transaction_.reset();
    copy_.close();
    hidden_.abandon();
}
