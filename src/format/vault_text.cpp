/*
 * Routes opening and sealing to the classic or the strong code. Opening goes by the text's first
 * bytes, sealing by whether the SealingKey holds a wrap, so a key and its format cannot disagree.
 * SealingKeySupply hands out such keys one per text after Start, and each key is then moved into
 * MakeDocumentSealer or SealVaultText, which uses it up. Digest keys are wiped wherever they are
 * replaced, moved from or destroyed.
 */
#include "format/vault_text.h"

#include <stdexcept>
#include <utility>

#include "crypto/secure_wipe.h"
#include "format/classic/text_transform.h"

namespace vorlix {

namespace {

// A classic vault text's sealer: the tag line, then the document, under the digest key.
class ClassicSealer : public DocumentSealer {
public:
    ClassicSealer(const VaultKeyBytes& key, VaultTextWriter write)
        : sealer_(key.data(), kVaultKeySize, std::move(write)) {
        // The tag line must be the first plaintext, because opening judges the passphrase by it;
        // adding it here puts it ahead of whatever the caller adds.
        sealer_.Add(HeaderLine());
    }
    void Add(std::string_view document) override { sealer_.Add(document); }
    void Finish() override { sealer_.Finish(); }

private:
    TextSealer sealer_;
};

class StrongSealer : public DocumentSealer {
public:
    StrongSealer(AgeFileWrap wrap, VaultTextWriter write)
        : sealer_(std::move(wrap), std::move(write)) {}
    void Add(std::string_view document) override { sealer_.Add(document); }
    void Finish() override { sealer_.Finish(); }

private:
    AgeSealer sealer_;
};

}  // namespace

OpenedVaultText OpenVaultText(std::string_view vaultText, const VaultKeyBytes& classicKey,
                              std::string_view passphrase) {
    OpenedVaultText opened;
    // A text shorter than the probe length is passed whole, as substr stops at its end.
    opened.format = DetectVaultFormat(vaultText.substr(0, kVaultFormatProbeLength));
    if (opened.format == VaultFormat::Classic) {
        DecryptedDocument decrypted = DecryptVaultText(vaultText, classicKey);
        opened.outcome = decrypted.outcome;
        opened.document = std::move(decrypted.document);
        // A short document lives inside the string object itself, which moving copies rather
        // than takes.
        SecureWipe(decrypted.document);
        return opened;
    }
    AgePassphrase strongPassphrase(passphrase);
    AgeDecryptedDocument decrypted = DecryptAgeDocument(vaultText, strongPassphrase);
    opened.outcome = decrypted.outcome;
    opened.document = std::move(decrypted.document);
    // Passed on for a wrong passphrase too; a classic text has returned above with the default 0.
    opened.workFactor = decrypted.workFactor;
    SecureWipe(decrypted.document);
    return opened;
}

SealingKey SealingKey::Derive(std::string_view passphrase, VaultFormat format, int workFactor) {
    if (format == VaultFormat::Age) {
        return Strong(AgeFileWrap::Derive(passphrase, workFactor));
    }
    // The work factor plays no part in a classic key.
    SealingKey key;
    DeriveVaultKey(passphrase, key.classicKey_);
    return key;
}

SealingKey SealingKey::Classic(const VaultKeyBytes& classicKey) {
    SealingKey key;
    key.classicKey_ = classicKey;
    return key;
}

SealingKey SealingKey::Strong(AgeFileWrap wrap) {
    SealingKey key;
    key.wrap_.emplace(std::move(wrap));
    return key;
}

// The memory lock is not moved: its member initializer makes a new one over this object's own
// array.
SealingKey::SealingKey(SealingKey&& other) noexcept
    : classicKey_(other.classicKey_), wrap_(std::move(other.wrap_)) {
    SecureWipe(other.classicKey_.data(), other.classicKey_.size());
    // A moved-from optional still counts as filled, so without the reset the emptied key would go
    // on reporting the Age format.
    other.wrap_.reset();
}

SealingKey& SealingKey::operator=(SealingKey&& other) noexcept {
    // Assigning a key to itself would otherwise wipe the bytes just copied.
    if (this != &other) {
        classicKey_ = other.classicKey_;
        SecureWipe(other.classicKey_.data(), other.classicKey_.size());
        wrap_ = std::move(other.wrap_);
        other.wrap_.reset();
    }
    return *this;
}

SealingKey::~SealingKey() {
    // Runs before the members are destroyed, so the bytes are wiped while classicKeyLock_ still
    // exists.
    SecureWipe(classicKey_.data(), classicKey_.size());
}

std::unique_ptr<DocumentSealer> MakeDocumentSealer(SealingKey key, VaultTextWriter write) {
    // The key came by value, so the wrap can be moved out and the digest is wiped when the
    // parameter is destroyed.
    if (key.wrap_) {
        return std::make_unique<StrongSealer>(std::move(*key.wrap_), std::move(write));
    }
    return std::make_unique<ClassicSealer>(key.classicKey_, std::move(write));
}

std::string SealVaultText(std::string_view document, SealingKey key) {
    if (key.wrap_) {
        return EncryptAgeDocument(document, std::move(*key.wrap_));
    }
    return EncryptDocumentText(document, key.classicKey_);
}

SealingKeySupply::SealingKeySupply(AgeWrapSupply::Derivation derive)
    : strongWraps_(std::move(derive)) {}

SealingKeySupply::~SealingKeySupply() {
    SecureWipe(classicKey_.data(), classicKey_.size());
}

void SealingKeySupply::Start(std::string_view passphrase, VaultFormat format, int workFactor) {
    SecureWipe(classicKey_.data(), classicKey_.size());
    if (format == VaultFormat::Age) {
        strongWraps_.Start(passphrase, workFactor);
    } else {
        // Going over to classic ends the strong supply, so that no wraps of the earlier passphrase
        // stay behind.
        strongWraps_.Stop();
        DeriveVaultKey(passphrase, classicKey_);
    }
    format_ = format;
}

void SealingKeySupply::Stop() noexcept {
    SecureWipe(classicKey_.data(), classicKey_.size());
    strongWraps_.Stop();
    format_.reset();
}

void SealingKeySupply::Abandon() noexcept {
    SecureWipe(classicKey_.data(), classicKey_.size());
    strongWraps_.Abandon();
    format_.reset();
}

bool SealingKeySupply::Ready() const {
    // An empty format_ equals neither format, so a supply not started gets its answer from
    // strongWraps_ below.
    if (format_ == VaultFormat::Classic) {
        return true;
    }
    return strongWraps_.Ready();
}

SealingKey SealingKeySupply::Take() {
    if (!format_) {
        throw std::logic_error("no sealing keys: the supply has not been started");
    }
    if (*format_ == VaultFormat::Age) {
        return SealingKey::Strong(strongWraps_.Take());
    }
    // Hands out a copy, so one Start serves any number of classic texts, whereas each strong key
    // takes a wrap out of the supply.
    return SealingKey::Classic(classicKey_);
}

}  // namespace vorlix
