#pragma once

#include <QString>
#include <QStringList>

#include "platform/Clock.h"
#include "venue/CandidateRules.h"
#include "venue/PhotoImport.h"
#include "venue/Progress.h"
#include "sheet/SheetReader.h"

#include <functional>

// Reading the authority's sheet into a new register: the whole import, for
// the command line and the benchmarks alike.
struct ImportRequest {
    QString sheetPath;
    QString registerPath;
    QString sheetName;       // XLSX: empty for the sheet shown on opening the workbook
    sheet::Encoding encoding = sheet::Encoding::Auto;  // CSV only
    bool replace = false;    // of the register and the rejects file alike
    QString rejectsPath;     // empty: any refused row refuses the sheet
    QString photosPath;      // a folder or zip of photos; empty for none
};

struct ImportReport {
    // Why nothing was written, when the front end words it (it knows the
    // options that would change the outcome); Said: the reason was said.
    // SheetOfCsv, EncodingOfXlsx: a sheet name asked of a CSV file, an
    // encoding of a workbook (whose text is always UTF-8), refused before
    // anything is read.
    enum class Failure {
        None, Said, RegisterExists, RejectsExist, RowsRefused, PhotosRefused, PhotosMissing, SheetOfCsv, EncodingOfXlsx
    };
    Failure failure = Failure::None;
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

// A finding in the sheet: where, and what (venue/CandidateRules.h).
struct SheetFinding {
    int row = 0;
    QString column;  // as the sheet names it ("C"), or the field's name when the sheet has none
    Finding finding;
};

// What an import tells as it goes, for a front end to show.
struct ImportListener {
    // The sheet's findings as they are found; the first hundred of them,
    // more would bury the rest.
    std::function<void(const SheetFinding&)> finding;
    // How many findings were not handed on, once reading is done.
    std::function<void(long long)> unlisted;
    // Failures, with the system's reason.
    std::function<void(const QString&)> say;
    // The photos' refusals and warnings, with --photos.
    PhotoListener photos;
};

// The whole import. Today's date, for the birth dates, is asked of `clock`
// once. The caller says the summary, or the failure the report names.
ImportReport importSheet(const ImportRequest& request, const ImportListener& listener, const Clock& clock,
                         const ProgressCallback& progress = {});

// "A", "B", ..., "Z", "AA": a column as a spreadsheet names it.
QString columnLetters(int index);
