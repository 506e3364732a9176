#pragma once

// The vault file's steps on Windows, behind the same FileSystem seam as the POSIX ones.

#include "storage/file_system.h"

namespace vorlix {

// Windows' files. The temporary file is always named (Windows has no unnamed files): created with
// CreateFileW under a fresh name in the vault's folder, shared only for deletion while it is open,
// which is the mark RemoveAbandoned leaves alone. A new vault gets an owner-only security descriptor (the
// user and SYSTEM, nothing inherited); an existing one is replaced with ReplaceFileW, which keeps
// its security descriptor, attributes and streams; a new one is put in place with MoveFileExW and
// write-through. Windows has no atomic exchange: Exchange says unsupported, so the caller takes one
// more look right before the replace. The writers' lock is LockFileEx on a hidden lock file in the
// folder, opened delete-on-close, which Windows releases and removes when the process dies. Every
// path goes to Windows as UTF-16 and, when absolute, with the \\?\ prefix, so long paths work.
class WindowsFileSystem : public FileSystem {
public:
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
};

// The name of the writers' lock file in a vault's folder.
inline constexpr std::wstring_view kWritersLockName = L".vorlix-writers.lock";

}  // namespace vorlix
