#pragma once

// The one place that chooses a vault's format. It opens a vault text of either format, told from
// its first bytes, and seals a document in the format asked for, as a whole text or piece by
// piece; the editor and the tool call it and never branch on the format themselves, they only
// pass along the format a user asked for. It knows no file: what reaches the disk is storage's.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/secret_memory.h"
#include "format/age/age_vault.h"
#include "format/age/age_wrap_supply.h"
#include "format/classic/vault_document.h"
#include "format/document_sealer.h"
#include "format/open_outcome.h"
#include "format/vault_format.h"

namespace vorlix {

// What opening a vault text gave.
struct OpenedVaultText {
    OpenOutcome outcome = OpenOutcome::WrongPassphrase;  // Opened or WrongPassphrase
    std::string document;                                // empty unless opened
    VaultFormat format = VaultFormat::Classic;           // told from the text's first bytes
    int workFactor = 0;  // the scrypt work factor a strong vault's header asks for; 0 for classic
};

// Opens vaultText with one passphrase: a classic vault text with classicKey, the passphrase's
// digest key (DeriveVaultKey), a strong vault's stanza with the passphrase itself. Lets through
// what a damaged text raises: the codec's two errors, a strong vault's AgeFormatError and
// AgeWorkFactorError, and CryptoLibraryError when the library fails.
OpenedVaultText OpenVaultText(std::string_view vaultText, const VaultKeyBytes& classicKey,
                              std::string_view passphrase);

// The key one vault text is sealed with, and so its format: a classic vault's digest key of the
// passphrase, or a strong vault file's wrap (a fresh salt and the key scrypt derived with it),
// spent by the one text it seals. Move-only; wiped on destruction.
class SealingKey {
public:
    // The key of one vault text in format under passphrase, derived now: the digest for a
    // classic vault; for a strong one the slow scrypt derivation at 2^workFactor, which throws
    // CryptoLibraryError when the library fails.
    static SealingKey Derive(std::string_view passphrase, VaultFormat format, int workFactor);
    static SealingKey Classic(const VaultKeyBytes& key);
    static SealingKey Strong(AgeFileWrap wrap);

    SealingKey(SealingKey&& other) noexcept;
    SealingKey& operator=(SealingKey&& other) noexcept;
    ~SealingKey();

    VaultFormat Format() const noexcept { return wrap_ ? VaultFormat::Age : VaultFormat::Classic; }

private:
    friend std::unique_ptr<DocumentSealer> MakeDocumentSealer(SealingKey key,
                                                              VaultTextWriter write);
    friend std::string SealVaultText(std::string_view document, SealingKey key);

    SealingKey() = default;

    VaultKeyBytes classicKey_{};
    const SecretMemoryLock classicKeyLock_{classicKey_.data(), classicKey_.size()};  // out of swap
    std::optional<AgeFileWrap> wrap_;
};

// The sealer of one vault text under key, in the key's format, writing the text to write as the
// document arrives piece by piece; memory stays a few pieces whatever the document's size.
std::unique_ptr<DocumentSealer> MakeDocumentSealer(SealingKey key, VaultTextWriter write);

// The whole vault text of document under key, in the key's format. Each call seals afresh (a
// classic text's start value, a strong file's file key and nonce).
std::string SealVaultText(std::string_view document, SealingKey key);

// The sealing keys of the vault texts that one writer seals one after another under the
// passphrase and format in force (a save, a recovery copy, the next save), at hand when they are
// needed. A classic vault's key is the digest, made at once. A strong vault's files each need a
// wrap of their own from the slow derivation, which a background thread makes ahead
// (AgeWrapSupply), so that a save does not wait for it once it is ready.
class SealingKeySupply {
public:
    SealingKeySupply() = default;
    explicit SealingKeySupply(AgeWrapSupply::Derivation derive);
    SealingKeySupply(const SealingKeySupply&) = delete;
    SealingKeySupply& operator=(const SealingKeySupply&) = delete;
    ~SealingKeySupply();

    // Keys for vault texts in format under passphrase from now on, a strong vault's wraps derived
    // at 2^workFactor; whatever was held for an earlier passphrase or format is wiped.
    void Start(std::string_view passphrase, VaultFormat format, int workFactor);
    // No more keys; what was held is wiped (AgeWrapSupply::Stop).
    void Stop() noexcept;
    // Stops for good without waiting for a derivation still running (AgeWrapSupply::Abandon).
    void Abandon() noexcept;

    // Take would return at once: always for a classic vault, for a strong one when a wrap is at
    // hand or a failure waits to be reported.
    bool Ready() const;
    // How many wraps of a strong vault's next files are at hand (none for a classic vault).
    std::size_t ReadyStrongWraps() const { return strongWraps_.ReadyWraps(); }
    // The key of the next vault text; a strong vault's waits for its derivation when none is at
    // hand, and a derivation that failed is reported here by its exception (CryptoLibraryError).
    // Throws std::logic_error when not started.
    SealingKey Take();

private:
    std::optional<VaultFormat> format_;  // none before Start and after Stop
    VaultKeyBytes classicKey_{};
    const SecretMemoryLock classicKeyLock_{classicKey_.data(), classicKey_.size()};  // out of swap
    AgeWrapSupply strongWraps_;
};

}  // namespace vorlix
