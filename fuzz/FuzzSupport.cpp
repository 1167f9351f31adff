/*
 * Helpers for fuzz targets: a private temp folder that goes away at exit, whole-file reading and
 * writing on plain file descriptors, and a check that aborts. makePrivateFolder records its folder
 * in gFolder for the exit handler. Trouble with the folder itself ends the process through
 * failCheck, while reading and writing report failure to the caller.
 */
#include "FuzzSupport.h"

#include <utility>

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// Written as bytes, so the name does not depend on the compiler's character set.
const std::string kRegisterNativeName = "\xE4\xBE\x8B\xE5\xAD\x90.edb";

namespace {

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Static, so the environment is looked up once, at the first message, and not for every one.
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose || type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "qt: %s\n", message.toLocal8Bit().constData());
}

// Holds one folder; a later makePrivateFolder puts its own in its place.
std::string gFolder;

void removeFolder()
{
    if (!gFolder.empty()) {
        // The overload with an error code does not throw, which matters in a handler that runs
        // during exit.
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    }
}

}  // namespace

void quietQtMessages() { qInstallMessageHandler(messageHandler); }

std::string makePrivateFolder(const char* tag)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(tag) + ".XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        failCheck("cannot make a private temp folder");
    gFolder = pattern;
    std::atexit(removeFolder);
    return pattern;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        failCheck("cannot list the private folder");
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Leaving these out is vital to removeFolderContents, which deletes every name it gets:
        // ".." would be the parent folder.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void removeFolderContents(const std::string& folder)
{
    // The names are all collected before the first removal, so the listing is not disturbed by it.
    for (const std::string& name : folderEntries(folder)) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder) / name, ignored);
    }
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so done moves on by what was taken; after 4 of 10
        // bytes the next call offers the last 6.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // An error of an earlier write may show only on closing, so the result counts.
    return ::close(fd) == 0;
}

// When a read fails partway, bytes keeps what was read before it; use it only after true.
bool readFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

void failCheck(const char* what)
{
    std::fprintf(stderr, "\n==== FUZZ CHECK FAILED: %s\n", what);
    // abort skips the exit handlers, so the private folder stays behind after a failed check.
    std::abort();
}

bool lacksGb18030Bytes(char32_t codePoint)
{
    // Both ends belong to a range, and a single code point is a range with equal ends: 0xE817 is
    // found in the second one, 0xE819 in none.
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0xE78D, 0xE796}, {0xE816, 0xE818}, {0xE81E, 0xE81E}, {0xE826, 0xE826},
        {0xE82B, 0xE82C}, {0xE831, 0xE832}, {0xE83B, 0xE83B}, {0xE843, 0xE843},
        {0xE854, 0xE855}, {0xE864, 0xE864},
    };
    for (const auto& [first, last] : kRanges)
        if (codePoint >= first && codePoint <= last)
            return true;
    return false;
}

}  // namespace fuzzsupport
