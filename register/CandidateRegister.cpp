#include "register/CandidateRegister.h"

#include "register/SeedCandidates.h"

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
const Text kSeedPrefix = Text(".") + CandidateRegister::kFileName + ".";
constexpr const char* kSeedSuffix = ".seeding";

Text seedFileName(pid_t pid) { return kSeedPrefix + std::to_string(pid) + kSeedSuffix; }

// The process a seed file (or its journal) belongs to; 0 if it is no seed file.
pid_t seedFileOwner(TextView name)
{
    name.remove_prefix(kSeedPrefix.size());
    const size_t end = name.find(kSeedSuffix);
    if (end == TextView::npos)
        return 0;
    const TextView rest = name.substr(end + std::char_traits<char>::length(kSeedSuffix));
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

CandidateRegister::CandidateRegister(RecordStore& store, const FileSystem& fileSystem)
    : store_(store), fileSystem_(fileSystem)
{
}

std::vector<FieldSpec> CandidateRegister::layout()
{
    std::vector<FieldSpec> fields(5);
    const char* names[] = {kName, kIdNumber, kAdmissionNumber, kExamTime, kRemarks};
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].name = names[i];
        fields[i].kind = FieldKind::Text;
    }
    fields[0].width = 6;
    fields[1].width = 18;
    return fields;
}

bool CandidateRegister::openOrCreate()
{
    removeAbandonedSeedFiles();
    if (fileSystem_.exists(kFileName)) {
        store_.open(kFileName);
        return false;
    }
    const bool created = createAndPublish();
    // Whoever published it, the register under the real name is the one to use.
    if (fileSystem_.exists(kFileName))
        store_.open(kFileName);
    return created;
}

bool CandidateRegister::createAndPublish()
{
    const Text seedFile = seedFileName(::getpid());
    if (!store_.create(seedFile, layout()))
        return false;
    store_.open(seedFile, RecordStore::Access::ReadWrite);
    for (const SeedCandidate& candidate : seedCandidates())
        store_.append(seedRecord(candidate));
    if (!store_.close()) {
        qWarning("the new register could not be filled; it is not kept");
        fileSystem_.remove(seedFile);
        return false;
    }
    return fileSystem_.publishNoReplace(seedFile, kFileName) == FileSystem::Publish::Published;
}

void CandidateRegister::removeAbandonedSeedFiles() const
{
    for (const Text& name : fileSystem_.namesStartingWith(kSeedPrefix)) {
        const pid_t owner = seedFileOwner(name);
        if (owner > 0 && processIsGone(owner))
            fileSystem_.remove(name);
    }
}

void CandidateRegister::close() { store_.close(); }
