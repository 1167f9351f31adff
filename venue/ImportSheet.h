#pragma once

#include <QString>
#include <QStringList>

#include "venue/Progress.h"

#include <functional>

// Reading the authority's sheet into a new register: the whole import, for
// the command line and the benchmarks alike.
struct ImportRequest {
    QString sheetPath;
    QString registerPath;
    QString sheetName;       // XLSX: empty for the first sheet
    QString encoding;        // CSV: empty, "utf-8" or "gb18030"
    bool replace = false;
    QString rejectsPath;     // empty: any refused row refuses the sheet
    QString photosPath;      // a folder or zip of photos; empty for none
};

struct ImportReport {
    bool written = false;
    long long imported = 0;
    long long rejected = 0;
    long long warnings = 0;
    QString backupPath;
    long long photosStored = 0;
    long long photosRefused = 0;
    long long candidatesWithoutPhoto = 0;
    QStringList summaryNotes;  // said once: skipped rows, ignored columns, widened fields
};

// `say` takes each line meant for the user: refusals and warnings with file,
// row and column, then failures. The caller prints the summary.
ImportReport importSheet(const ImportRequest& request, const std::function<void(const QString&)>& say,
                         const ProgressCallback& progress = {});

// "A", "B", ..., "Z", "AA": a column as a spreadsheet names it.
QString columnLetters(int index);
