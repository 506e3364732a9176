/*
 * Writes, reads, sets aside and deletes a sibling file of the vault. Each operation derives that
 * file's path from the vault's path alone, so they share no state and find the same file as long
 * as callers pass the same path. Text goes through WriteVaultFile and ReadVaultFile; setting aside
 * and deleting act on the file's name and never look at its content.
 */
#include "storage/recovery_copy.h"

#include <ctime>
#include <system_error>

#include "storage/file_looks.h"
#include "storage/vault_file.h"

namespace vorlix {

namespace fs = std::filesystem;

// Links in vault are not resolved: the name is built from the path as given, so "/data/a.bin"
// gives "/data/.a.bin.recovery".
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
    // Cleared first, so a failure or a missing file leaves no text from an earlier call.
    copy = RecoveryCopy{};
    looks::FileLook info;
    // The time of the file the name leads to, as ReadVaultFile reads it.
    if (const std::error_code error = looks::LookAt(path, true, info)) {
        return {false, "cannot examine \"" + path.string() + "\": " + error.message()};
    }
    // Must come before ReadVaultFile, which reports a missing file as an error.
    if (info.kind == looks::FileLook::Kind::Missing) {
        return {true, {}};
    }
    FileResult result = ReadVaultFile(path, copy.vaultText);
    if (!result) {
        return result;
    }
    copy.present = true;
    copy.written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(info.modified)));
    return result;
}

FileResult SetRecoveryCopyAside(const fs::path& vault, fs::path& keptAs) {
    const fs::path copy = RecoveryCopyPath(vault);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (looks::LocalTime(now, local)) {
        std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    }
    const std::string base = copy.filename().string() + stamp;
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first try uses base itself, the second adds "-2", the last "-100".
        keptAs =
            copy.parent_path() / (attempt == 0 ? base : base + "-" + std::to_string(attempt + 1));
        error = looks::RenameNoReplace(copy, keptAs);
        // Another name is tried only while the name was taken.
        looks::FileLook there;
        // If nothing stands at keptAs, the rename failed for another reason, which a new number
        // would not cure.
        if (!error || looks::LookAt(keptAs, false, there) ||
            there.kind == looks::FileLook::Kind::Missing) {
            break;
        }
    }
    if (error) {
        return {false, "cannot move \"" + copy.string() + "\" aside: " + error.message()};
    }
    return {true, {}};
}

FileResult RemoveRecoveryCopy(const fs::path& vault) {
    const fs::path path = RecoveryCopyPath(vault);
    std::error_code error;
    // A missing file sets no error here, so it counts as success.
    fs::remove(path, error);
    if (error) {
        return {false, "cannot remove \"" + path.string() + "\": " + error.message()};
    }
    return {true, {}};
}

}  // namespace vorlix
