/*
 * Matches photo files to candidates by file name, makes each photo ready for print and passes it
 * to the caller's store function. A run first sorts the files by owner from their names alone,
 * then reads and decodes the remaining ones one at a time. Refusals, warnings and successes gather
 * in one shared report, which is returned even when the run stops early. The candidates must be
 * complete before matching starts, because a shared admission number shows only once both holders
 * are added. Two further functions gather candidates from an existing register and count those
 * still without a photo.
 */
#include "venue/PhotoImport.h"

#include "venue/CandidateRules.h"
#include "venue/PhotoSource.h"
#include "venue/RejectsFile.h"
#include "photo/PrintedPhoto.h"
#include "platform/TextCodec.h"
#include "register/PhotoStore.h"
#include "register/RecordStore.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int kWarningsShown = 100;
constexpr int kOtherFilesNamed = 10;

// Goes through Text, as the register's values do, so that a file name can be compared byte for
// byte with the stored numbers.
std::string bytesOf(const QString& value)
{
    const Text text = textcodec::toText(value);
    return std::string(text.bytes());
}

QString shownId(const std::string& idNumber) { return QString::fromLatin1(idNumber.data(), static_cast<qsizetype>(idNumber.size())); }

// Keeps references to the constructor's arguments, which must outlive it. Nothing resets report_,
// so one object serves one run.
class PhotoImport {
public:
    PhotoImport(const PhotoCandidates& candidates,
                const std::function<bool(TextView, const QByteArray&, int, int)>& store,
                const PhotoListener& listener, RejectsFile* rejects, const ProgressCallback& progress)
        : candidates_(candidates), store_(store), listener_(listener), rejects_(rejects), progress_(progress)
    {
    }

    PhotoImportReport run(const QString& sourcePath);

private:
    void refuse(const PhotoFile& file, const QString& reason);
    void warn(const QString& shownName, const QString& warning);
    void noteSkipped(const PhotoSource& source);
    void take(PhotoSource& source, const PhotoFile& file, const std::string& idNumber);

    const PhotoCandidates& candidates_;
    const std::function<bool(TextView, const QByteArray&, int, int)>& store_;
    const PhotoListener& listener_;
    RejectsFile* rejects_;
    PhotoImportReport report_;
    const ProgressCallback& progress_;
};

// Only records the refusal; the caller must itself leave the file out afterwards. rejects_ may be
// null.
void PhotoImport::refuse(const PhotoFile& file, const QString& reason)
{
    ++report_.refused;
    // Every refused file is named: the user must act on each.
    if (listener_.finding)
        listener_.finding({PhotoFinding::Severity::Refusal, file.shownName, reason});
    if (rejects_)
        rejects_->addFile(file.shownName, reason);
}

void PhotoImport::warn(const QString& shownName, const QString& warning)
{
    // Counts before testing, so warnings past the limit still reach the total: with 130, the
    // listener gets 100 and run() reports the other 30 as unlisted.
    if (++report_.warnings > kWarningsShown)
        return;
    if (listener_.finding)
        listener_.finding({PhotoFinding::Severity::Warning, shownName, warning});
}

void PhotoImport::noteSkipped(const PhotoSource& source)
{
    const QStringList& others = source.otherFiles();
    if (!others.isEmpty()) {
        // The count in the note stays complete though the names are cut: 12 files give ten names,
        // “等” and the number 12.
        QString named = others.mid(0, kOtherFilesNamed).join(QStringLiteral(u"、"));
        if (others.size() > kOtherFilesNamed)
            named += QStringLiteral(u" 等");
        report_.summaryNotes << QStringLiteral(u"跳过 %1 个不是 JPEG 或 PNG 的文件：%2").arg(others.size()).arg(named);
    }
    if (source.hiddenFiles() > 0)
        report_.summaryNotes
            << QStringLiteral(u"跳过 %1 个隐藏文件（以“.”开头，或在 __MACOSX 中）").arg(source.hiddenFiles());
    // Named like photos, so each is named: the user may have meant it as one.
    for (const SkippedFile& skipped : source.skippedFiles())
        warn(skipped.shownName, QStringLiteral(u"跳过：%1").arg(skipped.reason));
}

// Each check that fails refuses the file and returns, so a file is refused at most once here. A
// failed store is no refusal: it sets a flag that ends the run.
void PhotoImport::take(PhotoSource& source, const PhotoFile& file, const std::string& idNumber)
{
    // Judged by the listed size first, so a file known to be too big is never read into memory.
    if (const QString tooBig = photo::sizeRefusal(file.size); !tooBig.isEmpty()) {
        refuse(file, tooBig);
        return;
    }
    QByteArray bytes;
    QString error;
    if (!source.read(file, photo::kMostBytes, bytes, &error)) {
        refuse(file, error);
        return;
    }
    // Read up to one byte past the limit: more than the listing said it held.
    if (bytes.size() > photo::kMostBytes) {
        refuse(file, file.path.isEmpty() ? photo::zipEntryLiesRefusal(file.size) : photo::sizeRefusal(bytes.size()));
        return;
    }
    const photo::PrintedPhoto printed = photo::printedPhoto(bytes);
    if (printed.refused()) {
        refuse(file, printed.refusal);
        return;
    }
    for (const QString& warning : printed.warnings)
        warn(file.shownName, warning);
    if (!store_(TextView::fromBytes(idNumber), printed.jpeg, printed.width, printed.height)) {
        report_.storeFailed = true;
        return;
    }
    // Reached only after the store function succeeded, so photographed holds no candidate whose
    // photo failed to be written.
    ++report_.stored;
    report_.photographed.insert(idNumber);
}

PhotoImportReport PhotoImport::run(const QString& sourcePath)
{
    PhotoSource source;
    QString error;
    if (!source.open(sourcePath, &error)) {
        // An empty error means the source does not exist; that is left for the caller to word,
        // while other failures are said here.
        if (error.isEmpty()) {
            report_.sourceMissing = true;
            return report_;
        }
        if (listener_.say)
            listener_.say(QStringLiteral(u"错误：%1").arg(error));
        report_.unreadable = true;
        return report_;
    }
    noteSkipped(source);

    // Whose photo each file is, before any is decoded: a file nobody owns
    // costs nothing, and two files for one candidate are both refused.
    std::map<std::string, std::vector<const PhotoFile*>> byCandidate;
    for (const PhotoFile& file : source.photos()) {
        const PhotoCandidates::Match match = candidates_.match(file.baseName);
        switch (match.kind) {
        case PhotoCandidates::Match::Kind::Nobody:
            warn(file.shownName, QStringLiteral(u"文件名“%1”不是任何考生的身份证号码或准考证号；这张照片没有导入").arg(file.baseName));
            break;
        case PhotoCandidates::Match::Kind::Several:
            refuse(file, QStringLiteral(u"文件名“%1”是几名考生共有的准考证号，分不清是谁的照片；请以身份证号码命名")
                             .arg(file.baseName));
            break;
        case PhotoCandidates::Match::Kind::Candidate:
            // Keeps a pointer into the source's list, which must stay in place until the last
            // take().
            byCandidate[match.idNumber].push_back(&file);
            break;
        }
    }
    // The second pointer refers to a key of byCandidate, so the map must outlive this list.
    std::vector<std::pair<const PhotoFile*, const std::string*>> toRead;
    for (const auto& [idNumber, files] : byCandidate) {
        if (files.size() == 1) {
            toRead.emplace_back(files.front(), &idNumber);
            continue;
        }
        // No file of the group is preferred. Of three files a, b and c, the refusal of a names b
        // and c, and so on.
        for (const PhotoFile* file : files) {
            QStringList others;
            for (const PhotoFile* other : files)
                if (other != file)
                    others << other->shownName;
            refuse(*file, QStringLiteral(u"与 %1 是同一名考生（身份证号码 %2）的照片；每名考生只能有一张，请删去多余的")
                              .arg(others.join(QStringLiteral(u"、")), shownId(idNumber)));
        }
    }
    // The map is ordered by ID number; sorting by shown name makes the reading, and its findings,
    // follow the file names.
    std::sort(toRead.begin(), toRead.end(),
              [](const auto& a, const auto& b) { return a.first->shownName < b.first->shownName; });

    ProgressMeter progress(progress_, Work::ReadingPhotos, static_cast<long long>(toRead.size()));
    long long done = 0;
    for (const auto& [file, idNumber] : toRead) {
        take(source, *file, *idNumber);
        // Leaves the loop before advancing, so the failed photo is not counted as done; the
        // closing steps below still run.
        if (report_.storeFailed)
            break;
        progress.advance(++done);
    }
    progress.finish();
    if (report_.warnings > kWarningsShown && listener_.unlisted)
        listener_.unlisted(report_.warnings - kWarningsShown);
    // Tests the files listed, not those matched: photos that belong to nobody bring warnings
    // instead of this note.
    if (source.photos().empty())
        report_.summaryNotes << QStringLiteral(u"%1 中没有 JPEG 或 PNG 照片").arg(sourcePath);
    return report_;
}

}  // namespace

void PhotoCandidates::add(const Text& idNumber, const Text& admissionNumber)
{
    const std::string id(idNumber.bytes());
    ids_.insert(id);
    if (admissionNumber.empty())
        return;
    // emplace leaves an existing entry alone. If X and then Y bring the same number, the entry for
    // X is cleared; a third holder finds it empty and it stays so. X added twice changes nothing.
    const auto [at, inserted] = byAdmissionNumber_.emplace(std::string(admissionNumber.bytes()), id);
    if (!inserted && at->second != id)
        at->second.clear();
}

// ID numbers are tried first, so a name that is one candidate's ID number and another's admission
// number goes to the former.
PhotoCandidates::Match PhotoCandidates::match(const QString& baseName) const
{
    const QString name = trimmedValue(baseName);
    // An ID's check character may be typed as a small x in a file name.
    for (const QString& asId : {name, name.toUpper()}) {
        const std::string bytes = bytesOf(asId);
        if (ids_.count(bytes))
            return {Match::Kind::Candidate, bytes};
    }
    // Only the name as typed is looked up here; the upper-case form is tried for ID numbers alone.
    const auto found = byAdmissionNumber_.find(bytesOf(name));
    if (found == byAdmissionNumber_.end())
        return {};
    if (found->second.empty())
        return {Match::Kind::Several, {}};
    return {Match::Kind::Candidate, found->second};
}

PhotoImportReport importPhotos(
    const QString& sourcePath, const PhotoCandidates& candidates,
    const std::function<bool(TextView idNumber, const QByteArray& jpeg, int width, int height)>& store,
    const PhotoListener& listener, RejectsFile* rejects, const ProgressCallback& progress)
{
    PhotoImport import(candidates, store, listener, rejects, progress);
    return import.run(sourcePath);
}

RegisterCandidates photoCandidatesOf(const QString& registerPath)
{
    RegisterCandidates result;
    RecordStore store;
    // The callback below reads values 1 and 2, hence the need for at least three fields.
    if (!QFileInfo(registerPath).isFile() || !store.open(textcodec::toText(registerPath)) ||
        store.fields().size() < 3)
        return result;
    // If reading fails midway, candidates may be partly filled, so read must be checked first.
    result.read = store.forEachRecord([&](long long, const std::vector<Text>& values) {
        result.candidates.add(values[1], values[2]);
        return true;
    });
    return result;
}

long long candidatesWithoutPhoto(const QString& registerPath, const PhotoCandidates& candidates,
                                 const std::unordered_set<std::string>& photographed)
{
    PhotoReader reader;
    if (!reader.open(registerPath))
        return -1;
    long long count = 0;
    // Photos from the current run are checked first, which spares a register lookup for them.
    for (const std::string& id : candidates.ids())
        if (!photographed.count(id) && !reader.photoFor(TextView::fromBytes(id)))
            ++count;
    return count;
}
