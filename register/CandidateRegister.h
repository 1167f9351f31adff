#pragma once

#include "platform/FileSystem.h"
#include "register/Field.h"
#include "register/RecordStore.h"

#include <vector>

// The register of candidates in the current directory: created and filled on
// the first start, opened for reading on every later one, never changed.
class CandidateRegister {
public:
    static constexpr const char* kFileName = "例子.edb";

    static constexpr const char* kName = "姓名";
    static constexpr const char* kIdNumber = "身份证号码";
    static constexpr const char* kAdmissionNumber = "准考证号";
    static constexpr const char* kExamTime = "考试时间";
    static constexpr const char* kRemarks = "其他事项";

    CandidateRegister(RecordStore& store, const FileSystem& fileSystem);

    // True when this call created and filled a new register.
    bool openOrCreate();
    void close();

    static std::vector<FieldSpec> layout();

private:
    bool createAndPublish();
    void removeAbandonedSeedFiles() const;

    RecordStore& store_;
    const FileSystem& fileSystem_;
};
