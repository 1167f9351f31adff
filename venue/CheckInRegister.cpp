/*
 * Gives a door the register's sittings, the candidates of each room in each sitting, and a
 * fingerprint over the identifying values. openFile comes first, as it opens the store that
 * readThrough reads and takes the file's stamp. After it the three results come either from
 * readThrough, record by record, or from restore, out of bytes that summary wrote earlier.
 * candidatesByRoom adds up from the same counts.
 */
#include "venue/CheckInRegister.h"

#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "ticket/TicketValues.h"
#include "venue/Rooms.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Positions in a record's values. They hold because openFile refuses a file whose fields differ
// from the layout in number, name or order.
constexpr size_t kIdNumber = static_cast<size_t>(CandidateField::IdNumber);
constexpr size_t kAdmissionNumber = static_cast<size_t>(CandidateField::AdmissionNumber);
constexpr size_t kExamTime = static_cast<size_t>(CandidateField::ExamTime);

// Each value with its length before it, so that no two lists of values
// hash alike by where one ends and the next begins.
void addValue(QCryptographicHash& hash, TextView value)
{
    // The values 12 and 3 go in as 2:12 and 1:3, while 1 and 23 go in as 1:1 and 2:23; without the
    // lengths both would read 123.
    const QByteArray length = QByteArray::number(static_cast<qulonglong>(value.size())) + ':';
    hash.addData(length);
    hash.addData(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())));
}

}  // namespace

CheckInRegister::Problem CheckInRegister::open(const QString& path, const ProgressCallback& progress)
{
    const Problem problem = openFile(path);
    return problem == Problem::None ? readThrough(progress) : problem;
}

CheckInRegister::Problem CheckInRegister::openFile(const QString& path)
{
    path_ = path;
    // Asked before the store opens, so that a missing path or a folder is Unreadable and not
    // NotARegister.
    if (!QFileInfo(path).isFile())
        return Problem::Unreadable;
    if (!store_.open(textcodec::toText(path)))
        return Problem::NotARegister;
    const std::vector<FieldDefinition> expected = CandidateRegister::layout();
    const std::vector<FieldDefinition>& fields = store_.fields();
    // Counts first, so that the loop below can index both lists. Widths are not compared, since an
    // import may write a field wider than the layout has it.
    if (fields.size() != expected.size())
        return Problem::NotARegister;
    for (size_t field = 0; field < fields.size(); ++field)
        if (fields[field].name != expected[field].name)
            return Problem::NotARegister;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return Problem::Unreadable;
    // The change time stands beside the modification time because a tool can set the latter back,
    // and doing so moves the former.
    stamp_ = QByteArray::number(static_cast<qulonglong>(info.st_size)) + ':' +
             QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
             QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
             QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + ':' +
             QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_sec)) + '.' +
             QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_nsec));
    return Problem::None;
}

CheckInRegister::Problem CheckInRegister::readThrough(const ProgressCallback& progress)
{
    // Cleared so that a second reading does not add to the counts of the first.
    sittings_.clear();
    bySittingAndRoom_.clear();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Part of the digest: another text here gives the same candidates another fingerprint, and
    // arrivals files tied to the old one no longer match.
    hash.addData(QByteArrayLiteral("admission-ticket candidates 1\n"));
    std::map<Text, long long> perSitting;
    ProgressMeter meter(progress, Work::ReadingRegister, store_.recordCount());
    long long read = 0;
    const bool whole = store_.forEachRecord([&](long long, const std::vector<Text>& values) {
        addValue(hash, values[kIdNumber]);
        addValue(hash, values[kAdmissionNumber]);
        addValue(hash, values[kExamTime]);
        ++perSitting[values[kExamTime]];
        ++bySittingAndRoom_[values[kExamTime]][roomOf(values[kAdmissionNumber])];
        meter.advance(++read);
        return true;
    });
    meter.finish();
    if (!whole)
        return Problem::Unreadable;
    fingerprint_ = hash.result().toHex();
    for (const auto& [time, count] : perSitting)
        sittings_.push_back({time, count});
    std::sort(sittings_.begin(), sittings_.end(), [](const SittingCount& a, const SittingCount& b) {
        return rooms::compareNumbers(a.examTime, b.examTime) < 0;
    });
    return Problem::None;
}

namespace {

// To be raised when summary writes another layout, so that restore refuses bytes of the old one.
constexpr quint32 kSummaryVersion = 1;

QByteArray bytesOf(TextView text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

Text textOf(const QByteArray& bytes) { return Text::fromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))); }

}  // namespace

QByteArray CheckInRegister::summary() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kSummaryVersion << fingerprint_ << static_cast<quint64>(sittings_.size());
    for (const SittingCount& sitting : sittings_)
        out << bytesOf(sitting.examTime) << static_cast<qint64>(sitting.candidates);
    out << static_cast<quint64>(bySittingAndRoom_.size());
    for (const auto& [time, rooms] : bySittingAndRoom_) {
        out << bytesOf(time) << static_cast<quint64>(rooms.size());
        for (const auto& [room, count] : rooms)
            out << bytesOf(room) << static_cast<qint64>(count);
    }
    return bytes;
}

// Reads in the order and integer widths summary writes, into locals that are taken over only at
// the end. The stamp is not looked at: the caller must know that the file is still the same.
bool CheckInRegister::restore(const QByteArray& summary)
{
    QDataStream in(summary);
    quint32 version = 0;
    QByteArray fingerprint;
    quint64 count = 0;
    in >> version >> fingerprint >> count;
    if (in.status() != QDataStream::Ok || version != kSummaryVersion || fingerprint.isEmpty())
        return false;
    std::vector<SittingCount> sittings;
    // The status ends the loop at the first failed read, however large a count damaged bytes give;
    // the blank entry pushed by that read is dropped with the locals.
    for (quint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray time;
        qint64 candidates = 0;
        in >> time >> candidates;
        sittings.push_back({textOf(time), candidates});
    }
    std::map<Text, std::map<Text, long long>> bySittingAndRoom;
    in >> count;
    for (quint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray time;
        quint64 rooms = 0;
        in >> time >> rooms;
        auto& byRoom = bySittingAndRoom[textOf(time)];
        for (quint64 j = 0; j < rooms && in.status() == QDataStream::Ok; ++j) {
            QByteArray room;
            qint64 candidates = 0;
            in >> room >> candidates;
            byRoom[textOf(room)] = candidates;
        }
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    fingerprint_ = fingerprint;
    sittings_ = std::move(sittings);
    bySittingAndRoom_ = std::move(bySittingAndRoom);
    return true;
}

std::map<Text, long long> CheckInRegister::candidatesByRoom(TextView sitting) const
{
    std::map<Text, long long> counts;
    // With no sitting given, a room with 30 candidates in one sitting and 28 in another counts 58.
    for (const auto& [time, rooms] : bySittingAndRoom_)
        if (sitting.empty() || TextView(time) == sitting)
            for (const auto& [room, count] : rooms)
                counts[room] += count;
    return counts;
}
