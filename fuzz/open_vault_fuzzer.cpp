// The whole way from the bytes of a vault file to a document: load normalisation, then decoding,
// decryption and the tag check under the key of a fixed passphrase.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/aes.h"
#include "format/classic/base64.h"
#include "format/classic/text_transform.h"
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

// Whether the plaintext begins with a tag line: the tag, then anything up to the first CR LF.
bool TagLineRight(std::string_view plaintext) {
    const std::size_t lineEnd = plaintext.find("\r\n");
    return lineEnd != std::string_view::npos && plaintext.substr(0, lineEnd).starts_with("Vorlix");
}

// Whether a whole stream's last whole block decrypts, with the block before it as its chain
// value, to a block the encrypting side writes: a count byte of at most 16, zero from the count
// up to the count byte.
bool EndsInTrueFinalBlock(std::string_view vaultText) {
    ByteStream input = StreamOf(vaultText);
    ByteStream stream;
    DecodeBase64Stream(input, stream);
    const std::size_t blocks = stream.Size() / 16;
    std::array<std::uint8_t, 16> block{};
    std::copy_n(stream.Data() + 16 * (blocks - 1), 16, block.begin());
    AesContext context{};
    InitAes(Key().data(), kVaultKeySize, context, false);
    AesCbcBlock(context, stream.Data() + 16 * (blocks - 2), block.data());
    const std::size_t count = block[15];
    return count <= 16 && std::all_of(block.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min<std::size_t>(count, 15)),
                                      block.begin() + 15, [](std::uint8_t b) { return b == 0; });
}

void CheckOpen(std::string_view vaultText) {
    DecryptedDocument opened{OpenOutcome::WrongPassphrase, {}};
    const DecodeError error = RunDecoding([&] { opened = DecryptVaultText(vaultText, Key()); });

    if (FirstBadGroup(vaultText) != kNoBadGroup) {
        Check(error == DecodeError::InvalidBase64Character, "a bad group raises the Base64 error");
        return;
    }
    if (DecodedSize(vaultText) < 32) {
        Check(error == DecodeError::InvalidFileFormat, "a short stream raises the format error");
        return;
    }
    // Once the tag line is right, a stream that does not end in a true final block was cut or
    // overwritten, and is damaged; under a wrong passphrase any final block is meaningless.
    const bool tagLineRight =
        TagLineRight(TransformText(vaultText, Key().data(), kVaultKeySize, false));
    if (tagLineRight && !EndsInTrueFinalBlock(vaultText)) {
        Check(error == DecodeError::InvalidFileFormat,
              "a right tag line before a false final block raises the format error");
        return;
    }
    Check(error == DecodeError::None, "a whole stream gives an outcome, not an error");
    Check((opened.outcome == OpenOutcome::Opened) == tagLineRight,
          "the tag line decides between opened and wrong passphrase");
    if (opened.outcome == OpenOutcome::WrongPassphrase) {
        Check(opened.document.empty(), "a wrong passphrase gives no document");
        return;
    }
    Check(opened.outcome == OpenOutcome::Opened, "the outcome is opened or wrong passphrase");
    // Whatever an opened vault held, saving it again must give a vault that opens to the same
    // document.
    const std::string resaved = EncryptDocumentText(opened.document, Key());
    Check(resaved.size() == VaultTextSize(HeaderLine().size() + opened.document.size()),
          "a saved vault text has its length");
    const DecryptedDocument reopened = DecryptVaultText(resaved, Key());
    Check(reopened.outcome == OpenOutcome::Opened && reopened.document == opened.document,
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
