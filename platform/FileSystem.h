#pragma once

#include "platform/Text.h"

#include <QByteArray>

#include <vector>

// File operations on names relative to the current directory. Names are Texts;
// they reach the file system in its own encoding.
class FileSystem {
public:
    bool exists(TextView fileName) const;

    // Gives `from` the name `to` only if no file of that name exists, in one
    // atomic step, so a reader never sees `to` half-written and a file that
    // appeared meanwhile is never replaced. `from` is removed either way.
    enum class Publish { Published, AlreadyThere, Failed };
    Publish publishNoReplace(TextView from, TextView to) const;

    // Not a FIFO, socket, device or folder, nor a link to one.
    bool isRegularFile(TextView fileName) const;

    void remove(TextView fileName) const;

    // Names in the current directory that begin with `prefix`, hidden ones included.
    std::vector<Text> namesStartingWith(TextView prefix) const;

    static QByteArray nativeName(TextView fileName);

    // Flushes the folder holding `path` (a file just renamed or linked into
    // it) to the disk, so the new name outlives a power cut.
    static bool syncFolderOf(const QString& path);
};
