#include "venue/CheckInRegister.h"

#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "ticket/TicketValues.h"
#include "venue/Rooms.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr size_t kIdNumber = static_cast<size_t>(CandidateField::IdNumber);
constexpr size_t kAdmissionNumber = static_cast<size_t>(CandidateField::AdmissionNumber);
constexpr size_t kExamTime = static_cast<size_t>(CandidateField::ExamTime);

// Each value with its length before it, so that no two lists of values
// hash alike by where one ends and the next begins.
void addValue(QCryptographicHash& hash, TextView value)
{
    const QByteArray length = QByteArray::number(static_cast<qulonglong>(value.size())) + ':';
    hash.addData(length);
    hash.addData(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())));
}

}  // namespace

CheckInRegister::Problem CheckInRegister::open(const QString& path, const ProgressCallback& progress)
{
    path_ = path;
    if (!QFileInfo(path).isFile())
        return Problem::Unreadable;
    if (!store_.open(textcodec::toText(path)))
        return Problem::NotARegister;
    const std::vector<FieldDefinition> expected = CandidateRegister::layout();
    const std::vector<FieldDefinition>& fields = store_.fields();
    if (fields.size() != expected.size())
        return Problem::NotARegister;
    for (size_t field = 0; field < fields.size(); ++field)
        if (fields[field].name != expected[field].name)
            return Problem::NotARegister;

    QCryptographicHash hash(QCryptographicHash::Sha256);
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

std::map<Text, long long> CheckInRegister::candidatesByRoom(TextView sitting) const
{
    std::map<Text, long long> counts;
    for (const auto& [time, rooms] : bySittingAndRoom_)
        if (sitting.empty() || TextView(time) == sitting)
            for (const auto& [room, count] : rooms)
                counts[room] += count;
    return counts;
}
