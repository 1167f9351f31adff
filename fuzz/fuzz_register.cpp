// fuzz_register: the fuzz input is the register file "例子.edb" found in the
// current folder at start-up. The program opens it, looks a candidate up the
// way the lookup button does (and scans it the other ways a record store
// allows), and closes it. Whatever the bytes are, it must not crash, a search
// that finds nothing must leave no record current, and the file must be left
// exactly as it was with nothing else put into the folder: the register is
// only ever read once it exists.

#include "FuzzSupport.h"

#include "lookup/IdText.h"
#include "platform/FileSystem.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string gFolder;
std::string gRegisterPath;
int gStartFolder = -1;  // where libFuzzer keeps its own relative paths

// The first candidate of the register the tool makes on its first start.
constexpr const char* kSeedId = "110105199405164657";
// An ID number that no row holds, so the scan runs past every record.
constexpr const char* kAbsentId = "000000000000000000";

const char* const kFields[] = {
    CandidateRegister::kName,      CandidateRegister::kIdNumber, CandidateRegister::kAdmissionNumber,
    CandidateRegister::kExamTime,  CandidateRegister::kRemarks,
};

// Reads every byte of a text, so that the sanitizers see any read of freed or
// foreign memory behind it.
size_t touch(const Text& text)
{
    size_t sum = 0;
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    return sum + text.size();
}

// A file of N bytes cannot hold more than N records, so a search whose
// condition runs more often than that is going round in circles and would
// never end; failing here says so at once instead of after a time-out.
size_t gRecordBound = 0;

bool tooManyRecords(size_t& calls)
{
    return ++calls > gRecordBound;
}

void checkNothingCurrent(RecordStore& store)
{
    for (const char* field : kFields)
        if (!store.readField(field).empty())
            fuzzsupport::failCheck("a search that found nothing left a current record");
}

// The lookup button: a scan of the ID column alone that compares views, then
// every field of the record found.
size_t lookUp(RecordStore& store, TextView typedId)
{
    size_t seen = 0;
    const TextView typed = trimBlanks(typedId);
    store.goTo(1);
    size_t calls = 0;
    const bool found = store.search(
        [&] {
            if (tooManyRecords(calls))
                fuzzsupport::failCheck("the lookup's search makes more records current than the file holds");
            return store.fieldView(CandidateRegister::kIdNumber) == typed;
        },
        CandidateRegister::kIdNumber);
    for (const char* field : kFields)
        seen += touch(store.readField(field));
    if (!found)
        checkNothingCurrent(store);
    return seen;
}

// A search that names no field scans whole records; its condition may read
// any of them.
size_t scanWholeRecords(RecordStore& store, TextView id)
{
    size_t seen = 0;
    store.goTo(1);
    size_t calls = 0;
    const bool found = store.search([&] {
        if (tooManyRecords(calls))
            fuzzsupport::failCheck("a whole-record search makes more records current than the file holds");
        for (const char* field : kFields)
            seen += touch(store.readField(field));
        return store.readField(CandidateRegister::kIdNumber) == id;
    });
    if (!found)
        checkNothingCurrent(store);
    return seen;
}

// A condition that names one field may still read the others, and a view
// stays valid until the cursor moves: every view taken for a record must
// still show that record's bytes when the condition looks at them together.
size_t holdViewsDuringScan(RecordStore& store)
{
    size_t seen = 0;
    store.goTo(1);
    size_t calls = 0;
    store.search(
        [&] {
            // Already reported and kept in fuzz/crashes/fuzz_register: on a
            // damaged file, reading a field the scan does not fetch makes
            // SQLite start the scan over. With FUZZ_SKIP_KNOWN the views are
            // checked on the first records only, which is all they need, and
            // such a file costs no more than any other.
            if (fuzzsupport::skipKnown() && calls >= 64)
                return true;
            if (tooManyRecords(calls)) {
                fuzzsupport::failCheck(
                    "a search whose condition reads other fields makes more records current "
                    "than the file holds");
            }
            Text copies[std::size(kFields)];
            TextView views[std::size(kFields)];
            for (size_t i = 0; i < std::size(kFields); ++i)
                copies[i] = store.readField(kFields[i]);
            for (size_t i = 0; i < std::size(kFields); ++i)
                views[i] = store.fieldView(kFields[i]);
            for (size_t i = 0; i < std::size(kFields); ++i) {
                seen += touch(Text(views[i]));
                if (views[i] != copies[i])
                    fuzzsupport::failCheck("a field view changed while the cursor stood still");
            }
            return false;
        },
        CandidateRegister::kIdNumber);
    return seen;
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
    // The GB18030 literals and the name conversion together must give the
    // name the tool uses on disk; otherwise every run below would test a file
    // the program never looks at.
    if (FileSystem::nativeName(CandidateRegister::kFileName).toStdString() !=
        fuzzsupport::kRegisterNativeName)
        fuzzsupport::failCheck("the register's file name is not the UTF-8 name the tool uses on disk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gRecordBound = size + 1;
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
        lookUp(store, kSeedId);
        lookUp(store, kAbsentId);
        scanWholeRecords(store, kSeedId);
        holdViewsDuringScan(store);
        candidates.close();
    }
    if (::fchdir(gStartFolder) != 0)
        fuzzsupport::failCheck("cannot go back to the start folder");

    std::string after;
    if (!fuzzsupport::readFile(gRegisterPath, after))
        fuzzsupport::failCheck("the register file is gone");
    if (after.size() != size || (size > 0 && std::memcmp(after.data(), data, size) != 0))
        fuzzsupport::failCheck("the register file was changed");
    const std::vector<std::string> entries = fuzzsupport::folderEntries(gFolder);
    if (entries.size() != 1) {
        for (const std::string& name : entries)
            if (name != fuzzsupport::kRegisterNativeName)
                std::fprintf(stderr, "left in the folder: %s\n", name.c_str());
        fuzzsupport::failCheck("files other than the register appeared in its folder");
    }
    return 0;
}
