#pragma once

#include <QString>

#include <optional>
#include <vector>

// A file a command reads or keeps, as the command line named it, and what
// it is to the user ("名单", "名册").
struct KeptFile {
    QString what;
    QString path;
};

// The files a command's outputs must never be.
class KeptFiles {
public:
    void add(const QString& what, const QString& path);
    // The register and every backup of it that is there: an output written
    // over one of them loses the register, or the copy kept of it.
    void addRegister(const QString& path);

    // The exit code of a wrong command line when `output`, the file of
    // `option`, is one of them as a file (FileSystem::sameFile: another
    // spelling, a link, a hard link), said naming both; else nothing.
    std::optional<int> refuseAsOutput(const QString& command, const QString& option, const QString& output) const;

private:
    std::vector<KeptFile> files_;
};

// "错误：/path/x.csv 已存在；要替换它，请加 --replace（或给 -o 另一个文件名）":
// an existing output kept for want of --replace, `option` the one that names it.
QString existsWithoutReplace(const QString& path, const QString& option);

// Exit code 1 with that said when `path` is there and not to be replaced.
std::optional<int> refuseExisting(const QString& path, bool replace, const QString& option);
