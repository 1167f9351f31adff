#include "register/CandidateRegister.h"

#include "register/SeedCandidates.h"

#include "platform/HiddenFile.h"
#include "platform/TextCodec.h"

#include <QtGlobal>

const Text& fieldName(CandidateField field)
{
    static const Text names[kCandidateFieldCount] = {
        gbk<u"姓名">(), gbk<u"身份证号码">(), gbk<u"准考证号">(), gbk<u"考试时间">(), gbk<u"其他事项">(),
    };
    return names[static_cast<int>(field)];
}

const Text& CandidateRegister::fileName() { return gbk<u"例子.edb">(); }

CandidateRegister::CandidateRegister(RecordStore& store, const FileSystem& fileSystem)
    : store_(store), fileSystem_(fileSystem)
{
}

std::vector<FieldDefinition> CandidateRegister::layout()
{
    std::vector<FieldDefinition> fields(kCandidateFieldCount);
    for (int i = 0; i < kCandidateFieldCount; ++i) {
        fields[static_cast<size_t>(i)].name = fieldName(static_cast<CandidateField>(i));
        fields[static_cast<size_t>(i)].kind = FieldKind::Text;
    }
    fields[0].width = 6;
    fields[1].width = 18;
    return fields;
}

bool CandidateRegister::openOrCreate()
{
    const QString path = textcodec::fromText(fileName());
    if (fileSystem_.exists(fileName())) {
        // A copy killed just after publishing leaves its hidden name as a
        // second name of the register.
        HiddenFile::removeAbandoned(path);
        store_.open(fileName());
        return false;
    }
    const bool created = createAndPublish(path);
    // Whoever published it, the register under the real name is the one to use.
    if (fileSystem_.exists(fileName()))
        store_.open(fileName());
    return created;
}

// A register is filled under a hidden name of its own and only then published
// under the real name, so the real name never shows a half-filled register,
// whether the start is killed or another copy starts at the same moment.
bool CandidateRegister::createAndPublish(const QString& path)
{
    HiddenFile seed(path);
    QString error;
    const Text seedFile = textcodec::toText(seed.path());
    if (!seed.reserve(&error) || !store_.create(seedFile, layout()))
        return false;
    reached(SeedStage::Created);
    if (!fill(seedFile)) {
        qWarning("the new register could not be filled; it is not kept");
        store_.close();
        return false;
    }
    const bool published = seed.publish(HiddenFile::Replace::Never).ok();
    if (published)
        reached(SeedStage::Published);
    return published;
}

// Every step is checked: a register that is not complete is never published.
bool CandidateRegister::fill(TextView seedFile)
{
    if (!store_.open(seedFile, RecordStore::Access::ReadWrite))
        return false;
    reached(SeedStage::Filling);
    for (const SeedCandidate& candidate : seedCandidates())
        if (!store_.append(seedRecord(candidate)))
            return false;
    if (!store_.close())
        return false;
    // Read back as the window will read it.
    RecordStore check;
    const bool complete = check.open(seedFile) &&
                          check.recordCount() == static_cast<long long>(seedCandidates().size());
    return check.close() && complete;
}

void CandidateRegister::reached(SeedStage stage) const
{
    if (observer_)
        observer_(stage);
}

void CandidateRegister::close() { store_.close(); }
