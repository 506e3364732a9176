#include "vault/vault_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "vault/byte_stream.h"

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// The same bound the operating system puts on chains of symbolic links.
constexpr int kMaxLinkHops = 40;

FileResult Failure(std::string_view what, const fs::path& path, std::string_view why) {
    std::string reason(what);
    reason += " \"";
    reason += path.string();
    reason += "\": ";
    reason += why;
    return {false, std::move(reason)};
}

FileResult Failure(std::string_view what, const fs::path& path, int error) {
    return Failure(what, path, std::generic_category().message(error));
}

FileResult ReadWholeFile(const fs::path& path, std::string& raw) {
    VaultFileReader reader;
    FileResult result = reader.Open(path);
    if (!result) {
        return result;
    }
    raw.reserve(reader.Size());
    PreferLargePages(raw.data(), raw.capacity());
    return reader.ReadPieces([&raw](std::string_view piece) { raw.append(piece); });
}

// Follows path through any symbolic links to the file that is really written, which may not exist
// yet. status receives that file's status (not_found for a new vault).
FileResult ResolveVaultPath(const fs::path& path, fs::path& target, fs::file_status& status) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code error;
        status = fs::symlink_status(current, error);
        if (status.type() == fs::file_type::none) {
            return Failure("cannot examine", current, error.message());
        }
        if (status.type() != fs::file_type::symlink) {
            target = current;
            return {true, {}};
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return Failure("cannot follow the link", current, error.message());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return Failure("cannot follow the link", path, ELOOP);
}

// Whether the text holds a CR, an LF or a NUL: the bytes that normalising would change. A file that
// this system wrote holds none, and is then taken as it is, without a copy.
bool NeedsNormalising(std::string_view raw) {
    // Stretch by stretch, so the three searches share what the first brought into the cache.
    constexpr std::size_t kStretch = 4096;
    for (std::size_t start = 0; start < raw.size(); start += kStretch) {
        const std::string_view stretch = raw.substr(start, kStretch);
        for (const char byte : {'\r', '\n', '\0'}) {
            if (std::memchr(stretch.data(), byte, stretch.size()) != nullptr) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

VaultFileReader::~VaultFileReader() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

FileResult VaultFileReader::Open(const fs::path& path) {
    try {
        path_ = path;
        handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (handle_ < 0) {
            return Failure("cannot open", path, errno);
        }
        struct stat info {};
        if (::fstat(handle_, &info) != 0) {
            return Failure("cannot read", path, errno);
        }
        if (S_ISDIR(info.st_mode)) {
            return Failure("cannot read", path, "it is a folder");
        }
        if (S_ISREG(info.st_mode)) {
            if (static_cast<std::uintmax_t>(info.st_size) > std::string().max_size()) {
                return Failure("cannot read", path, "the file is too large to hold");
            }
            size_ = static_cast<std::size_t>(info.st_size);
        }
        return {true, {}};
    } catch (const std::exception& error) {
        return Failure("cannot read", path, error.what());
    }
}

FileResult VaultFileReader::ReadPieces(const std::function<void(std::string_view piece)>& consume) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(handle_, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure("cannot read", path_, errno);
        }
        if (got == 0) {
            return {true, {}};
        }
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        const std::size_t end = piece.find('\0');
        consume(piece.substr(0, end));
        if (end != std::string_view::npos) {
            return {true, {}};
        }
    }
}

FileResult VaultFileReader::Rewind() {
    if (::lseek(handle_, 0, SEEK_SET) != 0) {
        return Failure("cannot read again", path_, errno);
    }
    return {true, {}};
}

std::string NormaliseLoadedText(std::string_view raw) {
    // Everything from the first NUL on is dropped; cutting first gives the same text as cutting
    // after the line breaks are normalised, since a NUL is never part of a line break.
    raw = raw.substr(0, raw.find('\0'));
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char byte = raw[i];
        if (byte == '\r') {
            text += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
        } else if (byte == '\n') {
            text += "\r\n";
        } else {
            text += byte;
        }
    }
    return text;
}

FileResult ReadVaultFile(const fs::path& path, std::string& vaultText) {
    try {
        std::string raw;
        FileResult result = ReadWholeFile(path, raw);
        if (result) {
            vaultText = NeedsNormalising(raw) ? NormaliseLoadedText(raw) : std::move(raw);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return Failure("cannot read", path, "the file is too large to hold");
    } catch (const std::length_error&) {
        return Failure("cannot read", path, "the file is too large to hold");
    } catch (const std::exception& error) {
        return Failure("cannot read", path, error.what());
    }
}

FileResult WriteVaultFile(const fs::path& path, std::string_view vaultText) {
    PosixFileSystem fileSystem;
    return WriteVaultFile(path, vaultText, fileSystem);
}

FileResult WriteVaultFile(const fs::path& path, std::string_view vaultText,
                          FileSystem& fileSystem) {
    return WriteVaultFileInPieces(
        path, [vaultText](const VaultTextAppender& append) { return append(vaultText); },
        fileSystem);
}

FileResult WriteVaultFileInPieces(const fs::path& path, const VaultTextProducer& produce) {
    PosixFileSystem fileSystem;
    return WriteVaultFileInPieces(path, produce, fileSystem);
}

FileResult WriteVaultFileInPieces(const fs::path& path, const VaultTextProducer& produce,
                                  FileSystem& fileSystem) {
    try {
        fs::path target;
        fs::file_status status;
        FileResult result = ResolveVaultPath(path, target, status);
        if (!result) {
            return result;
        }
        if (status.type() == fs::file_type::directory) {
            return Failure("cannot write", target, "it is a folder");
        }
        const fs::perms permissions = status.type() == fs::file_type::not_found
                                          ? fs::perms::owner_read | fs::perms::owner_write
                                          : status.permissions();
        fs::path folder = target.parent_path();
        if (folder.empty()) {
            folder = ".";
        }

        // The new text goes to a temporary file beside the vault and replaces it in one rename, so
        // the old vault stays whole until the new one is complete on the disk.
        TemporaryFile temporary;
        // Built by appending: GCC 12 mistakes "literal" + std::string for an overlapping copy.
        std::string namePrefix = ".";
        namePrefix.append(target.filename().string()).append(".");
        result = fileSystem.CreateTemporary(folder, namePrefix, permissions, temporary);
        if (!result) {
            return result;
        }
        try {
            result =
                produce([&](std::string_view piece) { return fileSystem.Write(temporary, piece); });
            if (result) {
                result = fileSystem.Flush(temporary);
            }
            if (result) {
                result = fileSystem.Rename(temporary, target);
            }
        } catch (const std::exception& error) {
            result = Failure("cannot write", target, error.what());
        }
        if (!result) {
            const FileResult removed = fileSystem.RemoveTemporary(temporary);
            if (!removed) {
                result.reason += "; " + removed.reason;
            }
        }
        return result;
    } catch (const std::exception& error) {
        return Failure("cannot write", path, error.what());
    }
}

}  // namespace vorlix
