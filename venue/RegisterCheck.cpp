#include "venue/RegisterCheck.h"

#include "platform/TextCodec.h"
#include "register/RecordStore.h"
#include "register/RegisterFile.h"
#include "venue/IdTable.h"

#include <QFileInfo>

RegisterCheckReport checkRegister(const QString& path, const Clock& clock,
                                  const std::function<void(const RecordFinding&)>& found)
{
    using Opened = RegisterCheckReport::Opened;
    RegisterCheckReport report;
    if (!QFileInfo(path).isFile()) {
        report.opened = Opened::NotAFile;
        return report;
    }
    RecordStore store;
    if (!store.open(textcodec::toText(path))) {
        report.opened = Opened::NotARegister;
        return report;
    }
    if (store.fields().size() != static_cast<size_t>(kColumnCount)) {
        report.opened = Opened::WrongFieldCount;
        report.fieldCount = static_cast<long long>(store.fields().size());
        return report;
    }
    const CalendarDate today = clock.today();
    IdTable ids;
    IdTable admissionNumbers;
    report.readWhole = store.forEachRecord([&](long long number, const std::vector<Text>& values) {
        std::vector<IncomingValue> incoming;
        for (const Text& value : values)
            incoming.push_back({textcodec::fromText(value), IncomingValue::Stored::Text});
        CheckedCandidate checked = checkCandidate(incoming, today);
        const int record = static_cast<int>(number);
        if (!checked.refused())
            if (const int first = ids.insert(values[1].bytes(), record); first != 0)
                checked.findings.push_back({Finding::Severity::Refusal, Column::IdNumber,
                                            Finding::Kind::RepeatedInRegister, textcodec::fromText(values[1]),
                                            first});
        // As the import warns of it: two candidates sent to one seat.
        if (!checked.refused() && !values[2].empty())
            if (const int first = admissionNumbers.insert(values[2].bytes(), record); first != 0)
                checked.findings.push_back({Finding::Severity::Warning, Column::AdmissionNumber,
                                            Finding::Kind::RepeatedInRegister, textcodec::fromText(values[2]),
                                            first});
        for (const Finding& finding : checked.findings) {
            (finding.severity == Finding::Severity::Refusal ? report.refusals : report.warnings) += 1;
            if (found)
                found({number, finding});
        }
        return true;
    });
    report.records = store.recordCount();
    store.close();
    report.damage = integrityProblems(path);
    return report;
}
