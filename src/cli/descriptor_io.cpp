/*
 * Moves bytes between descriptors and memory, turning errno into error codes. ReadLine gathers its
 * bytes through ReadPiece, which repeats interrupted reads, and leaves the offset just past the
 * line feed, where the next reader goes on. WriteToDescriptor loops until the whole view is out.
 * No state is kept here between calls.
 */
#include "cli/descriptor_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorlix::cli {

namespace {

// What one read of a regular file takes while looking for a line feed.
constexpr std::size_t kFileBlock = 4096;

// Call it right after the failed system call, since a later call may change errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// A failed fstat counts as not regular, so ReadLine falls back to single bytes, which need no
// seek.
bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::error_code ReadLine(int fd, std::size_t maxLength, SecretText& line, LineEnd& end) {
    line.clear();
    // Reading straight into the line keeps the bytes out of any unwiped temporary; its capacity
    // grows geometrically, and every outgrown buffer is wiped.
    const std::size_t block = IsRegularFile(fd) ? kFileBlock : 1;
    for (;;) {
        if (line.size() > maxLength) {
            end = LineEnd::TooLong;
            return {};
        }
        const std::size_t used = line.size();
        // The extra byte leaves room for the line feed of a line exactly maxLength long: with
        // maxLength 10 and 10 bytes held, want is 1.
        const std::size_t want = std::min(block, maxLength + 1 - used);
        line.resize(used + want);
        std::size_t count = 0;
        const std::error_code error = ReadPiece(fd, line.data() + used, want, count);
        line.resize(used + count);
        if (error) {
            return error;
        }
        if (count == 0) {
            end = LineEnd::EndOfData;
            return {};
        }
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(line.data() + used, '\n', count));
        if (lineFeed != nullptr) {
            const auto kept = static_cast<std::size_t>(lineFeed - line.data());
            // With the line feed at index 10 of a first block of 4096 bytes, readPast is 4085 and
            // the offset returns to 11.
            const std::size_t readPast = line.size() - kept - 1;
            if (readPast > 0 && ::lseek(fd, -static_cast<off_t>(readPast), SEEK_CUR) < 0) {
                return LastError();
            }
            // Shrinking a vector leaves the old bytes in its storage, and these may belong to the
            // next passphrase.
            SecureWipe(line.data() + kept, line.size() - kept);
            line.resize(kept);
            end = LineEnd::LineFeed;
            return {};
        }
    }
}

std::error_code ReadPiece(int fd, char* data, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t count = ::read(fd, data, size);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return {};
        }
        const std::error_code error = LastError();
        if (error != std::errc::interrupted) {
            got = 0;
            return error;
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
