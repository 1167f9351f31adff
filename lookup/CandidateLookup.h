#pragma once

#include "app/WindowServices.h"
#include "register/RecordStore.h"

// Finds the candidate whose ID number is in the search box and shows the
// record in the result boxes, or empties them when there is none.
class CandidateLookup {
public:
    CandidateLookup(RecordStore& store, WindowServices& window);

    void findById();

private:
    RecordStore& store_;
    WindowServices& window_;
};
