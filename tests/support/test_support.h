#pragma once

// Small helpers shared by the vault tests: byte strings, byte streams, seeded random data, a fresh
// folder, and a bounded wait for a child process.

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/classic/byte_stream.h"

namespace vorlix::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return bytes;
}

inline std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline Bytes AsBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A stream holding the bytes, at position 0.
inline ByteStream StreamOf(std::string_view bytes) {
    ByteStream stream;
    stream.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    stream.SetPosition(0);
    return stream;
}

inline ByteStream StreamOf(const Bytes& bytes) {
    return StreamOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// All bytes of a stream, whatever its position.
inline Bytes Contents(const ByteStream& stream) {
    return Bytes(stream.Data(), stream.Data() + stream.Size());
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new, empty folder of its own under the system's temporary folder, removed with everything in
// it.
class TempFolder {
public:
    TempFolder() {
#if defined(_WIN32)
        // No mkdtemp: a fresh random name, taken only when nothing has it yet.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("vorlix-vault-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot create a temporary folder");
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlix-vault-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
#endif
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

#if !defined(_WIN32)
// The POSIX helpers: child processes, an unprivileged user.

// How long a test waits for a child process (or for a step of one) before taking it for hung: far
// longer than any of them takes on a slow, busy machine with instrumented code, far shorter than
// CTest's timeout, so that a hang fails with a message of its own.
inline constexpr std::chrono::seconds kChildBound{30};

// Waits for child to end, at most bound, and gives its wait status. A child still running then has
// hung: the test fails, naming what the child is, and the child is killed (its status then says
// SIGKILL).
inline int WaitForChild(pid_t child, std::string_view what,
                        std::chrono::milliseconds bound = kChildBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << what << ": " << std::strerror(errno);
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
    ADD_FAILURE() << what << " did not end within " << bound.count() << " ms; killed it";
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The unprivileged user and group a test drops to when it runs as root (nobody, nogroup).
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Runs body in a child process that, when the tests run as root (as CI does), first drops to the
// unprivileged user, so that file permissions stop it as they stop an ordinary user; folder is
// handed to that user first. The body returns what went wrong, or nothing. The child's result, or
// how it ended, is the result.
inline std::string RunUnprivileged(const std::filesystem::path& folder,
                                   const std::function<std::string()>& body) {
    const bool root = ::geteuid() == 0;
    if (root && ::chown(folder.c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) {
        return "cannot hand the folder to the unprivileged user";
    }
    int report[2];
    if (::pipe(report) != 0) {
        return "cannot make a pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "cannot fork";
    }
    if (child == 0) {
        ::close(report[0]);
        std::string problem;
        if (root && (::setgroups(0, nullptr) != 0 ||
                     ::setresgid(kUnprivilegedGroup, kUnprivilegedGroup, kUnprivilegedGroup) != 0 ||
                     ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)) {
            problem = "cannot drop to the unprivileged user";
        } else {
            problem = body();
        }
        const ssize_t ignored = ::write(report[1], problem.data(), problem.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    std::string problem;
    char buffer[256];
    for (pollfd ready{report[0], POLLIN, 0};
         ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kChildBound).count())) > 0;) {
        const ssize_t got = ::read(report[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        problem.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    const int status = WaitForChild(child, "the unprivileged child");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem += " (the child did not end normally)";
    }
    return problem;
}
#endif


// A vault damaged from some point on, as a crash, a sync tool or a file system leaves it: the text
// cut short there, or the rest of the file overwritten with NUL bytes (whose text then ends
// there too). Refused by every reader, never opened as a shorter document.
struct DamagedCopy {
    std::size_t offset;
    bool zeroFilled;
    std::string bytes;
};

// The damaged copies of a vault text at 160 offsets of every kind, spread over the whole text:
// 40 multiples of 64, 40 of 16 but not 64, 40 of 4 but not 16, 40 odd ones; each cut and each
// zero-filled. The text must be at least 64 * 81 characters long.
inline std::vector<DamagedCopy> DamagedCopies(std::string_view vaultText) {
    const std::size_t stride = vaultText.size() / 81 / 64 * 64;
    EXPECT_GE(stride, 64U) << "a vault text too short for the damage table";
    std::vector<DamagedCopy> copies;
    for (std::size_t k = 0; k < 40; ++k) {
        const std::size_t base = stride * (2 * k + 1);
        const std::size_t offsets[] = {base, base + 16 * (1 + k % 3),
                                       base + 4 * (1 + k % 3 + 4 * (k % 4)), base + 1 + 2 * (k % 32)};
        for (const std::size_t offset : offsets) {
            copies.push_back({offset, false, std::string(vaultText.substr(0, offset))});
            std::string zeroFilled(vaultText);
            std::fill(zeroFilled.begin() + static_cast<std::ptrdiff_t>(offset), zeroFilled.end(),
                      '\0');
            copies.push_back({offset, true, std::move(zeroFilled)});
        }
    }
    return copies;
}

// A text document many blocks long whose bytes are letters, digits, spaces and CR LF: a block of
// it never passes for a final block.
inline std::string NotesDocument(std::size_t lines = 300) {
    std::string document;
    for (std::size_t line = 1; line <= lines; ++line) {
        document += "Line " + std::to_string(line) + " of the notes, kept safe.\r\n";
    }
    return document;
}

}  // namespace vorlix::test
