#include "lookup/CandidateLookup.h"

#include "lookup/IdText.h"
#include "register/CandidateRegister.h"

namespace {

// The result boxes in the order they are filled, each with its field.
constexpr Control kResultBoxes[kCandidateFieldCount] = {
    Control::NameBox, Control::IdNumberBox, Control::AdmissionNumberBox, Control::ExamTimeBox,
    Control::RemarksBox,
};

}  // namespace

std::optional<FoundCandidate> findCandidate(RecordStore& store, TextView typed)
{
    // Every lookup searches the whole register from its first record.
    const TextView id = trimBlanks(typed);
    store.goTo(1);
    if (!store.searchEqual(fieldName(CandidateField::IdNumber), id))
        return std::nullopt;
    FoundCandidate found{store.currentRecord(), {}};
    for (int field = 0; field < kCandidateFieldCount; ++field)
        found.values.push_back(store.readField(fieldName(static_cast<CandidateField>(field))));
    // On a damaged file the ID column can match while the record itself
    // cannot be read: that is no candidate, not one without a name.
    if (found.values[static_cast<size_t>(CandidateField::IdNumber)] != id)
        return std::nullopt;
    return found;
}

AdmissionNumberMatch findByAdmissionNumber(RecordStore& store, TextView typed)
{
    AdmissionNumberMatch match;
    const TextView number = trimBlanks(typed);
    if (number.empty())
        return match;  // a record without an admission number is nobody's
    const Text& field = fieldName(CandidateField::AdmissionNumber);
    for (auto record = store.firstRecordWhere(field, number); record;
         record = store.firstRecordWhere(field, number, *record + 1)) {
        auto values = store.record(*record);
        if (!values || (*values)[static_cast<size_t>(CandidateField::AdmissionNumber)] != number)
            continue;  // damaged: the column matched, the record cannot be read
        match.candidates.push_back({*record, std::move(*values)});
    }
    if (match.candidates.size() == 1)
        match.found = AdmissionNumberMatch::Found::One;
    else if (match.candidates.size() > 1)
        match.found = AdmissionNumberMatch::Found::Several;
    return match;
}

CandidateLookup::CandidateLookup(RecordStore& store, WindowServices& window)
    : store_(store), window_(window)
{
}

void CandidateLookup::findById()
{
    const std::optional<FoundCandidate> candidate =
        findCandidate(store_, window_.text(Control::SearchBox));
    for (size_t field = 0; field < std::size(kResultBoxes); ++field)
        window_.setText(kResultBoxes[field], candidate ? candidate->values[field] : Text());
    // The writes above count as edits for the save button; a fresh lookup is not one.
    window_.setDisabled(Control::SaveButton, true);
}
