#pragma once

#include "platform/Text.h"
#include "venue/Progress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class RejectsFile;

// The candidates a photo may belong to: a file is named by the candidate's
// ID number or admission number.
class PhotoCandidates {
public:
    void add(const Text& idNumber, const Text& admissionNumber);
    long long size() const { return static_cast<long long>(ids_.size()); }

    struct Match {
        enum class Kind { Candidate, Nobody, Several } kind = Kind::Nobody;
        std::string idNumber;  // the candidate's, as the register holds it
    };
    Match match(const QString& baseName) const;
    // Every candidate's ID number.
    const std::unordered_set<std::string>& ids() const { return ids_; }

private:
    std::unordered_set<std::string> ids_;
    // An admission number two candidates share names nobody for sure: "".
    std::unordered_map<std::string, std::string> byAdmissionNumber_;
};

// The candidates of a register already made, for photos added later.
struct RegisterCandidates {
    bool read = false;  // false: no register of this program at that path
    PhotoCandidates candidates;
};
RegisterCandidates photoCandidatesOf(const QString& registerPath);

// How many of `candidates` have no photo in the register once those in
// `photographed` are in; -1 when its photos cannot be read.
long long candidatesWithoutPhoto(const QString& registerPath, const PhotoCandidates& candidates,
                                 const std::unordered_set<std::string>& photographed);

struct PhotoImportReport {
    bool sourceMissing = false;  // no such folder or file (not said)
    bool unreadable = false;   // the folder or zip could not be read (said)
    bool storeFailed = false;  // a photo could not be written
    long long stored = 0;
    long long refused = 0;
    long long warnings = 0;
    std::unordered_set<std::string> photographed;  // ID numbers given a photo
    QStringList summaryNotes;
};

// A photo refused or warned of: its file as the user names it
// ("照片.zip:2026/张伟.jpg"), and why.
struct PhotoFinding {
    enum class Severity { Warning, Refusal };
    Severity severity;
    QString file;
    QString reason;
};

// What a photo import tells as it goes.
struct PhotoListener {
    // Every refusal (the user must act on each) and the first hundred warnings.
    std::function<void(const PhotoFinding&)> finding;
    // How many warnings were not handed on, at the end.
    std::function<void(long long)> unlisted;
    // The folder or zip cannot be read: the system's reason.
    std::function<void(const QString&)> say;
};

// Reads every photo of the folder or zip at `sourcePath`, refuses or warns by
// file, and hands each photo made ready for print to `store` (false: writing
// failed). With `rejects`, a refused file goes there too. All photos are
// looked at, even after a refusal, so that every refused file is named in one
// run.
PhotoImportReport importPhotos(
    const QString& sourcePath, const PhotoCandidates& candidates,
    const std::function<bool(TextView idNumber, const QByteArray& jpeg, int width, int height)>& store,
    const PhotoListener& listener, RejectsFile* rejects, const ProgressCallback& progress);
