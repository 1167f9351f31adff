#pragma once

#include "services/WindowServices.h"
#include "register/RecordStore.h"

#include <optional>
#include <vector>

struct FoundCandidate {
    long long record;
    std::vector<Text> values;  // in field order
};

// The candidate whose ID number is the typed text without the blanks around
// it: the first such record of the register, in record order. The comparison
// is exact: byte for byte, case-sensitive.
std::optional<FoundCandidate> findCandidate(RecordStore& store, TextView typed);

// The candidates holding an admission number. Unlike an ID number, one
// admission number may be several candidates' (a register the import warned
// about), and a desk that looks one up must see that rather than the first.
struct AdmissionNumberMatch {
    enum class Found { None, One, Several };
    Found found = Found::None;
    std::vector<FoundCandidate> candidates;  // every one holding it, in record order
};

// The records whose admission number is the typed text without the blanks
// around it, compared exactly. An import indexes the field; a register made
// before that is searched record by record, with the same answer.
AdmissionNumberMatch findByAdmissionNumber(RecordStore& store, TextView typed);

// Answers the search button: shows the candidate of the ID number in the
// search box in the result boxes, or empties them when there is none.
class CandidateLookup {
public:
    CandidateLookup(RecordStore& store, WindowServices& window);

    void findById();

private:
    RecordStore& store_;
    WindowServices& window_;
};
