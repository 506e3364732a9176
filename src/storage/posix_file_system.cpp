#include "storage/posix_file_system.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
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

// The extended attribute that holds a file's access control list; it is kept through libacl, after
// the permissions are set.
constexpr std::string_view kAccessAclAttribute = "system.posix_acl_access";

// Security labels that a security module gives every new file by its own policy, which an ordinary
// user may not be allowed to set: the new vault then carries the label the policy gives it, as any
// file the user creates does, and the save goes on. Every other attribute that cannot be kept
// fails the save, file capabilities included.
bool LabelledByThePolicy(std::string_view name) {
    return name == "security.selinux" || name == "security.apparmor" ||
           name.starts_with("security.SMACK64");
}

// Calls query with a buffer growing until what it gives fits (it says ERANGE while it does not);
// the size it gave, or -1 with errno set.
ssize_t QueryGrowing(std::vector<char>& buffer,
                     const std::function<ssize_t(char*, std::size_t)>& query) {
    for (;;) {
        const ssize_t needed = query(nullptr, 0);
        if (needed <= 0) {
            return needed;
        }
        buffer.resize(static_cast<std::size_t>(needed));
        const ssize_t got = query(buffer.data(), buffer.size());
        if (got >= 0 || errno != ERANGE) {
            return got;
        }
    }
}

// Copies the extended attributes of the file at original, its access control list aside, to the
// file behind handle. 0, or the error; failedName receives the attribute that could not be kept.
int CopyExtendedAttributes(const fs::path& original, int handle, std::string& failedName) {
    std::vector<char> names;
    const ssize_t listed = QueryGrowing(names, [&](char* buffer, std::size_t size) {
        return ::llistxattr(original.c_str(), buffer, size);
    });
    if (listed < 0) {
        // A file system without extended attributes: there are none to keep.
        return errno == ENOTSUP ? 0 : errno;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name == kAccessAclAttribute) {
            continue;
        }
        const ssize_t got = QueryGrowing(value, [&](char* buffer, std::size_t size) {
            return ::lgetxattr(original.c_str(), name.c_str(), buffer, size);
        });
        if (got < 0) {
            if (errno == ENODATA) {
                continue;  // removed since it was listed
            }
            failedName = name;
            return errno;
        }
        if (::fsetxattr(handle, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) !=
                0 &&
            !((errno == EPERM || errno == EACCES || errno == ENOTSUP) &&
              LabelledByThePolicy(name))) {
            failedName = name;
            return errno;
        }
    }
    return 0;
}

// Gives the file behind handle the access control list of the file at original, when it has more
// than the owner, group and other entries that the permissions already say. Setting it makes the
// permissions' group bits the list's mask, as they were on the original. 0, or the error.
int CopyAccessControlList(const fs::path& original, int handle) {
    const int extended = ::acl_extended_file_nofollow(original.c_str());
    if (extended < 0) {
        // A file system without access control lists: there is none to keep.
        return errno == ENOTSUP ? 0 : errno;
    }
    if (extended == 0) {
        return 0;
    }
    const acl_t list = ::acl_get_file(original.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) {
        return errno;
    }
    const int error = ::acl_set_fd(handle, list) == 0 ? 0 : errno;
    ::acl_free(list);
    return error;
}

}  // namespace

FileResult PosixFileSystem::CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                                            const FileAttributes& attributes, TemporaryFile& file) {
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
    const fs::path& original = attributes.original;
    const auto fail = [&](std::string_view what, const fs::path& about, int error) {
        RemoveTemporary(file);
        return Failure(what, about, error);
    };
    if (const auto& owner = attributes.owner) {
        struct stat info {};
        if (::fstat(handle, &info) != 0 ||
            ((info.st_uid != owner->user || info.st_gid != owner->group) &&
             ::fchown(handle, owner->user, owner->group) != 0)) {
            return fail("cannot keep the owner and group of", original.empty() ? folder : original,
                        errno);
        }
    }
    // The attributes come after fchown, which would drop some of them (file capabilities), and
    // before fchmod, which could take the writer's own right to set them (a read-only vault).
    if (!original.empty()) {
        std::string failedName;
        if (const int error = CopyExtendedAttributes(original, handle, failedName); error != 0) {
            const std::string what =
                failedName.empty() ? std::string("cannot keep the extended attributes of")
                                   : "cannot keep the extended attribute " + failedName + " of";
            return fail(what, original, error);
        }
    }
    // fchmod is not subject to the umask, so the permissions come out exactly as asked. It comes
    // after fchown, which may clear the set-user and set-group bits.
    if (::fchmod(handle, static_cast<mode_t>(attributes.permissions)) != 0) {
        return fail("cannot set the permissions of a temporary file in", folder, errno);
    }
    // Last, since it sets the group bits of the permissions to its mask.
    if (!original.empty()) {
        if (const int error = CopyAccessControlList(original, handle); error != 0) {
            return fail("cannot keep the access control list of", original, error);
        }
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
        const fs::path name = FreshTemporaryName(file.folder, namePrefix);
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

void PosixFileSystem::RemoveAbandoned(const fs::path& folder, std::string_view namePrefix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The names FreshTemporaryName and mkostemp make: the prefix and eight or six letters and digits.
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
