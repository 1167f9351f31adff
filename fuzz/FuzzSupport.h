#pragma once

// Helpers shared by the fuzz targets and the seed writer. This file and the
// targets hold ASCII only: a narrow literal here is compiled by clang as UTF-8,
// so every text of the program is taken from its own constants (rewritten to
// GB18030 like the rest of its code) or written as explicit bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// "例子.edb" as the file system spells it (UTF-8), written out byte by byte so
// that the targets do not rely on the program's own name conversion.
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

// FUZZ_SKIP_KNOWN=1 lets the targets pass over failures already reported and
// kept as regression seeds in fuzz/crashes/, so that a long run can look for
// new ones instead of stopping at the known ones again and again.
bool skipKnown();

// The private-use code points that glibc's GB18030 table has no bytes for;
// the codec writes "?" for each, as for a lone surrogate.
bool lacksGb18030Bytes(char32_t codePoint);

}  // namespace fuzzsupport
