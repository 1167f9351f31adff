#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// A file written through a descriptor by writers that do not look at what
// their writes return (Qt's PDF engine, the font step, the CSV and XLSX
// writers stop at the first). It keeps the first failure with the system's
// errno, which QFile does not (it forgets a failed write at the next one,
// and a write cut short by a full disk or a file-size limit comes back from
// it as an unknown error); after a failure it refuses every write, so no
// hole is left for a later check to miss.
class CheckedFile final : public QIODevice {
public:
    // Writes to `fd`, which stays the caller's; failures name the file `shown`.
    CheckedFile(int fd, QString shown);
    bool isSequential() const override { return true; }

    // Everything written is in the file. False with the first failure said.
    bool flush(QString* error);
    // The errno of the first failed write; 0 while none failed.
    int failure() const { return errno_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    void drain();

    const int fd_;
    const QString shown_;
    QByteArray buffer_;
    int errno_ = 0;
};
