#pragma once

// The file-system seam on a POSIX system (Linux).

#include <filesystem>
#include <string_view>

#include "storage/file_system.h"

namespace vorlix {

// The operating system's files. The folder lock is an flock on the folder itself, which leaves no
// file behind; the exchange is renameat2 with RENAME_EXCHANGE. The temporary file is an O_TMPFILE
// in the vault's folder where the file system supports it, and holds an exclusive flock while it is
// open, so that a file left by a save that was killed can be told from one that a running save
// still writes. The original's extended attributes are copied one by one, its access control list
// through libacl. After a rename the folder is synchronised too, so the new name is on the disk;
// where the folder cannot be opened or synchronised (some file systems refuse), the rename still
// counts, since the vault is already in place.
class PosixFileSystem : public FileSystem {
public:
    // Which temporary files to make: unnamed where the file system can, or always named, as on a
    // file system that cannot (for tests of that way on any file system).
    enum class TemporaryFiles { UnnamedWherePossible, Named };

    explicit PosixFileSystem(TemporaryFiles kind = TemporaryFiles::UnnamedWherePossible)
        : kind_(kind) {}

    FileResult CreateTemporary(const std::filesystem::path& folder, std::string_view namePrefix,
                               const FileAttributes& attributes, TemporaryFile& file) override;
    FileResult Write(TemporaryFile& file, std::string_view bytes) override;
    FileResult Flush(TemporaryFile& file) override;
    FileResult Name(TemporaryFile& file, std::string_view namePrefix) override;
    FileResult Rename(TemporaryFile& file, const std::filesystem::path& target,
                      bool replaceExisting) override;
    FileResult Exchange(TemporaryFile& file, const std::filesystem::path& target) override;
    FileResult FinishExchange(TemporaryFile& file, const std::filesystem::path& target) override;
    FileResult RemoveTemporary(TemporaryFile& file) override;
    bool LockFolder(const std::filesystem::path& folder, FolderLock& lock) override;
    void UnlockFolder(FolderLock& lock) override;
    void RemoveAbandoned(const std::filesystem::path& folder, std::string_view namePrefix) override;

private:
    TemporaryFiles kind_;
};

}  // namespace vorlix
