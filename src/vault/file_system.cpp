#include "vault/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// How often a fresh name is tried before giving up; another file taking each of them in turn
// would need to guess names drawn from 62^8 possibilities.
constexpr int kNameAttempts = 100;

// The named temporary file of the save in progress, for RemovePendingTemporaryFile: a fixed buffer
// and a flag, which a signal handler may read. Only one save runs at a time.
char gPendingName[PATH_MAX];
volatile std::sig_atomic_t gPending = 0;

void NotePending(const fs::path& name) {
    gPending = 0;
    const std::string& text = name.native();
    if (text.size() < sizeof gPendingName) {
        std::memcpy(gPendingName, text.c_str(), text.size() + 1);
        gPending = 1;
    }
}

void ForgetPending() {
    gPending = 0;
}

FileResult Failure(std::string_view what, const fs::path& path, int error) {
    std::string reason(what);
    reason += " \"";
    reason += path.string();
    reason += "\": ";
    reason += std::generic_category().message(error);
    return {false, std::move(reason)};
}

FileResult Success() {
    return {true, {}};
}

// The descriptor behind a handle of this file system.
int Descriptor(NativeHandle handle) {
    return static_cast<int>(handle);
}

void CloseQuietly(TemporaryFile& file) {
    if (file.handle != kNoHandle) {
        ::close(Descriptor(file.handle));
        file.handle = kNoHandle;
    }
}

// How often a held folder lock is tried again while waiting for it.
constexpr std::chrono::milliseconds kLockRetry{10};

// A name in folder beginning with namePrefix and ending in eight random letters and digits.
fs::path FreshName(const fs::path& folder, std::string_view namePrefix) {
    static constexpr std::string_view kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string name(namePrefix);
    for (int i = 0; i < 8; ++i) {
        name += kCharacters[pick(random)];
    }
    return folder / name;
}

// Gives the open, unnamed file behind handle the name given; 0 or the error. Through /proc, which
// needs no privilege; AT_EMPTY_PATH, where /proc is not mounted, needs CAP_DAC_READ_SEARCH.
int LinkHandle(NativeHandle file, const fs::path& name) {
    const int handle = Descriptor(file);
    const std::string byHandle = "/proc/self/fd/" + std::to_string(handle);
    if (::linkat(AT_FDCWD, byHandle.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int error = errno;
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        return ::linkat(handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }
    return error;
}

// Whether open refused O_TMPFILE because the file system (or an old kernel) cannot make unnamed
// files, rather than for a reason that would stop a named file too.
bool UnnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Synchronising the folder puts a new name on the disk. The vault is already in place, so a folder
// that cannot be opened or synchronised does not undo the save.
void SynchroniseFolder(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

FileResult TargetExists(const fs::path& target) {
    FileResult result = Failure("cannot create", target, EEXIST);
    result.changedOnDisk = true;
    return result;
}

}  // namespace

FileResult PosixFileSystem::CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                                            fs::perms permissions,
                                            const std::optional<FileOwner>& owner,
                                            TemporaryFile& file) {
    file = TemporaryFile{folder, {}, kNoHandle, false};
    int handle = -1;
    // Owner-only until the permissions below are set, so nobody else can open it meanwhile.
    if (kind_ == TemporaryFiles::UnnamedWherePossible) {
        handle = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    }
    if (handle < 0) {
        if (kind_ == TemporaryFiles::UnnamedWherePossible && !UnnamedFilesUnsupported(errno)) {
            return Failure("cannot create a temporary file in", folder, errno);
        }
        const std::string pattern = (folder / (std::string(namePrefix) + "XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkstemp creates the file exclusively (O_CREAT | O_EXCL) under a fresh name, owner-only.
        handle = ::mkostemp(name.data(), O_CLOEXEC);
        if (handle < 0) {
            return Failure("cannot create a temporary file in", folder, errno);
        }
        file.path = name.data();
        NotePending(file.path);
    }
    file.handle = handle;
    // Held until the file is closed: the mark of a save in progress for RemoveAbandoned. Where
    // the file system has no locks, RemoveAbandoned cannot lock either and removes nothing.
    (void)::flock(handle, LOCK_EX | LOCK_NB);
    if (owner) {
        struct stat info {};
        if (::fstat(handle, &info) != 0 ||
            ((info.st_uid != owner->user || info.st_gid != owner->group) &&
             ::fchown(handle, owner->user, owner->group) != 0)) {
            const int error = errno;
            RemoveTemporary(file);
            return Failure("cannot keep the owner and group of", folder, error);
        }
    }
    // fchmod is not subject to the umask, so the permissions come out exactly as asked. It comes
    // after fchown, which may clear the set-user and set-group bits.
    if (::fchmod(handle, static_cast<mode_t>(permissions)) != 0) {
        const int error = errno;
        RemoveTemporary(file);
        return Failure("cannot set the permissions of a temporary file in", folder, error);
    }
    return Success();
}

FileResult PosixFileSystem::Write(TemporaryFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(Descriptor(file.handle), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure("cannot write a temporary file in", file.folder, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Success();
}

FileResult PosixFileSystem::Flush(TemporaryFile& file) {
    if (::fsync(Descriptor(file.handle)) != 0) {
        return Failure("cannot flush a temporary file in", file.folder, errno);
    }
    return Success();
}

FileResult PosixFileSystem::Name(TemporaryFile& file, std::string_view namePrefix) {
    if (!file.path.empty()) {
        return Success();
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = FreshName(file.folder, namePrefix);
        const int error = LinkHandle(file.handle, name);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            return Failure("cannot name a temporary file in", file.folder, error);
        }
        file.path = name;
        NotePending(file.path);
        return Success();
    }
    return Failure("cannot name a temporary file in", file.folder, EEXIST);
}

FileResult PosixFileSystem::Rename(TemporaryFile& file, const fs::path& target,
                                   bool replaceExisting) {
    if (file.path.empty()) {
        // An unnamed file can only be given a first name, which never replaces anything.
        if (replaceExisting) {
            return Failure("cannot replace", target, EINVAL);
        }
        const int error = LinkHandle(file.handle, target);
        if (error == EEXIST) {
            return TargetExists(target);
        }
        if (error != 0) {
            return Failure("cannot create", target, error);
        }
    } else if (replaceExisting) {
        if (std::rename(file.path.c_str(), target.c_str()) != 0) {
            return Failure("cannot replace", target, errno);
        }
    } else if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            return TargetExists(target);
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return Failure("cannot create", target, errno);
        }
        // A file system without RENAME_NOREPLACE: a hard link also never replaces a file.
        if (::link(file.path.c_str(), target.c_str()) != 0) {
            return errno == EEXIST ? TargetExists(target) : Failure("cannot create", target, errno);
        }
        if (::unlink(file.path.c_str()) != 0) {
            return Failure("cannot remove the temporary file", file.path, errno);
        }
    }
    file.path.clear();
    ForgetPending();
    // The bytes are on the disk (Flush) and the vault is in place: what close says no longer
    // changes the outcome.
    CloseQuietly(file);
    SynchroniseFolder(target);
    return Success();
}

FileResult PosixFileSystem::Exchange(TemporaryFile& file, const fs::path& target) {
    if (file.path.empty()) {
        return Failure("cannot exchange an unnamed file with", target, EINVAL);
    }
    // While the name holds the previous vault, an ending signal must not delete it: it may be
    // another program's version that is about to be put back.
    ForgetPending();
    if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (!file.holdsPrevious) {
            NotePending(file.path);
        }
        FileResult result = Failure("cannot replace", target, error);
        result.unsupported = error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
        result.changedOnDisk = error == ENOENT;
        return result;
    }
    file.holdsPrevious = !file.holdsPrevious;
    if (!file.holdsPrevious) {
        NotePending(file.path);
    }
    return Success();
}

FileResult PosixFileSystem::FinishExchange(TemporaryFile& file, const fs::path& target) {
    // The new vault is in place: whatever happens to the previous one, the save counts. A name
    // that cannot be deleted stays unlocked, so the next save removes it as abandoned.
    (void)::unlink(file.path.c_str());
    file.path.clear();
    file.holdsPrevious = false;
    CloseQuietly(file);
    SynchroniseFolder(target);
    return Success();
}

bool PosixFileSystem::LockFolder(const fs::path& folder, FolderLock& lock) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return false;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kFolderLockWait;
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
            lock.handle = handle;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= giveUp) {
            ::close(handle);
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

void PosixFileSystem::UnlockFolder(FolderLock& lock) {
    if (lock.handle != kNoHandle) {
        // Closing the only descriptor of the lock releases it.
        ::close(Descriptor(lock.handle));
        lock.handle = kNoHandle;
    }
}

FileResult PosixFileSystem::RemoveTemporary(TemporaryFile& file) {
    CloseQuietly(file);
    ForgetPending();
    // A name that holds the previous vault after an exchange is never deleted here: that vault
    // may be another program's only copy of its version.
    if (!file.path.empty() && !file.holdsPrevious && ::unlink(file.path.c_str()) != 0 &&
        errno != ENOENT) {
        return Failure("cannot remove the temporary file", file.path, errno);
    }
    return Success();
}

void FileSystem::RemoveAbandoned(const fs::path& /*folder*/, std::string_view /*namePrefix*/) {}

void PosixFileSystem::RemoveAbandoned(const fs::path& folder, std::string_view namePrefix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The names FreshName and mkostemp make: the prefix and eight or six letters and digits.
        if (!name.starts_with(namePrefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(namePrefix.size());
        if ((rest.size() != 8 && rest.size() != 6) ||
            !std::all_of(rest.begin(), rest.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            continue;
        }
        const int handle = ::open(entry->path().c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (handle < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        // The lock is free only when no save holds the file open; the name must still lead to the
        // file that was locked.
        if (::fstat(handle, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(handle, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(entry->path().c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlink(entry->path().c_str());
        }
        ::close(handle);
    }
}

void RemovePendingTemporaryFile() noexcept {
    if (gPending != 0) {
        ::unlink(gPendingName);
        gPending = 0;
    }
}

}  // namespace vorlix
