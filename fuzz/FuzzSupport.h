#pragma once

// Helpers shared by the fuzz targets and the seed writer. Narrow literals here
// are UTF-8, as everywhere in the sources: a text of the program is taken from
// its own constants or made by its codec, never written as a narrow literal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// "例子.edb" as the file system spells it (UTF-8), written out byte by byte so
// that the targets check the program's own name conversion against it.
extern const std::string kRegisterNativeName;

// Qt's debug and warning messages (SQLite's complaints about a broken file
// among them) would drown the fuzzer's output and slow it down; they are
// shown only when FUZZ_VERBOSE is set. Fatal messages are always shown.
void quietQtMessages();

// A new empty folder of this process's own under the temp folder, removed
// with everything in it when the process exits normally.
std::string makePrivateFolder(const char* tag);

// Names in a folder, without "." and "..".
std::vector<std::string> folderEntries(const std::string& folder);

void removeFolderContents(const std::string& folder);

bool writeFile(const std::string& path, const uint8_t* data, size_t size);
bool readFile(const std::string& path, std::string& bytes);

[[noreturn]] void failCheck(const char* what);

// The private-use code points that glibc's GB18030 table has no bytes for;
// the codec writes "?" for each, as for a lone surrogate.
bool lacksGb18030Bytes(char32_t codePoint);

}  // namespace fuzzsupport
