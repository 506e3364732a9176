#include "format/classic/vault_document.h"

#include <utility>

#include "crypto/pi_digest.h"
#include "crypto/secure_wipe.h"
#include "format/classic/text_transform.h"

namespace vorlix {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string HeaderLine() {
    std::string line(kVaultTag);
    line += kLineEnd;
    return line;
}

bool IsValidHeader(std::string_view line) {
    return line.starts_with(kVaultTag);
}

void DeriveVaultKey(std::string_view passphrase, VaultKeyBytes& key) {
    PiDigest(key.data(), kVaultKeySize, passphrase);
}

std::string EncryptDocumentText(std::string_view document, const VaultKeyBytes& key) {
    const std::string headerLine = HeaderLine();
    const std::string_view plaintext[] = {headerLine, document};
    return EncryptTextPieces(plaintext, key.data(), kVaultKeySize);
}

DecryptedDocument DecryptVaultText(std::string_view vaultText, const VaultKeyBytes& key) {
    return DocumentOfPlaintext(TransformText(vaultText, key.data(), kVaultKeySize, false));
}

DecryptedDocument DocumentOfPlaintext(std::string plaintext) {
    const ScopedWipe wipePlaintext(plaintext);
    // Only a CR directly followed by LF ends the tag line; a lone CR or LF does not.
    const std::size_t lineEnd = plaintext.find(kLineEnd);
    if (lineEnd == std::string::npos ||
        !IsValidHeader(std::string_view(plaintext).substr(0, lineEnd))) {
        return {DecryptOutcome::WrongPassphrase, {}};
    }
    // The tag line is cut off in place, so the document never exists twice.
    plaintext.erase(0, lineEnd + kLineEnd.size());
    return {DecryptOutcome::Opened, std::move(plaintext)};
}

DocumentStream::DocumentStream(Writer write) : write_(std::move(write)) {}

void DocumentStream::Add(std::string_view plaintext) {
    while (state_ == State::Undecided && !plaintext.empty()) {
        // Every byte of the tag must be where it belongs: a first line that differs there, or
        // ends before the tag does, does not begin with the tag.
        if (seen_ < kVaultTag.size()) {
            if (plaintext.front() != kVaultTag[seen_]) {
                state_ = State::WrongPassphrase;
                return;
            }
            ++seen_;
            plaintext.remove_prefix(1);
            continue;
        }
        // The tag is there; the first line runs to the first CR LF, maybe split between pieces.
        if (afterReturn_ && plaintext.front() == '\n') {
            state_ = State::Opened;
            plaintext.remove_prefix(1);
            break;
        }
        const std::size_t lineEnd = plaintext.find(kLineEnd);
        if (lineEnd != std::string_view::npos) {
            state_ = State::Opened;
            plaintext.remove_prefix(lineEnd + kLineEnd.size());
            break;
        }
        seen_ += plaintext.size();
        afterReturn_ = plaintext.back() == '\r';
        plaintext = {};
    }
    if (state_ == State::Opened && !plaintext.empty()) {
        write_(plaintext);
    }
}

DecryptOutcome DocumentStream::Finish() {
    if (state_ != State::Opened) {
        state_ = State::WrongPassphrase;
        return DecryptOutcome::WrongPassphrase;
    }
    return DecryptOutcome::Opened;
}

}  // namespace vorlix
