// fuzz_register: the fuzz input is the register file "例子.edb" found in the
// current folder at start-up. The tool opens it, looks candidates up with the
// search button's own function, scans its records the other way a store is
// read, and closes it. Whatever the bytes are, nothing may crash or hang, a
// search that finds nothing leaves no record current, and the file is left
// exactly as it was.
//
// Nothing may appear beside it either, with one exception: a file whose
// SQLite header asks for WAL mode may get an empty "-wal" and a "-shm". A
// read-only open is a plain SQLite reader, and SQLite's WAL readers need the
// shared-memory index; it makes both files and leaves them when it cannot
// checkpoint. They hold no candidate's data (the -wal must stay empty: the
// tool wrote nothing) and any later reader or writer of the file uses them.

#include "FuzzSupport.h"

#include "lookup/CandidateLookup.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gFolder;
std::string gRegisterPath;
int gStartFolder = -1;  // where libFuzzer keeps its own relative paths

// Typed into the search box: the first candidate of the register the tool
// makes on its first start, with blanks around it as pasted from a sheet; an
// ID that no row holds, so the search runs past every record; nothing.
const Text& seedIdWithBlanks() { return gbk<u"\u3000110105199405164657\t">(); }
const Text& absentId() { return gbk<u"000000000000000000">(); }

// Reads every byte of a text, so that the sanitizers see any read of freed or
// foreign memory behind it; the sums go to a sink the optimiser must keep.
volatile size_t gSink = 0;

size_t touch(TextView text)
{
    size_t sum = text.size();
    for (size_t i = 0; i < text.size(); ++i)
        sum += text.byteAt(i);
    return sum;
}

void checkNothingCurrent(RecordStore& store)
{
    for (int field = 0; field < kCandidateFieldCount; ++field)
        if (!store.readField(fieldName(static_cast<CandidateField>(field))).empty())
            fuzzsupport::failCheck("a search that found nothing left a current record");
}

size_t lookUp(RecordStore& store, TextView typed)
{
    const std::optional<FoundCandidate> candidate = findCandidate(store, typed);
    if (!candidate)
        return 0;
    // Every lookup searches from the first record.
    if (candidate->record < 1)
        fuzzsupport::failCheck("a candidate found lies before the first record");
    if (candidate->values.size() != static_cast<size_t>(kCandidateFieldCount))
        fuzzsupport::failCheck("a candidate found does not have one value per field");
    size_t seen = 0;
    for (const Text& value : candidate->values)
        seen += touch(value);
    return seen;
}

// A search whose condition reads every field of each record and holds for
// none. A file of N bytes cannot hold more than N records, so a scan that
// makes more of them current is going round in circles and would never end;
// failing then says so at once instead of after a time-out.
size_t scanEveryRecord(RecordStore& store, size_t recordBound)
{
    size_t seen = 0;
    size_t records = 0;
    store.goTo(1);
    const bool found = store.search([&] {
        if (++records > recordBound)
            fuzzsupport::failCheck("a search makes more records current than the file holds");
        for (int field = 0; field < kCandidateFieldCount; ++field)
            seen += touch(store.readField(fieldName(static_cast<CandidateField>(field))));
        return false;
    });
    if (found)
        fuzzsupport::failCheck("a search whose condition never holds found a record");
    checkNothingCurrent(store);
    return seen;
}

// The header field SQLite reads to decide whether the file is in WAL mode:
// the read version at offset 19 of a file with SQLite's magic header. SQLite
// reads a file shorter than its header as if zeros followed.
bool asksForWal(const uint8_t* data, size_t size)
{
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
    return size > 19 && std::memcmp(data, kMagic, sizeof kMagic) == 0 && data[19] == 2;
}

struct stat statOf(const std::string& name)
{
    struct stat info {};
    if (::lstat((gFolder + "/" + name).c_str(), &info) != 0)
        fuzzsupport::failCheck("cannot look at a file in the private folder");
    return info;
}

// SQLite gives its -wal and -shm the register's own permissions; nothing
// beside a file of personal data may be readable by more people than it.
bool isWalCompanion(const std::string& name, const struct stat& registerInfo)
{
    const std::string& registerName = fuzzsupport::kRegisterNativeName;
    const bool wal = name == registerName + "-wal";
    if (!wal && name != registerName + "-shm")
        return false;
    const struct stat info = statOf(name);
    const bool widerThanRegister = (info.st_mode & 0777 & ~registerInfo.st_mode) != 0;
    return S_ISREG(info.st_mode) && !widerThanRegister && (!wal || info.st_size == 0);
}

void checkFolder(bool walAllowed)
{
    const struct stat registerInfo = statOf(fuzzsupport::kRegisterNativeName);
    bool stranger = false;
    for (const std::string& name : fuzzsupport::folderEntries(gFolder)) {
        if (name == fuzzsupport::kRegisterNativeName || (walAllowed && isWalCompanion(name, registerInfo)))
            continue;
        std::fprintf(stderr, "left in the folder: %s\n", name.c_str());
        stranger = true;
    }
    if (stranger)
        fuzzsupport::failCheck("files other than the register appeared in its folder");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietQtMessages();
    gFolder = fuzzsupport::makePrivateFolder("fuzz_register");
    gStartFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gStartFolder < 0)
        fuzzsupport::failCheck("cannot hold on to the start folder");
    gRegisterPath = gFolder + "/" + fuzzsupport::kRegisterNativeName;
    // Otherwise every run below would test a file the program never looks at.
    if (FileSystem::nativeName(CandidateRegister::fileName()).toStdString() !=
        fuzzsupport::kRegisterNativeName)
        fuzzsupport::failCheck("the register's file name is not the UTF-8 name the tool uses on disk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::removeFolderContents(gFolder);
    if (!fuzzsupport::writeFile(gRegisterPath, data, size))
        fuzzsupport::failCheck("cannot write the register file");

    // The program works on the current folder; libFuzzer's corpus and crash
    // paths may be relative to the one it was started in, so the run goes
    // into the private folder and comes back.
    if (::chdir(gFolder.c_str()) != 0)
        fuzzsupport::failCheck("cannot enter the private folder");
    {
        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        if (candidates.openOrCreate())
            fuzzsupport::failCheck("openOrCreate made a new register although one was there");
        size_t seen = lookUp(store, seedIdWithBlanks());
        seen += lookUp(store, absentId());
        seen += lookUp(store, Text());
        seen += scanEveryRecord(store, size + 1);
        gSink = seen;
        candidates.close();
    }
    if (::fchdir(gStartFolder) != 0)
        fuzzsupport::failCheck("cannot go back to the start folder");

    std::string after;
    if (!fuzzsupport::readFile(gRegisterPath, after))
        fuzzsupport::failCheck("the register file is gone");
    if (after.size() != size || (size > 0 && std::memcmp(after.data(), data, size) != 0))
        fuzzsupport::failCheck("the register file was changed");
    checkFolder(asksForWal(data, size));
    return 0;
}
