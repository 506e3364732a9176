/*
 * Stores vault text in a hidden, owner-only file beside the vault, reads it back with its
 * modification time and deletes it. The path is derived from the vault's each time, so writing,
 * reading and removing meet at the same file without shared state.
 */
#include "vault/recovery_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "vault/vault_file.h"

namespace vorlix {

namespace fs = std::filesystem;

// For "/a/b.txt" this gives "/a/.b.txt.recovery".
fs::path RecoveryCopyPath(const fs::path& vault) {
    std::string name = ".";
    name.append(vault.filename().string()).append(".recovery");
    return vault.parent_path() / name;
}

FileResult WriteRecoveryCopy(const fs::path& vault, std::string_view vaultText,
                             FileSystem* fileSystem) {
    return WriteVaultFile(RecoveryCopyPath(vault), WholeVaultText(vaultText),
                          {.attributes = NewFileAttributes::OwnerOnly, .fileSystem = fileSystem});
}

FileResult ReadRecoveryCopy(const fs::path& vault, RecoveryCopy& copy) {
    const fs::path path = RecoveryCopyPath(vault);
    copy = RecoveryCopy{};
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Having no copy is a success with present left false; any other error is a failure.
        if (errno == ENOENT) {
            return {true, {}};
        }
        return {false, "cannot examine \"" + path.string() +
                           "\": " + std::generic_category().message(errno)};
    }
    FileResult result = ReadVaultFile(path, copy.vaultText);
    if (!result) {
        return result;
    }
    // Set only once the text has been read, so a failed read leaves it false.
    copy.present = true;
    copy.written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return result;
}

FileResult RemoveRecoveryCopy(const fs::path& vault) {
    const fs::path path = RecoveryCopyPath(vault);
    std::error_code error;
    // A missing file sets no error, so removing an absent copy succeeds.
    fs::remove(path, error);
    if (error) {
        return {false, "cannot remove \"" + path.string() + "\": " + error.message()};
    }
    return {true, {}};
}

}  // namespace vorlix
