#pragma once

// What the tests of writing vault files share: the vault a save replaces, what the vault's folder
// holds when a save left nothing else behind, a file's permission bits, and a test run inside a
// folder of its own.

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlix::test {

// The text of the vault that a save replaces.
inline const std::string kOldVault = "b2xkIHZhdWx0";
// The folder's names after a save that left no temporary file behind.
inline const std::vector<std::string> kOnlyTheVault{"Vorlix.bin"};

inline std::filesystem::perms PermissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Runs a test inside a folder of its own, as the editor runs in the user's folder, and goes back.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace vorlix::test
