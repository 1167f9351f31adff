/*
 * Runs the sheet reader on one file and aborts as soon as a promise is broken. The row callback in
 * readChecked tests each row as it arrives, remembering the last row number, and the result is
 * tested once the reader returns.
 */
#include "SheetFuzzCheck.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace sheetfuzz {

void failCheck(const char* what)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
    std::abort();
}

QString inputPath(const char* target, const char* suffix)
{
    return QDir::tempPath() +
           QStringLiteral("/%1-%2%3").arg(QLatin1String(target)).arg(getpid()).arg(QLatin1String(suffix));
}

sheet::SheetResult readChecked(const QString& path, const sheet::SheetOptions& options)
{
    // Starting at 0 means the first row must be numbered 1 or more; gaps pass, a repeat such as 3,
    // 3 does not.
    int lastRow = 0;
    const sheet::SheetResult result = sheet::readSheet(path, options, [&](const sheet::Row& row) {
        if (row.number <= lastRow)
            failCheck("row numbers do not increase");
        lastRow = row.number;
        if (row.cells.size() > size_t(options.limits.columns))
            failCheck("more cells than the column limit");
        for (const sheet::Cell& cell : row.cells) {
            if (cell.text.size() > options.limits.cellCharacters)
                failCheck("a cell beyond the character limit");
        }
        return true;
    });
    if (!result.ok() && result.message.isEmpty())
        failCheck("a refusal without a message");
    return result;
}

}  // namespace sheetfuzz
