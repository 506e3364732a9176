#include "cli/descriptor_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vorlix::cli {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// What a regular file still holds from fd's position on; 0 for anything else (a pipe, a terminal)
// or when the system cannot tell.
std::size_t RemainingBytes(int fd, std::size_t limit) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position >= info.st_size ||
        static_cast<std::uintmax_t>(info.st_size - position) > limit) {
        return 0;
    }
    return static_cast<std::size_t>(info.st_size - position);
}

}  // namespace

std::error_code ReadFromDescriptor(int fd, SecretText& text, bool stopAtLineFeed) {
    // Bytes are read straight into the buffer, so they never pass through an unwiped temporary.
    // The buffer runs ahead of the bytes read (used) and is cut back to them on every return; it
    // only grows when it is full, so a failed growth leaves nothing but read bytes in it.
    std::size_t used = text.size();
    // A regular file is read into one buffer made to hold it and the read that finds its end;
    // anything else grows the buffer geometrically. The first line of a passphrase file is read a
    // chunk at a time, so a large file is not read whole for it.
    std::size_t growth =
        stopAtLineFeed ? kReadChunk : RemainingBytes(fd, text.max_size() - used - 1) + 1;
    for (;;) {
        if (used == text.size()) {
            text.resize(used + std::max(growth, kReadChunk));
            growth = text.size();
        }
        std::size_t room = text.size() - used;
        if (stopAtLineFeed) {
            room = std::min(room, kReadChunk);
        }
        const ssize_t count = ::read(fd, text.data() + used, room);
        if (count < 0) {
            const std::error_code error = LastError();
            if (error == std::errc::interrupted) {
                continue;
            }
            text.resize(used);
            return error;
        }
        const char* fresh = text.data() + used;
        used += static_cast<std::size_t>(count);
        if (count == 0 || (stopAtLineFeed &&
                           std::memchr(fresh, '\n', static_cast<std::size_t>(count)) != nullptr)) {
            text.resize(used);
            return {};
        }
    }
}

std::error_code WriteToDescriptor(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0) {
            const std::error_code error = LastError();
            if (error == std::errc::interrupted) {
                continue;
            }
            return error;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

}  // namespace vorlix::cli
