#pragma once

// The vault's plaintext framing: the tag line "Vorlix" CR LF, then the document bytes to the end.
// The tag line is the only test of the passphrase; the key is the 32-byte pi digest of the
// passphrase bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "format/open_outcome.h"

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

struct DecryptedDocument {
    OpenOutcome outcome;   // Opened or WrongPassphrase
    std::string document;  // the text after the tag line; empty unless opened
};

// The verdict on a whole decryption, for every way a vault is decrypted. The tag line judges the
// passphrase first: WrongPassphrase when it is not right, whatever else the vault holds. Once it
// is right, the stream must end in a true final block (trueFinalBlock; see IsTrueFinalBlock in
// cipher_stream_framing.h): a vault cut or zero-filled from some point on does not, and raises
// ECipherException (kInvalidFileFormatMessage) as any other damage does, instead of opening as a
// shorter document.
OpenOutcome JudgeDecryption(bool tagLineRight, bool trueFinalBlock);

// Decrypts a vault text. Opened when the plaintext holds a CR LF and the bytes before the first one
// begin with the tag, and the stream ends in a true final block; the document is everything after
// that CR LF. WrongPassphrase when the tag line is not right. Lets the two decoding exceptions
// through, and raises ECipherException for a right tag line before a false final block.
DecryptedDocument DecryptVaultText(std::string_view vaultText, const VaultKeyBytes& key);

// The same test and document for a plaintext already decrypted (by a TextOpener, say), given
// whether its stream ended in a true final block. What is left of the plaintext is wiped.
DecryptedDocument DocumentOfPlaintext(std::string plaintext, bool trueFinalBlock);

// The document of a plaintext that arrives piece by piece (from a StreamOpener, say), with the test
// of DecryptVaultText: the tag is judged from the first bytes, and once the first CR LF has come
// after it the document bytes go to write as they arrive, nothing held back. A plaintext that does
// not begin with the tag is known as the wrong passphrase's from its first bytes on, and what
// follows is ignored.
class DocumentStream {
public:
    using Writer = std::function<void(std::string_view document)>;
    explicit DocumentStream(Writer write);

    void Add(std::string_view plaintext);
    // Opened or WrongPassphrase once the tag line has been judged; Undecided before.
    OpenOutcome Current() const noexcept { return state_; }
    // The plaintext has ended: a tag line still undecided had no CR LF, so the passphrase is wrong.
    // The verdict of JudgeDecryption, given whether the stream ended in a true final block (which
    // does not matter when the passphrase is wrong).
    OpenOutcome Finish(bool trueFinalBlock);

private:
    Writer write_;
    OpenOutcome state_ = OpenOutcome::Undecided;
    std::size_t seen_ = 0;      // bytes of the first line so far
    bool afterReturn_ = false;  // the last byte seen was a CR
};

}  // namespace vorlix
