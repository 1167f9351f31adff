/*
 * Guards output paths before anything is written. A command collects the files it reads or keeps
 * in KeptFiles, then asks refuseAsOutput about its outputs; refuseExisting and
 * existsWithoutReplace deal with outputs that are already there.
 */
#include "cli/OutputFiles.h"

#include "cli/Console.h"
#include "platform/FileSystem.h"
#include "platform/HiddenFile.h"

#include <QFileInfo>

void KeptFiles::add(const QString& what, const QString& path)
{
    // Options not given arrive as empty paths and are dropped, so callers need not test.
    if (!path.isEmpty())
        files_.push_back({what, path});
}

void KeptFiles::addRegister(const QString& path)
{
    add(QStringLiteral(u"名册"), path);
    // Backups are listed at the time of the call; one made later is not guarded.
    for (const QString& backup : HiddenFile::backupsOf(path))
        add(QStringLiteral(u"名册的备份"), backup);
}

std::optional<int> KeptFiles::refuseAsOutput(const QString& command, const QString& option,
                                             const QString& output) const
{
    if (output.isEmpty())
        return std::nullopt;
    for (const KeptFile& kept : files_) {
        if (!FileSystem::sameFile(output, kept.path))
            continue;
        const QString full = QFileInfo(kept.path).absoluteFilePath();
        // Adds the full path when the kept one was given another way: a.edb is shown as
        // a.edb（/data/a.edb）.
        const QString shown = full == kept.path ? full : QStringLiteral(u"%1（%2）").arg(kept.path, full);
        return console::usageError(command, QStringLiteral(u"%1 的文件 %2 就是%3 %4；写它会毁掉%3，请换一个文件名")
                                                .arg(option, output, kept.what, shown));
    }
    return std::nullopt;
}

QString existsWithoutReplace(const QString& path, const QString& option)
{
    return QStringLiteral(u"错误：%1 已存在；要替换它，请加 --replace（或给 %2 另一个文件名）")
        .arg(QFileInfo(path).absoluteFilePath(), option);
}

std::optional<int> refuseExisting(const QString& path, bool replace, const QString& option)
{
    if (path.isEmpty() || replace || !QFileInfo::exists(path))
        return std::nullopt;
    console::say(existsWithoutReplace(path, option));
    return console::Failure;
}
