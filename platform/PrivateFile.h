#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that hold ID numbers and photos of real people: created readable by
// their owner only, written under a hidden name beside their final path and
// published whole, so a reader never finds half a file there. A stop by a
// signal (Ctrl-C, kill, hang-up) removes what is not yet published.
namespace removal_on_signal {
// Returns a slot to give back with forget() once the file is published.
int remember(const QByteArray& nativePath);
void forget(int slot);
}  // namespace removal_on_signal

class PrivateFile {
public:
    explicit PrivateFile(QString finalPath);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Creates the hidden file (mode 0600). False with `error` said.
    bool open(QString* error);
    // Closes it again, for a writer that opens the hidden path itself (a
    // PDF engine): it then writes into a file that is already private.
    void handOver()
    {
        file_.close();
        file_.setFileName(hiddenPath_);
    }
    QFile& file() { return file_; }
    QString hiddenPath() const { return hiddenPath_; }

    // Flushes it to the disk and gives it its final name, replacing a file
    // there. False with `error` said (the hidden file is then removed).
    bool publish(QString* error);

private:
    void abandon();

    QString finalPath_;
    QString hiddenPath_;
    QFile file_;
    int slot_ = -1;
};
