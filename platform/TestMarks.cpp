#include "platform/TestMarks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testmarks {
namespace {

// The socket, looked up once; -1 for none.
int markSocket()
{
    static const int socket = [] {
        const char* named = std::getenv("ADMISSION_TICKET_TEST_MARKS");
        if (!named || !*named)
            return -1;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(named, &end, 10);
        struct stat info {};
        if (errno != 0 || *end != '\0' || number < 0 || number > INT_MAX ||
            ::fstat(static_cast<int>(number), &info) != 0 || !S_ISSOCK(info.st_mode))
            return -1;
        // Not handed on to a program this one starts.
        ::fcntl(static_cast<int>(number), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(number);
    }();
    return socket;
}

// Marks from two threads (an import's reader and its writer) one at a time,
// each with its own answer.
std::mutex gOneAtATime;

}  // namespace

void reach(Mark mark)
{
    const int socket = markSocket();
    if (socket < 0)
        return;
    const std::lock_guard lock(gOneAtATime);
    const char byte = static_cast<char>(mark);
    ssize_t sent;
    // MSG_NOSIGNAL: a test that has gone raises no SIGPIPE here.
    while ((sent = ::send(socket, &byte, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent != 1)
        return;
    char answer;
    while (::recv(socket, &answer, 1, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace testmarks
