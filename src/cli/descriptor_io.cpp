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

std::error_code ReadFromDescriptor(int fd, SecretText& text, bool stopAtLineFeed) {
    for (;;) {
        const std::size_t used = text.size();
        // Reading straight into the buffer keeps the bytes out of any unwiped temporary.
        text.resize(used + kReadChunk);
        const ssize_t count = ::read(fd, text.data() + used, kReadChunk);
        if (count < 0) {
            const std::error_code error = LastError();
            text.resize(used);
            if (error == std::errc::interrupted) {
                continue;
            }
            return error;
        }
        text.resize(used + static_cast<std::size_t>(count));
        if (count == 0) {
            return {};
        }
        if (stopAtLineFeed &&
            std::memchr(text.data() + used, '\n', static_cast<std::size_t>(count)) != nullptr) {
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
