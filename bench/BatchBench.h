#pragma once

#include "FigureTable.h"

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The command line's figures, each a whole process against a floor process
// run moments apart, in rounds whose order rotates:
//   import of a million CSV rows   against sqlite3's own .import of the file
//                                  into a table of the register's shape and
//                                  CREATE INDEX on the ID column; and the
//                                  import's peak memory against 64 MiB
//   import of a 100,000-row XLSX   against bench_bare_xlsx (libzip and
//                                  QXmlStreamReader, no checks)
//   one ticket, 1,000 tickets      `tickets -o` against bench_bare_pdf (one
//                                  QPdfWriter, the same pages), time and size
//   --part                         N parts at once against one part alone
// and once, the peak memory of `tickets -o` at 10,000 pages against 100.
// In rounds of their own (fewer: each takes seconds), the photo figures:
//   `photos` of 1,000 photos       against bench_bare_photos (QImageReader
//                                  upright, scaled, QImageWriter JPEG)
//   1,000 tickets with photos      `tickets --photos -o` against
//                                  bench_bare_pdf drawing the same pages and
//                                  the same stored photos in the same place
//   their PDF's size               against the PDF without photos plus the
//                                  stored photos' bytes; and pdfimages' list
//                                  of its images, one JPEG per candidate
class BatchBench {
public:
    using Say = std::function<void(const QString&)>;
    BatchBench(QString binDir, QString dataDir, QString logDir, int rounds, int photoRounds, Say say);

    // The sheets, the floor's pages and the registers, made when missing.
    bool prepare();
    bool run();

    std::vector<figuretable::Figure> importFigures();
    std::vector<figuretable::Figure> ticketFigures();
    std::vector<figuretable::Figure> photoFigures();
    // Lines said under the table: what the figures were measured on.
    QString notes();

    // The register imported from the million-row sheet, for the lookup figure.
    QString importedRegister() const;
    // A copy of it whose first 1,000 candidates have their photos, for the
    // door's figures.
    QString doorRegister() const;
    int parts() const { return parts_; }

private:
    struct Job {
        QString program;
        QStringList arguments;
        QString copyIn = {};  // a file copied into the run's folder before it starts, untimed
    };
    using Inspect = std::function<bool(const QString& toolOutputPath)>;
    bool runPair(const char* key, const Job& tool, const Job& floor, bool toolFirst,
                 const QString& toolOutput = {}, const QString& floorOutput = {},
                 const Inspect& inspect = {});
    bool runPhotos();
    bool ensurePhotoRegister();
    bool storePhotos(const QString& from, const QString& to);
    bool listImages(const QString& pdfPath);
    bool runParts();
    bool runMemory();
    bool ensureRegister(const QString& sheet, const QString& path);
    std::vector<double>& of(const std::string& key) { return samples_[key]; }
    QString data(const QString& name) const;
    qint64 photoFolderBytes() const;
    QString log(const QString& name);
    bool failed(const QString& what, const QString& logPath);

    QString binDir_;
    QString dataDir_;
    QString logDir_;
    QString tool_;
    QString sqlite3_;
    QString pdfimages_;
    int rounds_;
    int photoRounds_;
    double storedPhotoBytes_ = 0;
    // What pdfimages listed in one PDF of 1,000 tickets with photos.
    long long listedImages_ = 0;
    long long listedJpegs_ = 0;
    long long listedObjects_ = 0;  // distinct objects among them
    int parts_;
    Say say_;
    int logNumber_ = 0;
    std::map<std::string, std::vector<double>> samples_;
};
