#include "register/CandidateRegister.h"

#include "register/SeedCandidates.h"

#include "platform/TextCodec.h"

#include <QtGlobal>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// A register is filled under a hidden name of its own and only then published
// under the real name, so the real name never shows a half-filled register,
// whether the start is killed or another copy starts at the same moment.
// The suffix names the process that fills it.
const Text& seedPrefix()
{
    static const Text prefix =
        Text::fromBytes(".") + CandidateRegister::fileName() + Text::fromBytes(".");
    return prefix;
}
constexpr std::string_view kSeedSuffix = ".seeding";

Text seedFileName(pid_t pid)
{
    return seedPrefix() + Text::fromBytes(std::to_string(pid)) + TextView::fromBytes(kSeedSuffix);
}

// The process a seed file (or its journal) belongs to; 0 if it is no seed file.
pid_t seedFileOwner(TextView seedName)
{
    std::string_view name = seedName.bytes().substr(seedPrefix().size());
    const size_t end = name.find(kSeedSuffix);
    if (end == std::string_view::npos)
        return 0;
    const std::string_view rest = name.substr(end + kSeedSuffix.size());
    if (!rest.empty() && rest != "-journal")
        return 0;
    pid_t pid = 0;
    const auto [last, error] = std::from_chars(name.data(), name.data() + end, pid);
    return error == std::errc() && last == name.data() + end ? pid : 0;
}

// A seed file under this process's own pid is an earlier process's too: this
// one has not begun filling yet.
bool processIsGone(pid_t pid)
{
    return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

}  // namespace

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
    removeAbandonedSeedFiles();
    if (fileSystem_.exists(fileName())) {
        store_.open(fileName());
        return false;
    }
    const bool created = createAndPublish();
    // Whoever published it, the register under the real name is the one to use.
    if (fileSystem_.exists(fileName()))
        store_.open(fileName());
    return created;
}

bool CandidateRegister::createAndPublish()
{
    const Text seedFile = seedFileName(::getpid());
    if (!store_.create(seedFile, layout()))
        return false;
    reached(SeedStage::Created);
    if (!fill(seedFile)) {
        qWarning("the new register could not be filled; it is not kept");
        store_.close();
        fileSystem_.remove(seedFile);
        return false;
    }
    const bool published =
        fileSystem_.publishNoReplace(seedFile, fileName()) == FileSystem::Publish::Published;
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

void CandidateRegister::removeAbandonedSeedFiles() const
{
    for (const Text& name : fileSystem_.namesStartingWith(seedPrefix())) {
        const pid_t owner = seedFileOwner(name);
        if (owner > 0 && processIsGone(owner))
            fileSystem_.remove(name);
    }
}

void CandidateRegister::reached(SeedStage stage) const
{
    if (observer_)
        observer_(stage);
}

void CandidateRegister::close() { store_.close(); }
