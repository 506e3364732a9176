#pragma once

// What the vault file's logic asks of the operating system beyond the steps of a save: looking at
// a file, reading one through a handle of its own, moving a file aside without replacing, and the
// guard that tells a reader nobody has written to its file. posix_file_looks.cpp and
// windows_file_looks.cpp implement it; vault_file.cpp and recovery_copy.cpp hold the logic once.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "storage/file_system.h"

namespace vorlix::looks {

// One look at a file: what it is, which file it is, how large, and when it was last written and
// changed. Two looks that agree on all of it saw the same file, unchanged.
struct FileLook {
    enum class Kind { Missing, Regular, Folder, Other };
    Kind kind = Kind::Missing;
    // The file's identity: device and file number (the volume and the 128-bit file id on
    // Windows).
    std::uint64_t device = 0;
    std::uint64_t fileLow = 0;
    std::uint64_t fileHigh = 0;
    std::uint64_t size = 0;
    // Nanoseconds since the start of 1970 (UTC).
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    // Permissions, owner and group as POSIX numbers them (zeros on Windows, where a replace keeps
    // the security descriptor by itself).
    std::uint32_t mode = 0;
    std::uint32_t user = 0;
    std::uint32_t group = 0;
};

// Whether the two looks saw the same file (identity alone).
inline bool SameFile(const FileLook& a, const FileLook& b) {
    return a.device == b.device && a.fileLow == b.fileLow && a.fileHigh == b.fileHigh;
}
// Whether they saw the same file with the same size and modification time, which a write in
// place changes (the change time is left out: an exchange itself changes it).
inline bool SameFileUnwritten(const FileLook& a, const FileLook& b) {
    return SameFile(a, b) && a.size == b.size && a.modified == b.modified;
}
// The same with the change time: a write or a rename in between changes one of them.
inline bool SameFileUnchanged(const FileLook& a, const FileLook& b) {
    return SameFileUnwritten(a, b) && a.changed == b.changed;
}

// Looks at the file path names, following a symbolic link at its end when followLink says so.
// A missing file is no error: kind is Missing.
std::error_code LookAt(const std::filesystem::path& path, bool followLink, FileLook& look);

// Looks at the file behind an open handle (a temporary file's, say).
std::error_code LookAtOpen(NativeHandle handle, FileLook& look);

// Whether the symbolic link at link may be followed: the kernel's rule for links in sticky
// folders that everyone may write to, where the system has such folders. Fails with the reason.
FileResult MayFollow(const std::filesystem::path& link);

// A file opened for reading, closed with the object. Open never waits (a FIFO, say) and never
// follows a link at the end of the path.
class ReadHandle {
public:
    ReadHandle() = default;
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    ~ReadHandle();

    std::error_code Open(const std::filesystem::path& path);
    bool IsOpen() const noexcept { return handle_ != kNoHandle; }
    NativeHandle Native() const noexcept { return handle_; }

    std::error_code Look(FileLook& look) const;
    // Reads what comes next, at most size bytes; got is 0 at the end.
    std::error_code ReadNext(char* data, std::size_t size, std::size_t& got) const;
    // Reads at offset without moving the reading position; got is 0 at the end.
    std::error_code ReadAt(std::uint64_t offset, char* data, std::size_t size,
                           std::size_t& got) const;
    std::error_code Position(std::uint64_t& at) const;
    std::error_code SetPosition(std::uint64_t at) const;
    // The next stretch of data at or after from, up to the next hole or the end: found is false
    // when only a hole or nothing follows. A system that cannot tell its holes gives all of the
    // rest as data.
    std::error_code NextData(std::uint64_t from, bool& found, std::uint64_t& dataStart,
                             std::uint64_t& dataEnd) const;
    // Where the first hole begins (the size when there is none); false when the system cannot
    // tell.
    bool FirstHole(std::uint64_t& at) const;

    // The guard against writers (see VaultFileReader::GuardAgainstWriters): true when it was
    // granted. Only one handle of the process holds it.
    bool Guard();
    // Whether the guard still holds: nobody has opened the file for writing since it was taken.
    bool GuardHolds() const;

private:
    NativeHandle handle_ = kNoHandle;
    bool guarded_ = false;
    // Where ReadNext goes on, on a system whose reads at an offset move the handle's own position.
    mutable std::uint64_t position_ = 0;
};

// Gives the file at from the name to, unless something already has that name (an error then).
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The local time of when, as localtime_r gives it; false when it cannot be had.
bool LocalTime(std::time_t when, std::tm& local);

// The operating system's own file system for the steps of a save.
std::unique_ptr<FileSystem> OperatingSystemFiles();

}  // namespace vorlix::looks
