#include "format/classic/vault_document.h"

#include <utility>

#include "crypto/pi_digest.h"
#include "crypto/secure_wipe.h"
#include "format/classic/text_transform.h"
#include "format/exceptions.h"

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

OpenOutcome JudgeDecryption(bool tagLineRight, bool trueFinalBlock) {
    if (!tagLineRight) {
        return OpenOutcome::WrongPassphrase;
    }
    if (!trueFinalBlock) {
        throw ECipherException(kInvalidFileFormatMessage);
    }
    return OpenOutcome::Opened;
}

DecryptedDocument DecryptVaultText(std::string_view vaultText, const VaultKeyBytes& key) {
    // What TransformText does, keeping the opener for what it tells of the final block.
    TextOpener opener(key.data(), kVaultKeySize, vaultText.size());
    opener.Add(vaultText);
    std::string plaintext = opener.Finish();
    // A short plaintext lives inside the string object itself, which moving copies.
    const ScopedWipe wipePlaintext(plaintext);
    return DocumentOfPlaintext(std::move(plaintext), opener.TrueFinalBlock());
}

DecryptedDocument DocumentOfPlaintext(std::string plaintext, bool trueFinalBlock) {
    const ScopedWipe wipePlaintext(plaintext);
    // Only a CR directly followed by LF ends the tag line; a lone CR or LF does not.
    const std::size_t lineEnd = plaintext.find(kLineEnd);
    const bool tagLineRight = lineEnd != std::string::npos &&
                              IsValidHeader(std::string_view(plaintext).substr(0, lineEnd));
    if (JudgeDecryption(tagLineRight, trueFinalBlock) == OpenOutcome::WrongPassphrase) {
        return {OpenOutcome::WrongPassphrase, {}};
    }
    // The tag line is cut off in place, so the document never exists twice.
    plaintext.erase(0, lineEnd + kLineEnd.size());
    return {OpenOutcome::Opened, std::move(plaintext)};
}

DocumentStream::DocumentStream(Writer write) : write_(std::move(write)) {}

void DocumentStream::Add(std::string_view plaintext) {
    while (state_ == OpenOutcome::Undecided && !plaintext.empty()) {
        // Every byte of the tag must be where it belongs: a first line that differs there, or
        // ends before the tag does, does not begin with the tag.
        if (seen_ < kVaultTag.size()) {
            if (plaintext.front() != kVaultTag[seen_]) {
                state_ = OpenOutcome::WrongPassphrase;
                return;
            }
            ++seen_;
            plaintext.remove_prefix(1);
            continue;
        }
        // The tag is there; the first line runs to the first CR LF, maybe split between pieces.
        if (afterReturn_ && plaintext.front() == '\n') {
            state_ = OpenOutcome::Opened;
            plaintext.remove_prefix(1);
            break;
        }
        const std::size_t lineEnd = plaintext.find(kLineEnd);
        if (lineEnd != std::string_view::npos) {
            state_ = OpenOutcome::Opened;
            plaintext.remove_prefix(lineEnd + kLineEnd.size());
            break;
        }
        seen_ += plaintext.size();
        afterReturn_ = plaintext.back() == '\r';
        plaintext = {};
    }
    if (state_ == OpenOutcome::Opened && !plaintext.empty()) {
        write_(plaintext);
    }
}

OpenOutcome DocumentStream::Finish(bool trueFinalBlock) {
    if (state_ != OpenOutcome::Opened) {
        state_ = OpenOutcome::WrongPassphrase;
    }
    return JudgeDecryption(state_ == OpenOutcome::Opened, trueFinalBlock);
}

}  // namespace vorlix
