#include "storage/recovery_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "storage/vault_file.h"

namespace vorlix {

namespace fs = std::filesystem;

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
    // The time of the file the name leads to, as ReadVaultFile reads it.
    if (::stat(path.c_str(), &info) != 0) {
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
    copy.present = true;
    copy.written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return result;
}

FileResult SetRecoveryCopyAside(const fs::path& vault, fs::path& keptAs) {
    const fs::path copy = RecoveryCopyPath(vault);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    }
    const std::string base = copy.filename().string() + stamp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        keptAs =
            copy.parent_path() / (attempt == 0 ? base : base + "-" + std::to_string(attempt + 1));
        error = ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, keptAs.c_str(), RENAME_NOREPLACE) == 0
                    ? 0
                    : errno;
    }
    if (error != 0) {
        return {false, "cannot move \"" + copy.string() +
                           "\" aside: " + std::generic_category().message(error)};
    }
    return {true, {}};
}

FileResult RemoveRecoveryCopy(const fs::path& vault) {
    const fs::path path = RecoveryCopyPath(vault);
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        return {false, "cannot remove \"" + path.string() + "\": " + error.message()};
    }
    return {true, {}};
}

}  // namespace vorlix
