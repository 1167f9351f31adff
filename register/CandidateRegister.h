#pragma once

#include "platform/FileSystem.h"
#include "register/FieldDefinition.h"
#include "register/RecordStore.h"

#include <QString>

#include <functional>
#include <vector>

// The register's five fields, in field order.
enum class CandidateField { Name, IdNumber, AdmissionNumber, ExamTime, Remarks };
inline constexpr int kCandidateFieldCount = 5;

// "姓名", "身份证号码", "准考证号", "考试时间", "其他事项".
const Text& fieldName(CandidateField field);

// The register of candidates in the current directory: created and filled on
// the first start, opened for reading on every later one, never changed.
class CandidateRegister {
public:
    // "例子.edb"
    static const Text& fileName();

    CandidateRegister(RecordStore& store, const FileSystem& fileSystem);

    // True when this call created and filled a new register.
    bool openOrCreate();
    void close();

    static std::vector<FieldDefinition> layout();

    // Moments of a first start, for whoever must know how far it got.
    enum class SeedStage { Created, Filling, Published };
    void setStageObserver(std::function<void(SeedStage)> observer) { observer_ = std::move(observer); }

private:
    bool createAndPublish(const QString& path);
    bool fill(TextView seedFile);
    void reached(SeedStage stage) const;

    RecordStore& store_;
    const FileSystem& fileSystem_;
    std::function<void(SeedStage)> observer_;
};
