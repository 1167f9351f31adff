#pragma once

#include <QString>
#include <QStringList>

// A file we write — a register, a PDF, a list of refused rows — made under a
// hidden name beside the path it is meant for and published there whole, so
// that a reader never finds half a file under the real name:
//
//   <folder>/.<name>.<pid>.writing          the file being written
//   <folder>/.<name>.<pid>.writing-journal  SQLite's journal of it, if any
//
// The pid names the process writing it. What is not yet published goes away
// however the writer ends:
//   - returning or failing: the destructor (or abandon()) removes it;
//   - stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE: a handler removes every
//     hidden file of the process that is not yet published, then lets the
//     signal end it as it would have;
//   - killed outright, or the machine went down: the next writer of a file in
//     that folder under that name removes the hidden files of processes that
//     are gone (create() and reserve() do it first).
//   - past a file-size limit (ulimit -f): the write fails with EFBIG and is
//     said like a full disk, since SIGXFSZ is ignored from the first hidden
//     file on, rather than ending the process with the file left behind.
// Every hidden file is created readable by its owner only (0600): what we
// write holds ID numbers and photos of real people.
class HiddenFile {
public:
    explicit HiddenFile(QString finalPath);
    ~HiddenFile();
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;

    // Clears what gone processes left, then creates the hidden file, empty,
    // mode 0600. False with `error` said (the file and the system's reason).
    bool create(QString* error);
    // The same without creating it, for a writer that creates the file
    // itself (as private, and refusing a file that is there). False only when
    // this process has too many hidden files at once to remove them on a signal.
    bool reserve(QString* error);

    const QString& path() const { return hiddenPath_; }
    const QString& finalPath() const { return finalPath_; }

    enum class Replace {
        Never,       // a file under the final name stays; publishing then fails
        Always,      // a file under the final name is replaced
        KeepBackup,  // replaced, its bytes kept as <name>.<yyyyMMdd-HHmmss>.bak
    };
    enum class Outcome { Published, AlreadyThere, Failed };
    struct Published {
        Outcome outcome = Outcome::Failed;
        QString error;       // Failed: what could not be done, with the system's reason
        QString backupPath;  // KeepBackup over a file that was there: where its bytes are
        bool ok() const { return outcome == Outcome::Published; }
    };
    // Flushes the hidden file to the disk, gives it its final name in one
    // step and flushes the folder, so the new name outlives a power cut.
    // AlreadyThere leaves both files as they were (the hidden one goes with
    // abandon() or the destructor, or is published again, replacing); Failed
    // leaves the final path as it was and removes the hidden file.
    Published publish(Replace replace);

    // Removes the hidden file (and its journal) unless it is published.
    void abandon();

    // The hidden name this process writes `finalPath` under.
    static QString hiddenPathFor(const QString& finalPath);
    // Hidden files of `finalPath` whose process is gone, removed. A hidden
    // file under this process's own pid that this process is not writing is
    // an earlier process's that had the same pid (common after a restart).
    static void removeAbandoned(const QString& finalPath);
    // The backups Replace::KeepBackup has kept of `finalPath` that are there
    // now (<name>.<yyyyMMdd-HHmmss>[-N].bak in its folder).
    static QStringList backupsOf(const QString& finalPath);

private:
    bool remember(QString* error);

    QString finalPath_;
    QString hiddenPath_;
    int slots_[2] = {-1, -1};  // the file and its journal, for the signal handler
};
