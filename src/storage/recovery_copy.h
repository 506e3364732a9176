#pragma once

// The recovery copy: the editor's unsaved text, kept beside the vault while it is unsaved, so that
// a crash, a signal, the end of the desktop session or a "No" at the close question costs no edit.
// It is a vault file in every respect: the vault's format under the vault's key, so it is as safe
// as the vault and opens with the same passphrase (vorlix-vault open reads it too). Only its owner
// can read it, and it is written as safely as the vault: a crash mid-write leaves the previous
// copy.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/file_system.h"

namespace vorlix {

// ".Vorlix.bin.recovery" beside vault: hidden, and named after the vault it belongs to.
std::filesystem::path RecoveryCopyPath(const std::filesystem::path& vault);

// Writes vaultText, the unsaved text already encrypted under the vault's key, as the recovery
// copy of vault, replacing any earlier copy. The copy is always a new file readable and writable
// by the writing user only. fileSystem: the seam for tests; the operating system's files when
// none is given. Never throws.
FileResult WriteRecoveryCopy(const std::filesystem::path& vault, std::string_view vaultText,
                             FileSystem* fileSystem = nullptr);

struct RecoveryCopy {
    bool present = false;
    std::string vaultText;  // as ReadVaultFile gives it
    std::chrono::system_clock::time_point written;
};

// Reads the recovery copy of vault. No copy is a success with present false. Never throws.
FileResult ReadRecoveryCopy(const std::filesystem::path& vault, RecoveryCopy& copy);

// Deletes the recovery copy of vault; no copy is a success.
FileResult RemoveRecoveryCopy(const std::filesystem::path& vault);

// Moves a recovery copy that this run cannot open (made under another passphrase, or damaged) out
// of the way of this run's copies, to ".Vorlix.bin.recovery-YYYYMMDD-HHMMSS" beside it (a number
// added where that exists), never replacing a file. keptAs receives the new name.
FileResult SetRecoveryCopyAside(const std::filesystem::path& vault, std::filesystem::path& keptAs);

}  // namespace vorlix
