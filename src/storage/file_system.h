#pragma once

// The steps of writing a vault file, behind one small interface so that a test can make any single
// step fail (or fail part-way), or watch the steps in order, and check what a save leaves on disk.
// PosixFileSystem (posix_file_system.h) is the real implementation that WriteVaultFile uses every
// day on Linux.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// The outcome of a file operation; reason says why it failed, for people (empty on success).
struct FileResult {
    bool ok = false;
    std::string reason;
    // Set on a failure that means another program has been at the vault: a save found it no longer
    // holding what was last read or written (changed, removed or created meanwhile), or a vault to
    // be created already stood in its place. Nothing was written.
    bool changedOnDisk = false;
    // Set when the file system cannot do what was asked at all (an atomic exchange, say), so the
    // caller may take another way; nothing was changed.
    bool unsupported = false;

    explicit operator bool() const noexcept { return ok; }
};

// Who owns a file, as the operating system numbers users and groups.
struct FileOwner {
    std::uint32_t user = 0;
    std::uint32_t group = 0;
};

// What a new file is given when it is made: exactly these permissions, and, when original names
// the file it is to replace, that file's owner and group (owner), its access control list and its
// extended attributes. The failures to keep them name original.
struct FileAttributes {
    std::filesystem::perms permissions =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::optional<FileOwner> owner;
    std::filesystem::path original;
};

// An open file or folder as the operating system knows it; kNoHandle when there is none.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// A temporary file while it is written: its folder, its name (empty while it has none) and its
// open handle (kNoHandle once closed). After an exchange with the vault, path names what stood
// in the vault's place until then, and holdsPrevious says so.
struct TemporaryFile {
    std::filesystem::path folder;
    std::filesystem::path path;
    NativeHandle handle = kNoHandle;
    bool holdsPrevious = false;
};

// The lock of a folder's vault writers, held from the last look at the vault through its
// replacement, so that the writers of this program replace the vault one at a time.
struct FolderLock {
    NativeHandle handle = kNoHandle;
};

// How long a writer waits for another writer's lock before it goes on without it; the atomic
// exchange still catches that writer then.
inline constexpr std::chrono::milliseconds kFolderLockWait{2000};

class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // Creates a new, empty file in folder, open for writing: unnamed where the file system can make
    // one (so that nothing is left behind when the program dies before the file is complete),
    // otherwise under a fresh unique name beginning with namePrefix, never opening an existing
    // file. Gives it what attributes says; fails (leaving nothing) when any of it cannot be
    // given.
    virtual FileResult CreateTemporary(const std::filesystem::path& folder,
                                       std::string_view namePrefix,
                                       const FileAttributes& attributes, TemporaryFile& file) = 0;

    // Writes all of bytes at the file's current end.
    virtual FileResult Write(TemporaryFile& file, std::string_view bytes) = 0;

    // Forces the file's bytes to the disk. The file stays open: for an unnamed file its handle is
    // the only way to give it a name, and for any file it holds the lock that tells
    // RemoveAbandoned the file is still being saved.
    virtual FileResult Flush(TemporaryFile& file) = 0;

    // Gives an unnamed file a fresh unique name beginning with namePrefix in its folder, so that a
    // rename can put it in the vault's place; a named file is left as it is.
    virtual FileResult Name(TemporaryFile& file, std::string_view namePrefix) = 0;

    // Puts the file in target's place in one step. With replaceExisting, whatever stands there is
    // replaced; without, target is left alone when it exists and the result says changedOnDisk
    // (an unnamed file then gets target as its first name). The file is closed afterwards.
    virtual FileResult Rename(TemporaryFile& file, const std::filesystem::path& target,
                              bool replaceExisting) = 0;

    // Swaps the named file and target in one step, both staying on the disk: afterwards target
    // is the file, and the file's name holds what target held (holdsPrevious flips). A second
    // exchange undoes the first. Fails without a change when target is gone (changedOnDisk) or
    // when the file system cannot exchange (unsupported).
    virtual FileResult Exchange(TemporaryFile& file, const std::filesystem::path& target) = 0;

    // After an exchange that put the file in target's place: deletes the previous vault, which
    // the file's name now holds, closes the file and puts the change on the disk.
    virtual FileResult FinishExchange(TemporaryFile& file, const std::filesystem::path& target) = 0;

    // Closes the file if it is still open and deletes it if it has a name: the clean-up after a
    // failed step.
    virtual FileResult RemoveTemporary(TemporaryFile& file) = 0;

    // Takes the folder's writer lock, waiting up to kFolderLockWait while another writer holds
    // it. False when it is not held afterwards: still held by another writer after the wait, or
    // a folder that cannot be locked at all. The save then goes on without it.
    virtual bool LockFolder(const std::filesystem::path& folder, FolderLock& lock) = 0;
    virtual void UnlockFolder(FolderLock& lock) = 0;

    // Deletes the temporary files in folder (names beginning with namePrefix) that a save killed
    // in the moment between naming its file and the rename left behind, and only those: a file
    // that a running save holds is left alone. Best effort: what cannot be removed stays, and the
    // save goes on. Nothing by default.
    virtual void RemoveAbandoned(const std::filesystem::path& folder, std::string_view namePrefix);
};

// Deletes the named temporary file of a save in progress, if there is one, so that a program ended
// by a signal leaves nothing behind. Async-signal-safe: meant for the handler of a signal that
// ends the program (see process_guard.h). Unnamed temporary files need nothing: they vanish with
// the program.
void RemovePendingTemporaryFile() noexcept;

// For the implementations: a name in folder beginning with namePrefix and ending in eight random
// letters and digits, the name a save gives its temporary file where it must be named.
std::filesystem::path FreshTemporaryName(const std::filesystem::path& folder,
                                         std::string_view namePrefix);

}  // namespace vorlix
