#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "storage/file_looks.h"
#include "storage/posix_file_system.h"

namespace vorlix::looks {

namespace {

namespace fs = std::filesystem;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

void Fill(const struct stat& info, FileLook& look) {
    look.kind = S_ISREG(info.st_mode)   ? FileLook::Kind::Regular
                : S_ISDIR(info.st_mode) ? FileLook::Kind::Folder
                                        : FileLook::Kind::Other;
    look.device = static_cast<std::uint64_t>(info.st_dev);
    look.fileLow = static_cast<std::uint64_t>(info.st_ino);
    look.fileHigh = 0;
    look.size = static_cast<std::uint64_t>(info.st_size);
    look.modified = Nanoseconds(info.st_mtim);
    look.changed = Nanoseconds(info.st_ctim);
    look.mode = static_cast<std::uint32_t>(info.st_mode);
    look.user = static_cast<std::uint32_t>(info.st_uid);
    look.group = static_cast<std::uint32_t>(info.st_gid);
}

int Descriptor(NativeHandle handle) {
    return static_cast<int>(handle);
}

// The user whose rights the file system checks for this process: the one the kernel's own link
// rule compares a link's owner with. setfsuid with an id that is no user's changes nothing and
// gives the current one.
uid_t FileSystemUser() {
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

// The descriptor whose read lease guards a reader against writers (-1: none), and whether the
// system has broken the lease since. Read by the signal handler: lock-free atomics only.
std::atomic<int> guardedHandle{-1};
std::atomic<bool> guardBroken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A program opens the guarded file for writing, or cuts it: the lease is given up at once, so
// that the writer does not wait, and the guard counts as broken.
void OnLeaseBreak(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
    const int saved = errno;
    guardBroken = true;
    const int handle = guardedHandle.load();
    if (handle >= 0) {
        (void)::fcntl(handle, F_SETLEASE, F_UNLCK);
    }
    errno = saved;
}

// File systems on which every write to a file goes through this kernel, so that its lease hears of
// it; a network or user-space file system may be written to from elsewhere.
bool LocalFileSystem(int handle) {
    struct statfs info {};
    if (::fstatfs(handle, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case TMPFS_MAGIC:
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::error_code LookAt(const fs::path& path, bool followLink, FileLook& look) {
    look = FileLook{};
    struct stat info {};
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return errno == ENOENT ? std::error_code{} : LastError();
    }
    Fill(info, look);
    return {};
}

// In a sticky folder that everyone may write to, such as the system's temporary folder, only a
// link of the user's own or of the folder's owner is followed (the kernel's protected_symlinks).
// Any other link there may have been planted by another user to lead a privileged writer into
// creating or replacing a file where that user could not, or a reader into taking another user's
// file, and the passphrase typed for it, for the vault.
FileResult MayFollow(const fs::path& link) {
    const auto failure = [](std::string_view what, const fs::path& path, std::string why) {
        return FileResult{false, std::string(what) + " \"" + path.string() + "\": " + why};
    };
    struct stat linkInfo {};
    if (::lstat(link.c_str(), &linkInfo) != 0) {
        return failure("cannot examine", link, LastError().message());
    }
    fs::path folder = link.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return failure("cannot examine", folder, LastError().message());
    }
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (!shared || linkInfo.st_uid == FileSystemUser() || linkInfo.st_uid == folderInfo.st_uid) {
        return {true, {}};
    }
    return failure("will not follow the link", link,
                   "it belongs to another user and lies in a sticky folder that everyone may "
                   "write to");
}

ReadHandle::~ReadHandle() {
    if (guarded_) {
        guardedHandle = -1;
    }
    if (handle_ != kNoHandle) {
        ::close(Descriptor(handle_));
    }
}

std::error_code ReadHandle::Open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return LastError();
    }
    handle_ = fd;
    return {};
}

std::error_code LookAtOpen(NativeHandle handle, FileLook& look) {
    struct stat info {};
    if (::fstat(Descriptor(handle), &info) != 0) {
        return LastError();
    }
    Fill(info, look);
    return {};
}

std::error_code ReadHandle::Look(FileLook& look) const {
    return LookAtOpen(handle_, look);
}

namespace {

// Runs a read until a signal no longer interrupts it; got is what it read, 0 on an error.
template <class Read>
std::error_code ReadUninterrupted(Read read, std::size_t& got) {
    for (;;) {
        const ssize_t count = read();
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return {};
        }
        if (errno != EINTR) {
            got = 0;
            return LastError();
        }
    }
}

}  // namespace

std::error_code ReadHandle::ReadNext(char* data, std::size_t size, std::size_t& got) const {
    return ReadUninterrupted([&] { return ::read(Descriptor(handle_), data, size); }, got);
}

std::error_code ReadHandle::ReadAt(std::uint64_t offset, char* data, std::size_t size,
                                   std::size_t& got) const {
    return ReadUninterrupted(
        [&] { return ::pread(Descriptor(handle_), data, size, static_cast<off_t>(offset)); },
        got);
}

std::error_code ReadHandle::Position(std::uint64_t& at) const {
    const off_t here = ::lseek(Descriptor(handle_), 0, SEEK_CUR);
    if (here < 0) {
        return LastError();
    }
    at = static_cast<std::uint64_t>(here);
    return {};
}

std::error_code ReadHandle::SetPosition(std::uint64_t at) const {
    if (::lseek(Descriptor(handle_), static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at)) {
        return LastError();
    }
    return {};
}

std::error_code ReadHandle::NextData(std::uint64_t from, bool& found, std::uint64_t& dataStart,
                                     std::uint64_t& dataEnd) const {
    const int fd = Descriptor(handle_);
    const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO) {
            return LastError();
        }
        found = false;  // nothing but a hole from here to the end, or the end itself
        return {};
    }
    // Where the data ends; the end of the file when there is no hole after it.
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) {
        return LastError();
    }
    found = true;
    dataStart = static_cast<std::uint64_t>(data);
    dataEnd = static_cast<std::uint64_t>(hole);
    return {};
}

bool ReadHandle::FirstHole(std::uint64_t& at) const {
    const off_t hole = ::lseek(Descriptor(handle_), 0, SEEK_HOLE);
    if (hole < 0) {
        return false;
    }
    at = static_cast<std::uint64_t>(hole);
    return true;
}

bool ReadHandle::Guard() {
    const int fd = Descriptor(handle_);
    int none = -1;
    if (guarded_ || fd < 0 || !LocalFileSystem(fd) ||
        !guardedHandle.compare_exchange_strong(none, fd)) {
        return guarded_;
    }
    guardBroken = false;
    struct sigaction action {};
    action.sa_sigaction = OnLeaseBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The break is told by SIGIO, caught before the lease is asked for: its default action would
    // end the program.
    if (::sigaction(SIGIO, &action, nullptr) == 0 && ::fcntl(fd, F_SETSIG, SIGIO) == 0 &&
        ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        guarded_ = true;
        return true;
    }
    guardedHandle = -1;
    return false;
}

bool ReadHandle::GuardHolds() const {
    return guarded_ && !guardBroken && ::fcntl(Descriptor(handle_), F_GETLEASE) == F_RDLCK;
}

std::error_code RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return LastError();
    }
    return {};
}

bool LocalTime(std::time_t when, std::tm& local) {
    return ::localtime_r(&when, &local) != nullptr;
}

std::unique_ptr<FileSystem> OperatingSystemFiles() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace vorlix::looks
