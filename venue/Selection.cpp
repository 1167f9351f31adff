#include "venue/Selection.h"

#include "lookup/CandidateLookup.h"
#include "lookup/IdText.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "venue/Rooms.h"
#include "ticket/TicketValues.h"

#include <QFile>
#include <QFileInfo>

#include <unordered_set>

namespace {

constexpr size_t kAdmissionNumber = 2;

}  // namespace

std::optional<std::pair<int, int>> parsePart(const QString& text)
{
    const QStringList numbers = text.split(u'/');
    if (numbers.size() != 2)
        return std::nullopt;
    bool partOk = false;
    bool partsOk = false;
    const int part = numbers[0].toInt(&partOk);
    const int parts = numbers[1].toInt(&partsOk);
    if (!partOk || !partsOk || parts < 1 || part < 1 || part > parts)
        return std::nullopt;
    return std::make_pair(part, parts);
}

bool Selection::matchesRoom(const std::vector<Text>& values) const
{
    return room_.empty() || rooms::inAskedRoom(room_, roomOf(values[kAdmissionNumber]));
}

Candidate Selection::candidateOf(long long record, std::vector<Text> values) const
{
    Candidate candidate;
    candidate.record = record;
    candidate.room = roomOf(values[kAdmissionNumber]);
    candidate.seat = seatOf(values[kAdmissionNumber]);
    candidate.values = std::move(values);
    return candidate;
}

bool Selection::open(const SelectionRequest& request, const std::function<void(const QString&)>& say)
{
    if (!QFileInfo(request.registerPath).isFile() || !store_.open(textcodec::toText(request.registerPath)) ||
        store_.fields().size() != static_cast<size_t>(kCandidateFieldCount)) {
        say(QStringLiteral(u"%1: 错误：不存在，或不是本程序能读的名册").arg(request.registerPath));
        return false;
    }
    room_ = textcodec::toText(request.room);

    struct Wanted {
        QString id;
        QString where;  // "ids.txt:3" or "参数 2"
    };
    std::vector<Wanted> wanted;
    for (qsizetype i = 0; i < request.ids.size(); ++i)
        wanted.push_back({request.ids[i], QStringLiteral(u"第 %1 个身份证号参数").arg(i + 1)});
    if (!request.idsFile.isEmpty()) {
        QFile file(request.idsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            say(QStringLiteral(u"%1: 错误：无法读取：%2").arg(request.idsFile, file.errorString()));
            return false;
        }
        const QString label = QFileInfo(request.idsFile).fileName();
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QString id = QString::fromUtf8(file.readLine());
            const Text typed = textcodec::toText(id);
            if (trimBlanks(typed).empty())
                continue;
            wanted.push_back({id, QStringLiteral("%1:%2").arg(label).arg(line)});
        }
    }

    byIds_ = !wanted.empty() || !request.idsFile.isEmpty();
    if (byIds_) {
        bool missing = false;
        std::unordered_set<long long> seen;
        for (const Wanted& want : wanted) {
            const Text typed = textcodec::toText(want.id);
            const auto found = findCandidate(store_, typed);
            if (!found) {
                say(QStringLiteral(u"%1: %2：身份证号码“%3”不在名册中")
                        .arg(want.where,
                             request.skipMissing ? QStringLiteral(u"警告") : QStringLiteral(u"错误"),
                             textcodec::fromText(trimBlanks(typed))));
                missing = true;
                continue;
            }
            const long long number = found->record;
            if (!seen.insert(number).second)
                say(QStringLiteral(u"%1: 警告：身份证号码“%2”重复，会打印两次")
                        .arg(want.where, textcodec::fromText(trimBlanks(typed))));
            records_.push_back(number);
        }
        if (missing && !request.skipMissing) {
            missingRefused_ = true;
            return false;
        }
        if (!room_.empty()) {
            std::vector<long long> inRoom;
            for (const long long number : records_)
                if (const auto values = store_.record(number); values && matchesRoom(*values))
                    inRoom.push_back(number);
            records_ = std::move(inRoom);
        }
        total_ = static_cast<long long>(records_.size());
    } else if (room_.empty()) {
        total_ = store_.recordCount();
    } else {
        total_ = 0;
        store_.forEachRecord([this](long long, const std::vector<Text>& values) {
            total_ += matchesRoom(values) ? 1 : 0;
            return true;
        });
    }
    begin_ = total_ * (request.part - 1) / request.parts;
    end_ = total_ * request.part / request.parts;
    return true;
}

bool Selection::forEach(const std::function<bool(const Candidate&)>& visit)
{
    if (byIds_) {
        for (long long i = begin_; i < end_; ++i) {
            const long long number = records_[static_cast<size_t>(i)];
            auto values = store_.record(number);
            if (!values || !visit(candidateOf(number, std::move(*values))))
                return false;
        }
        return true;
    }
    long long index = 0;
    bool stopped = false;
    const bool whole = store_.forEachRecord([&](long long number, const std::vector<Text>& values) {
        if (!matchesRoom(values))
            return true;
        const long long at = index++;
        if (at < begin_)
            return true;
        if (at >= end_)
            return false;
        if (!visit(candidateOf(number, values))) {
            stopped = true;
            return false;
        }
        return true;
    });
    return whole && !stopped;
}
