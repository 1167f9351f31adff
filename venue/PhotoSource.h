#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The photos an exam authority sent, as a folder or a zip: every JPEG and PNG
// file in it, sub-folders included, known by its name alone.
struct PhotoFile {
    QString shownName;  // as said to the user: the folder's or zip's name, then the path inside
    QString baseName;   // the file's name without folders and extension
    qint64 size = 0;    // as the folder or the zip's directory says
    QString path;       // in a folder
    unsigned long long zipIndex = 0;
};

// An entry that is not read, and why: in a folder, one named like a photo
// that is not a regular file (a link to nothing, a named pipe, a device) and
// a link to a folder; in a zip, one whose path leads out of it ("../x.jpg",
// "/x.jpg").
struct SkippedFile {
    QString shownName;
    QString reason;
};

class PhotoSource {
public:
    PhotoSource();
    ~PhotoSource();
    PhotoSource(const PhotoSource&) = delete;
    PhotoSource& operator=(const PhotoSource&) = delete;

    // Lists a folder or a zip. False with `error` said, or empty when there is
    // neither a folder nor a file at `path`.
    bool open(const QString& path, QString* error);

    // In the order of their names.
    const std::vector<PhotoFile>& photos() const { return photos_; }
    // Files that are neither JPEG nor PNG by their names, to be named in the
    // summary; the hidden files of other systems (".*", "__MACOSX") are
    // counted only.
    const QStringList& otherFiles() const { return otherFiles_; }
    int hiddenFiles() const { return hiddenFiles_; }
    // In the order of their names.
    const std::vector<SkippedFile>& skippedFiles() const { return skipped_; }

    // The file's bytes, at most `ceiling` of them: false with `error` said
    // when it cannot be read or holds more.
    bool read(const PhotoFile& file, qint64 ceiling, QByteArray& bytes, QString* error);

private:
    void take(const QString& shownName, const QString& inside, qint64 size, const QString& path,
              unsigned long long zipIndex);
    // A folder's entry not read: named when it is named like a photo or
    // `named`, else among the other files.
    void skip(const QString& shownName, const QString& inside, const QString& reason, bool named);
    bool listFolder(const QString& path);
    bool listZip(const QString& path, QString* error);

    struct Zip;
    std::unique_ptr<Zip> zip_;
    std::vector<PhotoFile> photos_;
    QStringList otherFiles_;
    int hiddenFiles_ = 0;
    std::vector<SkippedFile> skipped_;
};
