#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorlix::cli {

namespace {

// Whether fd is closed; when it is, /dev/null takes its number (the lowest free one, since the
// descriptors below it are open or filled already).
bool FillIfClosed(int fd) noexcept {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
        return false;
    }
    const int filler = ::open("/dev/null", O_RDWR);
    if (filler >= 0 && filler != fd) {
        // Only if a lower one could not be filled either; never leave fd free.
        ::dup2(filler, fd);
        ::close(filler);
    }
    return true;
}

}  // namespace

StandardStreams FillClosedStandardStreams() noexcept {
    StandardStreams streams;
    streams.inputClosed = FillIfClosed(STDIN_FILENO);
    streams.outputClosed = FillIfClosed(STDOUT_FILENO);
    streams.errorClosed = FillIfClosed(STDERR_FILENO);
    return streams;
}

}  // namespace vorlix::cli
