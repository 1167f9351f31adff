#include "printing/PdfFontMend.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <future>

// The font step lives in a module of its own (printing/PdfFontMendModule.cpp),
// loaded on first use; these are the program's side of it.
namespace pdffontmend {
namespace {

using MendDevice = bool (*)(const QString*, QIODevice*, QString*);
using MendFile = bool (*)(const QString*, const QString*, QString*);

struct Module {
    MendDevice mendDevice = nullptr;
    MendFile mendFile = nullptr;
    QString error;
};

// Installed: lib/…/admission-ticket/modules beside bin/; in the build tree: beside
// the programs, or where the build put it.
QStringList moduleFolders()
{
    QStringList folders;
    const QString own = qEnvironmentVariable("ADMISSION_TICKET_MODULE_DIR");
    if (!own.isEmpty())
        folders << own;
    const QString programs = QCoreApplication::applicationDirPath();
    folders << QDir(programs).filePath(QStringLiteral(ADMISSION_TICKET_MODULE_FROM_BIN)) << programs
            << QStringLiteral(ADMISSION_TICKET_BUILD_MODULE_DIR);
    return folders;
}

const Module& module()
{
    static const Module loaded = [] {
        Module found;
        QStringList tried;
        for (const QString& folder : moduleFolders()) {
            QLibrary library(QDir(folder).filePath(QStringLiteral("admission-pdf-mend")));
            if (!library.load()) {
                tried << library.errorString();
                continue;
            }
            found.mendDevice = reinterpret_cast<MendDevice>(library.resolve("admissionMendPdf"));
            found.mendFile = reinterpret_cast<MendFile>(library.resolve("admissionMendPdfFile"));
            if (found.mendDevice && found.mendFile)
                return found;
            tried << library.errorString();
        }
        found.error = QStringLiteral(u"找不到 PDF 字体处理模块 admission-pdf-mend（程序安装不完整？）：%1")
                          .arg(tried.join(QStringLiteral("; ")));
        return found;
    }();
    return loaded;
}

}  // namespace

void preload()
{
    // A mend that comes first waits for the load already under way, and so
    // does the program's exit.
    static const std::future<void> loading = std::async(std::launch::async, [] { module(); });
}

bool mendPdf(const QString& in, QIODevice& out, QString* error)
{
    const Module& loaded = module();
    if (!loaded.mendDevice) {
        if (error)
            *error = loaded.error;
        return false;
    }
    return loaded.mendDevice(&in, &out, error);
}

bool mendPdfFile(const QString& in, const QString& out, QString* error)
{
    const Module& loaded = module();
    if (!loaded.mendFile) {
        if (error)
            *error = loaded.error;
        return false;
    }
    return loaded.mendFile(&in, &out, error);
}

}  // namespace pdffontmend
