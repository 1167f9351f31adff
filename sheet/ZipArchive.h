#pragma once

// Read access to a zip file through libzip, with a ceiling on how much any
// part may decompress to: a few kilobytes of zip can inflate to terabytes.

#include <QIODevice>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace sheet::detail {

// One part of the archive as a sequential device. A read past the ceiling,
// a damaged deflate stream or a wrong CRC fails the read and is told by
// failure().
class ZipPartDevice : public QIODevice {
public:
    ZipPartDevice(zip_file* file, qint64 ceiling);
    ~ZipPartDevice() override;
    bool isSequential() const override { return true; }
    // Empty while every read went well.
    const QString& failure() const { return failure_; }
    // Bytes decompressed so far, and what the archive says the part holds
    // (0 when it does not say).
    qint64 decompressed() const { return total_; }
    qint64 expectedSize() const { return expectedSize_; }
    void setExpectedSize(qint64 bytes) { expectedSize_ = bytes; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file* file_;
    qint64 ceiling_;
    qint64 total_ = 0;
    qint64 expectedSize_ = 0;
    bool ended_ = false;
    QString failure_;
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False with a message when the file is not a zip or is damaged.
    bool open(const QString& path, QString& error);
    // Part names compare as in OOXML: without case.
    bool contains(const QString& name) const;
    // Null with a message when the part is missing or cannot be read.
    std::unique_ptr<ZipPartDevice> openPart(const QString& name, qint64 ceiling, QString& error);
    // A whole small part; false with a message.
    bool readPart(const QString& name, qint64 ceiling, QByteArray& bytes, QString& error);

private:
    struct Discard {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Discard> archive_;
};

}  // namespace sheet::detail
