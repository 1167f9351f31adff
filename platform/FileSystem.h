#pragma once

#include "platform/Text.h"

#include <QByteArray>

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
};
