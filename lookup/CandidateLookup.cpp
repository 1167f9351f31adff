#include "lookup/CandidateLookup.h"

#include "lookup/IdText.h"
#include "register/CandidateRegister.h"

namespace {

struct ResultBox {
    Control box;
    const char* field;
};

// The result boxes in the order they are filled.
constexpr ResultBox kResultBoxes[] = {
    {Control::编辑框_姓名, CandidateRegister::kName},
    {Control::编辑框_身份证号码, CandidateRegister::kIdNumber},
    {Control::编辑框_准考证号, CandidateRegister::kAdmissionNumber},
    {Control::编辑框_考试时间, CandidateRegister::kExamTime},
    {Control::编辑框_其他事项, CandidateRegister::kRemarks},
};

}  // namespace

CandidateLookup::CandidateLookup(RecordStore& store, WindowServices& window)
    : store_(store), window_(window)
{
}

void CandidateLookup::findById()
{
    // The search box cannot change while the store scans, so it is read once.
    const Text typedText = window_.text(Control::编辑框1);
    const TextView typed = trimBlanks(typedText);
    const auto idMatches = [&] { return store_.fieldView(CandidateRegister::kIdNumber) == typed; };

    store_.goTo(1);
    const bool found = store_.search(idMatches, CandidateRegister::kIdNumber);
    for (const ResultBox& result : kResultBoxes)
        window_.setText(result.box, found ? store_.readField(result.field) : Text());
    // The writes above count as edits for the save button; a fresh lookup is not one.
    window_.setDisabled(Control::按钮2, true);
}
