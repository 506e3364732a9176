#pragma once

// Whole runs look for "Vorlix.bin" in the current directory, so each test runs in a fresh empty
// folder made the current directory for its duration. The helpers prepare and inspect the vault
// file directly, without the controller.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "format/classic/vault_document.h"
#include "storage/recovery_copy.h"
#include "storage/vault_file.h"
#include "support/scripted_window.h"

namespace vorlix::testing {

// Where the editor keeps the recovery copy of the vault in the current directory.
inline const std::filesystem::path kRecoveryCopy = RecoveryCopyPath(kVaultFileName);

class VaultFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlix-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
    }

    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    static std::filesystem::path VaultPath() { return std::filesystem::path(kVaultFileName); }
    static std::filesystem::path KeptVaultPath() { return "kept-aside.bin"; }

    static void WriteRawVault(std::string_view bytes) {
        std::ofstream file(VaultPath(), std::ios::binary | std::ios::trunc);
        file << bytes;
        ASSERT_TRUE(file.good());
    }

    static void WriteVault(std::string_view passphrase, std::string_view document) {
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        WriteRawVault(EncryptDocumentText(document, key));
    }

    static std::string ReadVaultBytes(const std::filesystem::path& path = VaultPath()) {
        std::ifstream file(path, std::ios::binary);
        EXPECT_TRUE(file.is_open());
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static DecryptedDocument OpenVault(std::string_view passphrase) {
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        return DecryptVaultText(ReadVaultBytes(), key);
    }

    // A folder in the vault's place makes every write of the vault fail. The vault waits aside
    // and comes back as it was, so the program finds on the disk what it last loaded or saved.
    static void BlockVault() {
        if (std::filesystem::exists(VaultPath())) {
            std::filesystem::rename(VaultPath(), KeptVaultPath());
        }
        std::filesystem::create_directory(VaultPath());
    }

    static void UnblockVault() {
        std::filesystem::remove(VaultPath());
        if (std::filesystem::exists(KeptVaultPath())) {
            std::filesystem::rename(KeptVaultPath(), VaultPath());
        }
    }

    // Starts a run on a vault holding document under the passphrase "pw" and opens it.
    static void StartOnVault(ScriptedWindow& run, std::string_view document) {
        WriteVault("pw", document);
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        ASSERT_TRUE(run.Form().DocumentOpen());
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace vorlix::testing
