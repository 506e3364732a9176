#include "storage/vault_file.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "crypto/crypto_memory.h"
#include "format/vault_format.h"
#include "storage/posix_file_system.h"

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// The same bound the operating system puts on chains of symbolic links.
constexpr int kMaxLinkHops = 40;
// What one read of a vault file takes in: large enough that the calls cost little beside the
// copying, small enough to stay in the processor's cache while it is decoded.
constexpr std::size_t kReadPiece = 256 * 1024;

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

FileResult ReadWholeFile(const fs::path& path, std::string& raw, VaultFingerprint& fingerprint) {
    VaultFileReader reader;
    FileResult result = reader.Open(path);
    if (!result) {
        return result;
    }
    std::size_t size = 0;
    result = reader.Size(size);
    if (!result) {
        return result;
    }
    raw.reserve(size);
    PreferLargePages(raw.data(), raw.capacity());
    result = reader.ReadPieces([&raw](std::string_view piece) { raw.append(piece); });
    if (result) {
        fingerprint = reader.Fingerprint();
    }
    return result;
}

FileResult NotRegular(std::string_view what, const fs::path& path, mode_t mode) {
    return Failure(what, path, S_ISDIR(mode) ? "it is a folder" : "it is not a regular file");
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether two looks at a file saw the same file, unchanged: a write or a rename in between
// changes the identity, the size or the change time.
bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

FileResult ChangedOnDisk(const fs::path& target) {
    return {false,
            "will not replace \"" + target.string() +
                "\": another program has changed it since it was read; nothing was written",
            /*changedOnDisk=*/true};
}

// Reads the file behind handle from where it stands, handing each piece to consume until the end
// or until consume says to stop. 0, or the error of a failed read.
int ReadToEnd(int handle, const std::function<bool(std::string_view piece)>& consume) {
    // Not cleared first: every byte handed on was read into it.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
    for (;;) {
        const ssize_t got = ::read(handle, buffer.get(), kReadPiece);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0 || !consume({buffer.get(), static_cast<std::size_t>(got)})) {
            return 0;
        }
    }
}

// Reads the file behind handle at the offsets from at up to to (or to its end, if sooner), without
// moving its reading position, handing each piece to consume until consume says to stop; at ends
// where the reading stopped. 0, or the error of a failed read.
int ReadAt(int handle, std::uint64_t& at, std::uint64_t to,
           const std::function<bool(std::string_view piece)>& consume) {
    // Not cleared first: every byte handed on was read into it.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, kReadPiece));
        const ssize_t got = ::pread(handle, buffer.get(), want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;  // the end, or cut short meanwhile
        }
        at += static_cast<std::uint64_t>(got);
        if (!consume({buffer.get(), static_cast<std::size_t>(got)})) {
            break;
        }
    }
    return 0;
}

// Digests the file behind handle from where it stands to its end into builder, giving what reading
// it would give, but without reading its holes: a sparse file's hole reads as zeros, which are
// added as such. A long sparse tail after the vault text then costs no reading at all. 0, or the
// error of a failed look or read.
int DigestToEnd(int handle, FingerprintBuilder& builder) {
    off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) {
        return errno;
    }
    for (;;) {
        const off_t data = ::lseek(handle, at, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                return errno;
            }
            // Nothing but a hole from here to the end, or the end itself.
            struct stat info {};
            if (::fstat(handle, &info) != 0) {
                return errno;
            }
            if (info.st_size > at) {
                builder.AddZeros(static_cast<std::uint64_t>(info.st_size - at));
            }
            return 0;
        }
        builder.AddZeros(static_cast<std::uint64_t>(data - at));
        // Where the data ends; the end of the file when there is no hole after it.
        const off_t hole = ::lseek(handle, data, SEEK_HOLE);
        if (hole < 0) {
            return errno;
        }
        // A file cut short meanwhile stops the reading early: the next look finds the new end.
        auto reached = static_cast<std::uint64_t>(data);
        if (const int error = ReadAt(handle, reached, static_cast<std::uint64_t>(hole),
                                     [&builder](std::string_view piece) {
                                         builder.Add(piece);
                                         return true;
                                     });
            error != 0) {
            return error;
        }
        at = static_cast<off_t>(reached);
    }
}

// What stood at the vault's place when it was last looked at: nothing, or the file with this
// status.
struct OnDisk {
    bool present = false;
    struct stat info {};
};

// Compares the file at target with expected, byte for byte through its fingerprint. seen receives
// what was there, for the last look just before the rename. The file is read through a handle of
// its own, and a file that changed while it was read counts as changed.
FileResult MatchesLastKnown(const fs::path& target, const VaultFingerprint& expected,
                            OnDisk& seen) {
    const int handle = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        if (errno != ENOENT) {
            return Failure("cannot read", target, errno);
        }
        seen.present = false;
        return expected.Present() ? ChangedOnDisk(target) : FileResult{true, {}};
    }
    FingerprintBuilder builder;
    struct stat after {};
    int error = ::fstat(handle, &seen.info) == 0 ? 0 : errno;
    seen.present = true;
    if (error == 0 && S_ISREG(seen.info.st_mode)) {
        error = DigestToEnd(handle, builder);
    }
    if (error == 0 && ::fstat(handle, &after) != 0) {
        error = errno;
    }
    ::close(handle);
    if (error != 0) {
        return Failure("cannot read", target, error);
    }
    if (!S_ISREG(seen.info.st_mode) || !SameFileUnchanged(seen.info, after) ||
        builder.Finish() != expected) {
        return ChangedOnDisk(target);
    }
    return {true, {}};
}

// The last look before an ordinary rename, where the file system cannot exchange: target must
// still be the very file MatchesLastKnown read.
FileResult StillAsSeen(const fs::path& target, const OnDisk& seen) {
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0) {
        if (errno != ENOENT) {
            return Failure("cannot examine", target, errno);
        }
        return seen.present ? ChangedOnDisk(target) : FileResult{true, {}};
    }
    return seen.present && SameFileUnchanged(seen.info, now) ? FileResult{true, {}}
                                                             : ChangedOnDisk(target);
}

// Whether the file that an exchange took out of the vault's place, now under name, is the one
// MatchesLastKnown read. The exchange itself changes the file's change time, so identity, size
// and modification time tell: a write in place changes the time, a rename the identity.
bool CameOutAsSeen(const fs::path& name, const OnDisk& seen) {
    struct stat now {};
    return ::lstat(name.c_str(), &now) == 0 && now.st_dev == seen.info.st_dev &&
           now.st_ino == seen.info.st_ino && now.st_size == seen.info.st_size &&
           SameTime(now.st_mtim, seen.info.st_mtim);
}

// The user whose rights the file system checks for this process: the one the kernel's own link
// rule compares a link's owner with. setfsuid with an id that is no user's changes nothing and
// gives the current one.
uid_t FileSystemUser() {
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

// Whether the symbolic link at link may be followed, by the rule the kernel keeps for the links it
// follows itself (protected_symlinks): in a sticky folder that everyone may write to, such as the
// system's temporary folder, only a link of the user's own or of the folder's owner. Any other
// link there may have been planted by another user to lead a privileged writer into creating or
// replacing a file where that user could not, or a reader into taking another user's file, and
// the passphrase typed for it, for the vault.
FileResult MayFollow(const fs::path& link) {
    struct stat linkInfo {};
    if (::lstat(link.c_str(), &linkInfo) != 0) {
        return Failure("cannot examine", link, errno);
    }
    fs::path folder = link.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return Failure("cannot examine", folder, errno);
    }
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (!shared || linkInfo.st_uid == FileSystemUser() || linkInfo.st_uid == folderInfo.st_uid) {
        return {true, {}};
    }
    return Failure("will not follow the link", link,
                   "it belongs to another user and lies in a sticky folder that everyone may "
                   "write to");
}

// Follows path through any symbolic links to the file that is really written, which may not exist
// yet, following only the links that MayFollow allows. status receives that file's status
// (not_found for a new vault).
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
        if (FileResult allowed = MayFollow(current); !allowed) {
            return allowed;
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

// Holds the folder's writer lock, when it could be taken, for as long as it lives.
class HeldFolderLock {
public:
    HeldFolderLock(FileSystem& fileSystem, const fs::path& folder)
        : fileSystem_(fileSystem), held_(fileSystem_.LockFolder(folder, lock_)) {}
    ~HeldFolderLock() { fileSystem_.UnlockFolder(lock_); }
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

    bool Held() const noexcept { return held_; }

private:
    FileSystem& fileSystem_;
    FolderLock lock_;
    bool held_;
};

// Whether target is still the temporary file that an exchange put there.
bool StillOurs(const fs::path& target, const TemporaryFile& temporary) {
    struct stat ours {};
    struct stat there {};
    return ::fstat(static_cast<int>(temporary.handle), &ours) == 0 &&
           ::lstat(target.c_str(), &there) == 0 && ours.st_dev == there.st_dev &&
           ours.st_ino == there.st_ino;
}

// Another writer's version that an exchange took out of the vault's place and that cannot be put
// back: it is given a lasting name beside the vault, "Vorlix.bin.kept-" and the temporary name's
// own letters, where no clean-up of temporary files takes it, and the result says where.
FileResult KeepAside(TemporaryFile& temporary, const fs::path& target,
                     std::string_view namePrefix) {
    const std::string temporaryName = temporary.path.filename().string();
    fs::path kept = target.parent_path() / (target.filename().string() + ".kept-" +
                                            temporaryName.substr(namePrefix.size()));
    if (::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) !=
        0) {
        kept = temporary.path;
    }
    temporary.path.clear();
    temporary.holdsPrevious = false;
    FileResult result = ChangedOnDisk(target);
    result.reason = "will not replace \"" + target.string() +
                    "\": other programs replaced it while it was saved; the version one of them "
                    "had put there is kept as \"" +
                    kept.string() + "\"; nothing was written";
    return result;
}

// Replaces the vault that MatchesLastKnown saw (seen) with the named temporary file, unless
// another writer has replaced or changed it since: the two are exchanged, and when what came out
// is not what was seen, exchanged back, leaving the other writer's version in place.
FileResult ExchangeWithSeen(FileSystem& fileSystem, TemporaryFile& temporary,
                            std::string_view namePrefix, const fs::path& target,
                            const OnDisk& seen) {
    FileResult exchanged = fileSystem.Exchange(temporary, target);
    if (exchanged.unsupported) {
        // The old way: one more look, then the rename. Another writer's rename in between goes
        // unseen.
        if (FileResult still = StillAsSeen(target, seen); !still) {
            return still;
        }
        return fileSystem.Rename(temporary, target, /*replaceExisting=*/true);
    }
    if (exchanged.changedOnDisk) {
        return ChangedOnDisk(target);  // the vault went away
    }
    if (!exchanged) {
        return exchanged;
    }
    if (CameOutAsSeen(temporary.path, seen)) {
        return fileSystem.FinishExchange(temporary, target);
    }
    // Putting the other version back swaps out whatever stands in the vault's place: only while
    // that is still this save's file. A third writer may have replaced it meanwhile (one that
    // gave up waiting for the lock); its version then stays, and the one that came out is kept.
    if (!StillOurs(target, temporary) || !fileSystem.Exchange(temporary, target)) {
        return KeepAside(temporary, target, namePrefix);
    }
    return ChangedOnDisk(target);
}

// Puts the complete, flushed temporary file in the vault's place, under the folder's writer lock.
// With expected, only while the vault still holds what expected says: an absent vault is created
// without replacing anything (the rename itself refuses a file that appeared); a present one is
// compared with expected while the temporary file is still unnamed, then exchanged with it.
FileResult PutInPlace(FileSystem& fileSystem, TemporaryFile& temporary, std::string_view namePrefix,
                      const fs::path& folder, const fs::path& target,
                      const VaultFingerprint* expected) {
    const HeldFolderLock lock(fileSystem, folder);
    // Only under the lock: without it, a temporary name may hold the vault that another writer
    // has just exchanged out and may have to put back.
    if (lock.Held()) {
        fileSystem.RemoveAbandoned(folder, namePrefix);
    }
    if (expected != nullptr && !expected->Present()) {
        FileResult created = fileSystem.Rename(temporary, target, /*replaceExisting=*/false);
        return created.changedOnDisk ? ChangedOnDisk(target) : created;
    }
    OnDisk seen;
    if (expected != nullptr) {
        if (FileResult matches = MatchesLastKnown(target, *expected, seen); !matches) {
            return matches;
        }
    }
    if (FileResult named = fileSystem.Name(temporary, namePrefix); !named) {
        return named;
    }
    if (expected == nullptr) {
        return fileSystem.Rename(temporary, target, /*replaceExisting=*/true);
    }
    return ExchangeWithSeen(fileSystem, temporary, namePrefix, target, seen);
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
        // Links are followed as a save follows them, so that a link another user planted in a
        // shared sticky folder is refused here too. The file they lead to is opened without
        // following a link: one put in its place since is refused, not followed unlooked.
        fs::path target;
        fs::file_status status;
        if (FileResult resolved = ResolveVaultPath(path, target, status); !resolved) {
            return resolved;
        }
        // A FIFO would make open wait for a writer, and opening a device can do things of its
        // own: both are refused on a look first. Opening without waiting, and looking again at
        // what was opened, covers a file put in the vault's place between the two.
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0) {
            return Failure("cannot open", path, errno);
        }
        if (!S_ISREG(info.st_mode)) {
            return NotRegular("cannot read", path, info.st_mode);
        }
        handle_ = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (handle_ < 0) {
            return Failure("cannot open", path, errno);
        }
        if (::fstat(handle_, &info) != 0) {
            return Failure("cannot read", path, errno);
        }
        if (!S_ISREG(info.st_mode)) {
            return NotRegular("cannot read", path, info.st_mode);
        }
        if (static_cast<std::uintmax_t>(info.st_size) > std::string().max_size()) {
            return Failure("cannot read", path, "the file is too large to hold");
        }
        size_ = static_cast<std::size_t>(info.st_size);
        std::array<char, kVaultFormatProbeLength> first{};
        std::size_t got = 0;
        while (got < first.size()) {
            const ssize_t count = ::pread(handle_, first.data() + got, first.size() - got,
                                          static_cast<off_t>(got));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return Failure("cannot read", path, errno);
            }
            if (count == 0) {
                break;
            }
            got += static_cast<std::size_t>(count);
        }
        format_ = DetectVaultFormat({first.data(), got});
        return {true, {}};
    } catch (const std::exception& error) {
        return Failure("cannot read", path, error.what());
    }
}

FileResult VaultFileReader::ReadPieces(const std::function<void(std::string_view piece)>& consume,
                                       Fingerprinting fingerprinting,
                                       const std::function<void()>& textEnded) {
    const bool fingerprint = fingerprinting == Fingerprinting::Take;
    FingerprintBuilder builder;
    bool textDone = false;
    // The format is told from the first bytes; a read that brings fewer than that holds them back
    // until more come or the file ends.
    std::optional<VaultFormat> format;
    std::string probe;
    // Hands a piece on as its format says; false once a classic text has ended at a NUL.
    const auto handOn = [&](std::string_view piece) {
        if (*format == VaultFormat::Age) {
            consume(piece);
            return true;
        }
        const std::size_t end = piece.find('\0');
        consume(piece.substr(0, end));
        textDone = end != std::string_view::npos;
        return !textDone;
    };
    int error = ReadToEnd(handle_, [&](std::string_view piece) {
        if (fingerprint) {
            builder.Add(piece);
        }
        if (format) {
            return handOn(piece);
        }
        if (probe.empty() && piece.size() >= kVaultFormatProbeLength) {
            format = DetectVaultFormat(piece);
            return handOn(piece);
        }
        probe.append(piece);
        if (probe.size() < kVaultFormatProbeLength) {
            return true;
        }
        format = DetectVaultFormat(probe);
        return handOn(probe);
    });
    if (error == 0 && !format) {
        format = DetectVaultFormat(probe);
        if (!probe.empty()) {
            handOn(probe);
        }
    }
    if (error == 0 && textDone && fingerprint) {
        if (textEnded) {
            textEnded();
        }
        // The rest is only for the fingerprint: its holes need not be read.
        error = DigestToEnd(handle_, builder);
    }
    if (error != 0) {
        return Failure("cannot read", path_, error);
    }
    if (fingerprint) {
        fingerprint_ = builder.Finish();
    }
    return {true, {}};
}

FileResult VaultFileReader::Size(std::size_t& size) const {
    // A hole reads as zeros, and the text ends at the first: no more room is needed than up to
    // the first hole, however long a sparse tail is. A file system that cannot tell its holes
    // leaves the file's size, which is only a first guess all the same.
    size = size_;
    const off_t here = ::lseek(handle_, 0, SEEK_CUR);
    if (here < 0) {
        return Failure("cannot read", path_, errno);
    }
    if (const off_t hole = ::lseek(handle_, 0, SEEK_HOLE); hole >= 0) {
        size = std::min(size_, static_cast<std::size_t>(hole));
    }
    // The look moves the reading position; it goes back to where it was.
    if (::lseek(handle_, here, SEEK_SET) != here) {
        return Failure("cannot read", path_, errno);
    }
    return {true, {}};
}

FileResult VaultFileReader::ReadTextRange(std::uint64_t from, std::uint64_t to,
                                          const std::function<void(std::string_view piece)>& consume,
                                          bool& textEnded) const {
    textEnded = false;
    const int error = ReadAt(handle_, from, to, [&](std::string_view piece) {
        const std::size_t end = piece.find('\0');
        consume(piece.substr(0, end));
        textEnded = end != std::string_view::npos;
        return !textEnded;
    });
    if (error != 0) {
        return Failure("cannot read", path_, error);
    }
    return {true, {}};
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

std::string TemporaryNamePrefix(const fs::path& vault) {
    // Built by appending: GCC 12 mistakes "literal" + std::string for an overlapping copy.
    std::string prefix = ".";
    prefix.append(vault.filename().string()).append(".saving-");
    return prefix;
}

FileResult ReadVaultFile(const fs::path& path, std::string& vaultText) {
    VaultFingerprint ignored;
    return ReadVaultFile(path, vaultText, ignored);
}

FileResult ReadVaultFile(const fs::path& path, std::string& vaultText,
                         VaultFingerprint& fingerprint) {
    try {
        std::string raw;
        FileResult result = ReadWholeFile(path, raw, fingerprint);
        if (result) {
            const bool classic = DetectVaultFormat(raw) == VaultFormat::Classic;
            vaultText =
                classic && NeedsNormalising(raw) ? NormaliseLoadedText(raw) : std::move(raw);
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

VaultTextProducer WholeVaultText(std::string_view text) {
    return [text](const VaultTextAppender& append) { return append(text); };
}

FileResult WriteVaultFile(const fs::path& path, const VaultTextProducer& produce,
                          const WriteOptions& options) {
    PosixFileSystem operatingSystem;
    FileSystem& fileSystem = options.fileSystem != nullptr ? *options.fileSystem : operatingSystem;
    try {
        fs::path target;
        fs::file_status status;
        FileResult result = ResolveVaultPath(path, target, status);
        if (!result) {
            return result;
        }
        struct stat info {};
        const bool exists = status.type() != fs::file_type::not_found;
        if (exists && ::stat(target.c_str(), &info) != 0) {
            return Failure("cannot examine", target, errno);
        }
        if (exists && !S_ISREG(info.st_mode)) {
            return NotRegular("cannot write", target, info.st_mode);
        }
        const VaultFingerprint* expected =
            options.onChanged == OnChangedVault::Refuse ? options.lastKnown : nullptr;
        // A vault that appeared or went away is seen at once: there is no point writing a file
        // that cannot be put in place.
        if (expected != nullptr && expected->Present() != exists) {
            return ChangedOnDisk(target);
        }
        const bool keep = exists && options.attributes == NewFileAttributes::KeepExisting;
        FileAttributes attributes;
        if (keep) {
            attributes = {static_cast<fs::perms>(info.st_mode) & fs::perms::mask,
                          FileOwner{info.st_uid, info.st_gid}, target};
        }
        fs::path folder = target.parent_path();
        if (folder.empty()) {
            folder = ".";
        }

        // The new text goes to a temporary file beside the vault and replaces it in one rename, so
        // the old vault stays whole until the new one is complete on the disk. The file is made
        // when the first piece of text is ready (a producer may wait long for its input), or at
        // the end for an empty text.
        TemporaryFile temporary;
        bool created = false;
        const std::string namePrefix = TemporaryNamePrefix(target);
        const auto create = [&]() -> FileResult {
            if (created) {
                return {true, {}};
            }
            FileResult made = fileSystem.CreateTemporary(folder, namePrefix, attributes, temporary);
            created = made.ok;
            return made;
        };
        FingerprintBuilder written;
        try {
            result = produce([&](std::string_view piece) {
                if (FileResult made = create(); !made) {
                    return made;
                }
                written.Add(piece);
                return fileSystem.Write(temporary, piece);
            });
            if (result) {
                result = create();
            }
            if (result) {
                result = fileSystem.Flush(temporary);
            }
            if (result) {
                // The expected fingerprint is read only now: a producer may learn it while it
                // works (a check of the old vault beside the sealing).
                result = PutInPlace(fileSystem, temporary, namePrefix, folder, target, expected);
            }
        } catch (const std::exception& error) {
            result = Failure("cannot write", target, error.what());
        }
        if (!result) {
            if (created) {
                const FileResult removed = fileSystem.RemoveTemporary(temporary);
                if (!removed) {
                    result.reason += "; " + removed.reason;
                }
            }
            return result;
        }
        if (options.lastKnown != nullptr) {
            *options.lastKnown = written.Finish();
        }
        return result;
    } catch (const std::exception& error) {
        return Failure("cannot write", path, error.what());
    }
}

}  // namespace vorlix
