#include "cli/descriptor_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlix::cli {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code ReadThroughFirstLineFeed(int fd, SecretText& text) {
    for (;;) {
        const std::size_t used = text.size();
        // Reading straight into the buffer keeps the bytes out of any unwiped temporary; its
        // capacity grows geometrically, and every outgrown buffer is wiped.
        text.resize(used + kReadChunk);
        std::size_t count = 0;
        const std::error_code error = ReadPiece(fd, text.data() + used, kReadChunk, count);
        text.resize(used + count);
        if (error) {
            return error;
        }
        if (count == 0 || std::memchr(text.data() + used, '\n', count) != nullptr) {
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
