#pragma once

// The steps of writing a vault file, behind one small interface so that a test can make any single
// step fail (or fail part-way) and check what a failed save leaves on disk. PosixFileSystem is the
// real implementation that WriteVaultFile uses every day.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorlix {

// The outcome of a file operation; reason says why it failed, for people (empty on success).
struct FileResult {
    bool ok = false;
    std::string reason;

    explicit operator bool() const noexcept { return ok; }
};

// A temporary file while it is written: where it is, and its open handle (-1 once closed).
struct TemporaryFile {
    std::filesystem::path path;
    int handle = -1;
};

class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // Creates a new, empty file in folder whose name begins with namePrefix and is unique, never
    // opening an existing one; gives it exactly the given permissions and opens it for writing.
    virtual FileResult CreateTemporary(const std::filesystem::path& folder,
                                       std::string_view namePrefix,
                                       std::filesystem::perms permissions, TemporaryFile& file) = 0;

    // Writes all of bytes at the file's current end.
    virtual FileResult Write(TemporaryFile& file, std::string_view bytes) = 0;

    // Forces the file's bytes to the disk and closes it.
    virtual FileResult Flush(TemporaryFile& file) = 0;

    // Puts the file in target's place in one step, replacing what was there.
    virtual FileResult Rename(const TemporaryFile& file, const std::filesystem::path& target) = 0;

    // Closes the file if it is still open and deletes it: the clean-up after a failed step.
    virtual FileResult RemoveTemporary(TemporaryFile& file) = 0;
};

// The operating system's files. After a rename the folder is synchronised too, so the new name is
// on the disk; where the folder cannot be opened or synchronised (some file systems refuse), the
// rename still counts, since the vault is already in place.
class PosixFileSystem : public FileSystem {
public:
    FileResult CreateTemporary(const std::filesystem::path& folder, std::string_view namePrefix,
                               std::filesystem::perms permissions, TemporaryFile& file) override;
    FileResult Write(TemporaryFile& file, std::string_view bytes) override;
    FileResult Flush(TemporaryFile& file) override;
    FileResult Rename(const TemporaryFile& file, const std::filesystem::path& target) override;
    FileResult RemoveTemporary(TemporaryFile& file) override;
};

}  // namespace vorlix
