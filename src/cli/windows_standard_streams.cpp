#include <fcntl.h>
#include <io.h>

#include "cli/standard_streams.h"

namespace vorlix::cli {

namespace {

// Whether descriptor fd has no file behind it; when it has none, NUL takes its number, so that
// a later _open does not get it.
bool FillIfClosed(int fd) noexcept {
    if (_get_osfhandle(fd) >= 0) {
        return false;
    }
    const int filler = _open("NUL", _O_RDWR | _O_BINARY);
    if (filler >= 0 && filler != fd) {
        _dup2(filler, fd);
        _close(filler);
    }
    return true;
}

}  // namespace

StandardStreams FillClosedStandardStreams() noexcept {
    StandardStreams streams;
    streams.inputClosed = FillIfClosed(0);
    streams.outputClosed = FillIfClosed(1);
    streams.errorClosed = FillIfClosed(2);
    return streams;
}

}  // namespace vorlix::cli
