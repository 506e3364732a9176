/*
 * Encrypts test documents straight into the vault file, and decrypts vault bytes into a format and
 * document that one assertion can compare. Reading detects the format from the bytes rather than
 * taking it from the test, so a save in the wrong format shows up as a mismatch.
 */
#pragma once

// Strong vaults (age files) for whole runs: made for a test and read back from the disk in either
// format, without the controller.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "format/age/age_vault.h"
#include "format/classic/vault_document.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {

// What a vault file holds: its format, and its document when the passphrase opens it.
struct VaultOnDisk {
    VaultFormat format = VaultFormat::Classic;
    // Stays nullopt when decryption fails; a vault that opens to an empty text holds "" instead,
    // and the two compare unequal.
    std::optional<std::string> document;
    bool operator==(const VaultOnDisk&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an assertion fails, so it must stay in
// the namespace of VaultOnDisk.
inline void PrintTo(const VaultOnDisk& vault, std::ostream* out) {
    *out << (vault.format == VaultFormat::Age ? "strong " : "classic ")
         << (vault.document ? '"' + *vault.document + '"' : std::string("(does not open)"));
}

inline VaultOnDisk OpenVaultBytes(std::string_view bytes, std::string_view passphrase) {
    // substr stops at the end of the bytes, so a file shorter than the probe is passed whole.
    VaultOnDisk vault{DetectVaultFormat(bytes.substr(0, kVaultFormatProbeLength)), std::nullopt};
    if (vault.format == VaultFormat::Age) {
        AgePassphrase key(passphrase);
        AgeDecryptedDocument opened = DecryptAgeDocument(bytes, key);
        if (opened.outcome == OpenOutcome::Opened) {
            vault.document = std::move(opened.document);
        }
        return vault;
    }
    VaultKeyBytes key{};
    DeriveVaultKey(passphrase, key);
    DecryptedDocument opened = DecryptVaultText(bytes, key);
    if (opened.outcome == OpenOutcome::Opened) {
        vault.document = std::move(opened.document);
    }
    return vault;
}

class StrongVaultTest : public VaultFolderTest {
protected:
    static void WriteStrongVault(std::string_view passphrase, std::string_view document) {
        // Each call derives its own wrap from the passphrase.
        WriteRawVault(
            EncryptAgeDocument(document, AgeFileWrap::Derive(passphrase, kScriptedAgeWorkFactor)));
    }

    static void WriteVaultIn(VaultFormat format, std::string_view passphrase,
                             std::string_view document) {
        if (format == VaultFormat::Age) {
            WriteStrongVault(passphrase, document);
        } else {
            WriteVault(passphrase, document);
        }
    }

    static VaultOnDisk VaultUnder(std::string_view passphrase) {
        return OpenVaultBytes(ReadVaultBytes(), passphrase);
    }
};

}  // namespace vorlix::testing
