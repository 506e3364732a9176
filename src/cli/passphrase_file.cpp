#include "cli/passphrase_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "cli/descriptor_io.h"

namespace vorlix::cli {

namespace {

// Cuts text to its first line, wiping what is cut off: the rest of the file may hold other secrets.
void KeepFirstLine(SecretText& text) {
    auto end = std::find(text.begin(), text.end(), '\n');
    if (end != text.end() && end != text.begin() && *(end - 1) == '\r') {
        --end;
    }
    const auto kept = static_cast<std::size_t>(end - text.begin());
    SecureWipe(text.data() + kept, text.size() - kept);
    text.resize(kept);
}

}  // namespace

StepResult ReadPassphraseFile(const std::filesystem::path& file, SecretText& passphrase) {
    const auto failure = [&](const std::error_code& error) {
        return Failure{ExitStatus::FileError,
                       "cannot read passphrase file \"" + file.string() + "\": " + error.message()};
    };

    // A pipe or process substitution works too, so only the first line is waited for.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failure({errno, std::generic_category()});
    }
    SecretText text;
    const std::error_code error = ReadThroughFirstLineFeed(fd, text);
    ::close(fd);
    if (error) {
        return failure(error);
    }
    KeepFirstLine(text);
    passphrase = std::move(text);
    return std::nullopt;
}

}  // namespace vorlix::cli
