#pragma once

// The vault's plaintext framing: the tag line "Vorlix" CR LF, then the document bytes to the end.
// The tag line is the only test of the passphrase; the key is the 32-byte pi digest of the
// passphrase bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorlix {

inline constexpr std::string_view kVaultTag = "Vorlix";
inline constexpr std::int32_t kVaultKeySize = 32;

using VaultKeyBytes = std::array<std::uint8_t, kVaultKeySize>;

// "Vorlix" followed by CR LF: 8 bytes.
std::string HeaderLine();

// True when the first 6 bytes of line are "Vorlix", byte for byte; the rest is not examined.
bool IsValidHeader(std::string_view line);

// key := the 32-byte pi digest of the passphrase's bytes (an empty passphrase is zero bytes).
void DeriveVaultKey(std::string_view passphrase, VaultKeyBytes& key);

// The vault text of HeaderLine() followed by document, under key. Each call uses a fresh start
// value.
std::string EncryptDocumentText(std::string_view document, const VaultKeyBytes& key);

enum class DecryptOutcome { Opened, WrongPassphrase };

struct DecryptedDocument {
    DecryptOutcome outcome;
    std::string document;  // the text after the tag line; empty unless opened
};

// Decrypts a vault text. Opened when the plaintext holds a CR LF and the bytes before the first one
// begin with the tag; the document is everything after that CR LF. Otherwise WrongPassphrase. Lets
// the two decoding exceptions through.
DecryptedDocument DecryptVaultText(std::string_view vaultText, const VaultKeyBytes& key);

// The same test and document for a plaintext already decrypted (by a TextOpener, say). What is
// left of the plaintext is wiped.
DecryptedDocument DocumentOfPlaintext(std::string plaintext);

// The document of a plaintext that arrives piece by piece (from a StreamOpener, say), with the test
// of DecryptVaultText: the tag is judged from the first bytes, and once the first CR LF has come
// after it the document bytes go to write as they arrive, nothing held back. A plaintext that does
// not begin with the tag is known as the wrong passphrase's from its first bytes on, and what
// follows is ignored.
class DocumentStream {
public:
    using Writer = std::function<void(std::string_view document)>;
    enum class State { Undecided, Opened, WrongPassphrase };

    explicit DocumentStream(Writer write);

    void Add(std::string_view plaintext);
    // Opened or WrongPassphrase once the tag line has been judged; Undecided before.
    State Current() const noexcept { return state_; }
    // The plaintext has ended: a tag line still undecided had no CR LF, so the passphrase is wrong.
    DecryptOutcome Finish();

private:
    Writer write_;
    State state_ = State::Undecided;
    std::size_t seen_ = 0;      // bytes of the first line so far
    bool afterReturn_ = false;  // the last byte seen was a CR
};

}  // namespace vorlix
