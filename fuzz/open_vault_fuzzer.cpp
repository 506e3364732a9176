// The whole way from the bytes of a vault file to a document: load normalisation, then decoding,
// decryption and the tag check under the key of a fixed passphrase.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/classic/vault_document.h"
#include "fuzz_support.h"
#include "storage/vault_file.h"

namespace vorlix::fuzz {
namespace {

// The passphrase of the seed vaults.
constexpr std::string_view kPassphrase = "correct horse battery staple";

const VaultKeyBytes& Key() {
    static const VaultKeyBytes key = [] {
        VaultKeyBytes derived{};
        DeriveVaultKey(kPassphrase, derived);
        return derived;
    }();
    return key;
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string kept;
    for (const char byte : text) {
        if (byte != '\r' && byte != '\n') {
            kept += byte;
        }
    }
    return kept;
}

void CheckLoadedText(std::string_view raw, std::string_view text) {
    Check(WithoutLineBreaks(text) == WithoutLineBreaks(raw.substr(0, raw.find('\0'))),
          "loading changes nothing but line breaks and what follows a NUL");
    for (std::size_t i = 0; i < text.size(); ++i) {
        Check(text[i] != '\0', "a loaded text ends before its first NUL");
        if (text[i] == '\r') {
            Check(i + 1 < text.size() && text[i + 1] == '\n', "every CR of a loaded text is CR LF");
        }
        if (text[i] == '\n') {
            Check(i > 0 && text[i - 1] == '\r', "every LF of a loaded text is CR LF");
        }
    }
    Check(NormaliseLoadedText(text) == text, "a loaded text stays as it is when loaded again");
}

void CheckOpen(std::string_view vaultText) {
    DecryptedDocument opened{DecryptOutcome::WrongPassphrase, {}};
    const DecodeError error = RunDecoding([&] { opened = DecryptVaultText(vaultText, Key()); });

    if (FirstBadGroup(vaultText) != kNoBadGroup) {
        Check(error == DecodeError::InvalidBase64Character, "a bad group raises the Base64 error");
        return;
    }
    if (DecodedSize(vaultText) < 32) {
        Check(error == DecodeError::InvalidFileFormat, "a short stream raises the format error");
        return;
    }
    Check(error == DecodeError::None, "a whole stream gives an outcome, not an error");
    if (opened.outcome == DecryptOutcome::WrongPassphrase) {
        Check(opened.document.empty(), "a wrong passphrase gives no document");
        return;
    }
    Check(opened.outcome == DecryptOutcome::Opened, "the outcome is opened or wrong passphrase");
    // Whatever an opened vault held, saving it again must give a vault that opens to the same
    // document.
    const std::string resaved = EncryptDocumentText(opened.document, Key());
    Check(resaved.size() == VaultTextSize(HeaderLine().size() + opened.document.size()),
          "a saved vault text has its length");
    const DecryptedDocument reopened = DecryptVaultText(resaved, Key());
    Check(reopened.outcome == DecryptOutcome::Opened && reopened.document == opened.document,
          "a saved document opens again unchanged");
}

}  // namespace
}  // namespace vorlix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw = vorlix::fuzz::AsText(data, size);
    const std::string vaultText = vorlix::NormaliseLoadedText(raw);
    vorlix::fuzz::CheckLoadedText(raw, vaultText);
    vorlix::fuzz::CheckOpen(vaultText);
    return 0;
}
