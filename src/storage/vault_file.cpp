#include "storage/vault_file.h"

#include <algorithm>
#include <array>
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
#include "storage/file_looks.h"

namespace vorlix {

namespace {

namespace fs = std::filesystem;
using looks::FileLook;
using looks::ReadHandle;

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

FileResult Failure(std::string_view what, const fs::path& path, const std::error_code& error) {
    return Failure(what, path, error.message());
}

FileResult Failure(std::string_view what, const fs::path& path, std::errc error) {
    return Failure(what, path, std::make_error_code(error));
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

FileResult NotRegular(std::string_view what, const fs::path& path, const FileLook& look) {
    return Failure(
        what, path,
        look.kind == FileLook::Kind::Folder ? "it is a folder" : "it is not a regular file");
}

FileResult ChangedOnDisk(const fs::path& target) {
    return {false,
            "will not replace \"" + target.string() +
                "\": another program has changed it since it was read; nothing was written",
            /*changedOnDisk=*/true};
}

// Reads the file behind handle from where it stands, handing each piece to consume until the end
// or until consume says to stop.
std::error_code ReadToEnd(const ReadHandle& handle,
                          const std::function<bool(std::string_view piece)>& consume) {
    // Not cleared first: every byte handed on was read into it.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
    for (;;) {
        std::size_t got = 0;
        if (const std::error_code error = handle.ReadNext(buffer.get(), kReadPiece, got)) {
            return error;
        }
        if (got == 0 || !consume({buffer.get(), got})) {
            return {};
        }
    }
}

// Reads the file behind handle at the offsets from at up to to (or to its end, if sooner), without
// moving its reading position, handing each piece to consume until consume says to stop; at ends
// where the reading stopped.
std::error_code ReadAt(const ReadHandle& handle, std::uint64_t& at, std::uint64_t to,
                       const std::function<bool(std::string_view piece)>& consume) {
    // Not cleared first: every byte handed on was read into it.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, kReadPiece));
        std::size_t got = 0;
        if (const std::error_code error = handle.ReadAt(at, buffer.get(), want, got)) {
            return error;
        }
        if (got == 0) {
            break;  // the end, or cut short meanwhile
        }
        at += got;
        if (!consume({buffer.get(), got})) {
            break;
        }
    }
    return {};
}

// Digests the file behind handle from where it stands to its end into builder, giving what reading
// it would give, but without reading its holes: a sparse file's hole reads as zeros, which are
// added as such. A long sparse tail after the vault text then costs no reading at all.
std::error_code DigestToEnd(const ReadHandle& handle, FingerprintBuilder& builder) {
    std::uint64_t at = 0;
    if (const std::error_code error = handle.Position(at)) {
        return error;
    }
    for (;;) {
        bool found = false;
        std::uint64_t data = 0;
        std::uint64_t hole = 0;
        if (const std::error_code error = handle.NextData(at, found, data, hole)) {
            return error;
        }
        if (!found) {
            // Nothing but a hole from here to the end, or the end itself.
            FileLook info;
            if (const std::error_code error = handle.Look(info)) {
                return error;
            }
            if (info.size > at) {
                builder.AddZeros(info.size - at);
            }
            return {};
        }
        builder.AddZeros(data - at);
        // A file cut short meanwhile stops the reading early: the next look finds the new end.
        std::uint64_t reached = data;
        if (const std::error_code error =
                ReadAt(handle, reached, hole, [&builder](std::string_view piece) {
                    builder.Add(piece);
                    return true;
                })) {
            return error;
        }
        at = reached;
    }
}

// What stood at the vault's place when it was last looked at: nothing, or the file with this
// status.
struct OnDisk {
    bool present = false;
    FileLook info;
};

// Compares the file at target with expected, byte for byte through its fingerprint. seen receives
// what was there, for the last look just before the rename. The file is read through a handle of
// its own, and a file that changed while it was read counts as changed. A file that readFrom read
// for expected and that nobody has opened for writing since is known to hold it without being
// read again.
FileResult MatchesLastKnown(const fs::path& target, const VaultFingerprint& expected,
                            const VaultFileReader* readFrom, OnDisk& seen) {
    ReadHandle handle;
    if (const std::error_code opened = handle.Open(target)) {
        FileLook there;
        if (const std::error_code looked = looks::LookAt(target, false, there); looked) {
            return Failure("cannot read", target, looked);
        }
        if (there.kind != FileLook::Kind::Missing) {
            return Failure("cannot read", target, opened);
        }
        seen.present = false;
        return expected.Present() ? ChangedOnDisk(target) : FileResult{true, {}};
    }
    FingerprintBuilder builder;
    FileLook after;
    std::error_code error = handle.Look(seen.info);
    seen.present = true;
    const bool regular = seen.info.kind == FileLook::Kind::Regular;
    if (!error && regular && readFrom != nullptr && readFrom->Fingerprint() == expected &&
        readFrom->UnwrittenSince(seen.info)) {
        return {true, {}};
    }
    if (!error && regular) {
        error = DigestToEnd(handle, builder);
    }
    if (!error) {
        error = handle.Look(after);
    }
    if (error) {
        return Failure("cannot read", target, error);
    }
    if (!regular || !looks::SameFileUnchanged(seen.info, after) || builder.Finish() != expected) {
        return ChangedOnDisk(target);
    }
    return {true, {}};
}

// The last look before an ordinary rename, where the file system cannot exchange: target must
// still be the very file MatchesLastKnown read.
FileResult StillAsSeen(const fs::path& target, const OnDisk& seen) {
    FileLook now;
    if (const std::error_code error = looks::LookAt(target, true, now)) {
        return Failure("cannot examine", target, error);
    }
    if (now.kind == FileLook::Kind::Missing) {
        return seen.present ? ChangedOnDisk(target) : FileResult{true, {}};
    }
    return seen.present && looks::SameFileUnchanged(seen.info, now) ? FileResult{true, {}}
                                                                    : ChangedOnDisk(target);
}

// Whether the file that an exchange took out of the vault's place, now under name, is the one
// MatchesLastKnown read. The exchange itself changes the file's change time, so identity, size
// and modification time tell: a write in place changes the time, a rename the identity.
bool CameOutAsSeen(const fs::path& name, const OnDisk& seen) {
    FileLook now;
    return !looks::LookAt(name, false, now) && now.kind != FileLook::Kind::Missing &&
           looks::SameFileUnwritten(now, seen.info);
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
        if (FileResult allowed = looks::MayFollow(current); !allowed) {
            return allowed;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return Failure("cannot follow the link", current, error.message());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return Failure("cannot follow the link", path, std::errc::too_many_symbolic_link_levels);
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
    FileLook ours;
    FileLook there;
    return !looks::LookAtOpen(temporary.handle, ours) && !looks::LookAt(target, false, there) &&
           there.kind != FileLook::Kind::Missing && looks::SameFile(ours, there);
}

// Another writer's version that an exchange took out of the vault's place and that cannot be put
// back: it is given a lasting name beside the vault, "Vorlix.bin.kept-" and the temporary name's
// own letters, where no clean-up of temporary files takes it, and the result says where.
FileResult KeepAside(TemporaryFile& temporary, const fs::path& target,
                     std::string_view namePrefix) {
    const std::string temporaryName = temporary.path.filename().string();
    fs::path kept = target.parent_path() / (target.filename().string() + ".kept-" +
                                            temporaryName.substr(namePrefix.size()));
    if (looks::RenameNoReplace(temporary.path, kept)) {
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
                      const VaultFingerprint* expected, const VaultFileReader* readFrom) {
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
        if (FileResult matches = MatchesLastKnown(target, *expected, readFrom, seen); !matches) {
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

VaultFileReader::~VaultFileReader() = default;

void VaultFileReader::GuardAgainstWriters() {
    if (handle_.IsOpen()) {
        handle_.Guard();
    }
}

bool VaultFileReader::UnwrittenSince(const FileLook& there) const {
    FileLook mine;
    return handle_.GuardHolds() && !handle_.Look(mine) && looks::SameFile(mine, there) &&
           mine.size == there.size;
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
        FileLook info;
        if (const std::error_code error = looks::LookAt(target, true, info)) {
            return Failure("cannot open", path, error);
        }
        if (info.kind == FileLook::Kind::Missing) {
            return Failure("cannot open", path, std::errc::no_such_file_or_directory);
        }
        if (info.kind != FileLook::Kind::Regular) {
            return NotRegular("cannot read", path, info);
        }
        if (const std::error_code error = handle_.Open(target)) {
            return Failure("cannot open", path, error);
        }
        if (const std::error_code error = handle_.Look(info)) {
            return Failure("cannot read", path, error);
        }
        if (info.kind != FileLook::Kind::Regular) {
            return NotRegular("cannot read", path, info);
        }
        if (info.size > std::string().max_size()) {
            return Failure("cannot read", path, "the file is too large to hold");
        }
        size_ = static_cast<std::size_t>(info.size);
        std::array<char, kVaultFormatProbeLength> first{};
        std::size_t got = 0;
        while (got < first.size()) {
            std::size_t count = 0;
            if (const std::error_code error =
                    handle_.ReadAt(got, first.data() + got, first.size() - got, count)) {
                return Failure("cannot read", path, error);
            }
            if (count == 0) {
                break;
            }
            got += count;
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
    std::error_code error = ReadToEnd(handle_, [&](std::string_view piece) {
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
    if (!error && !format) {
        format = DetectVaultFormat(probe);
        if (!probe.empty()) {
            handOn(probe);
        }
    }
    if (!error && textDone && fingerprint) {
        if (textEnded) {
            textEnded();
        }
        // The rest is only for the fingerprint: its holes need not be read.
        error = DigestToEnd(handle_, builder);
    }
    if (error) {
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
    std::uint64_t here = 0;
    if (const std::error_code error = handle_.Position(here)) {
        return Failure("cannot read", path_, error);
    }
    if (std::uint64_t hole = 0; handle_.FirstHole(hole)) {
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size_, hole));
    }
    // The look moves the reading position; it goes back to where it was.
    if (const std::error_code error = handle_.SetPosition(here)) {
        return Failure("cannot read", path_, error);
    }
    return {true, {}};
}

FileResult VaultFileReader::ReadTextRange(std::uint64_t from, std::uint64_t to,
                                          const std::function<void(std::string_view piece)>& consume,
                                          bool& textEnded) const {
    textEnded = false;
    const std::error_code error = ReadAt(handle_, from, to, [&](std::string_view piece) {
        const std::size_t end = piece.find('\0');
        consume(piece.substr(0, end));
        textEnded = end != std::string_view::npos;
        return !textEnded;
    });
    if (error) {
        return Failure("cannot read", path_, error);
    }
    return {true, {}};
}

FileResult VaultFileReader::Rewind() {
    if (const std::error_code error = handle_.SetPosition(0)) {
        return Failure("cannot read again", path_, error);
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
    std::unique_ptr<FileSystem> operatingSystem;
    if (options.fileSystem == nullptr) {
        operatingSystem = looks::OperatingSystemFiles();
    }
    FileSystem& fileSystem = options.fileSystem != nullptr ? *options.fileSystem : *operatingSystem;
    try {
        fs::path target;
        fs::file_status status;
        FileResult result = ResolveVaultPath(path, target, status);
        if (!result) {
            return result;
        }
        FileLook info;
        const bool exists = status.type() != fs::file_type::not_found;
        if (exists) {
            if (const std::error_code error = looks::LookAt(target, true, info)) {
                return Failure("cannot examine", target, error);
            }
            if (info.kind == FileLook::Kind::Missing) {
                return Failure("cannot examine", target, std::errc::no_such_file_or_directory);
            }
        }
        if (exists && info.kind != FileLook::Kind::Regular) {
            return NotRegular("cannot write", target, info);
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
            attributes = {static_cast<fs::perms>(info.mode) & fs::perms::mask,
                          FileOwner{info.user, info.group}, target};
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
                result = PutInPlace(fileSystem, temporary, namePrefix, folder, target, expected,
                                    options.readFrom);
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
