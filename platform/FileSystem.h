#pragma once

#include "platform/Text.h"

#include <QByteArray>
#include <QString>

// File operations on names relative to the current directory. Names are Texts;
// they reach the file system in its own encoding.
class FileSystem {
public:
    bool exists(TextView fileName) const;

    // Not a FIFO, socket, device or folder, nor a link to one.
    bool isRegularFile(TextView fileName) const;

    static QByteArray nativeName(TextView fileName);

    // Flushes the folder holding `path` (a file just renamed or linked into
    // it) to the disk, so the new name outlives a power cut.
    static bool syncFolderOf(const QString& path);

    // Whether two paths name one file, as the file system sees it and not as
    // they are spelt: when both exist, the same device and inode (a link to
    // it, a hard link, "./x" or "../here/x" all are); when neither does, the
    // same name in the same folder, the folder's links followed. A path that
    // exists and one that does not are never one file.
    static bool sameFile(const QString& first, const QString& second);

    // "写入 /path/x 失败：File too large（超过文件大小限制）": the file by its
    // full path, the system's words for `error`, and for the two ways a disk
    // says it can take no more, what they mean.
    static QString writeFailure(const QString& path, int error);

    // A file-size limit (ulimit -f) ends a process that writes past it with
    // SIGXFSZ, silently and leaving its drafts; ignored, the write fails with
    // EFBIG instead, and is said like any other failed write. Called at start.
    static void failWritesPastTheSizeLimit();
};
