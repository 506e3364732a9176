// TransformText under a fixed key: decrypting arbitrary text, and encrypting the same bytes as a
// plaintext and decrypting them again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/classic/text_transform.h"
#include "format/classic/vault_document.h"
#include "fuzz_support.h"

namespace vorlix::fuzz {
namespace {

constexpr std::array<std::uint8_t, kVaultKeySize> kKey = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

void CheckDecrypt(std::string_view text) {
    std::string plaintext;
    const DecodeError error =
        RunDecoding([&] { plaintext = TransformText(text, kKey.data(), kVaultKeySize, false); });

    if (FirstBadGroup(text) != kNoBadGroup) {
        Check(error == DecodeError::InvalidBase64Character, "a bad group raises the Base64 error");
        return;
    }
    const std::size_t streamSize = DecodedSize(text);
    if (streamSize < 32) {
        Check(error == DecodeError::InvalidFileFormat,
              "a stream without start and final block raises the format error");
        return;
    }
    Check(error == DecodeError::None, "a stream of 32 bytes or more decrypts under any key");
    // The data blocks come out whole; the final block gives its count of bytes, never more than
    // the block holds. Bytes beyond the last whole block are never read.
    const std::size_t dataBytes = 16 * (streamSize / 16 - 2);
    Check(plaintext.size() >= dataBytes && plaintext.size() <= dataBytes + 16,
          "the plaintext is the data blocks and at most one block more");
}

void CheckEncryptThenDecrypt(std::string_view plaintext) {
    const std::string vaultText = TransformText(plaintext, kKey.data(), kVaultKeySize, true);
    Check(vaultText.size() == VaultTextSize(plaintext.size()), "the vault text has its length");
    std::string back;
    Check(RunDecoding([&] {
              back = TransformText(vaultText, kKey.data(), kVaultKeySize, false);
          }) == DecodeError::None,
          "what was encrypted decrypts");
    Check(back == plaintext, "decrypting the encryption gives the plaintext back");
}

}  // namespace
}  // namespace vorlix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = vorlix::fuzz::AsText(data, size);
    vorlix::fuzz::CheckDecrypt(bytes);
    vorlix::fuzz::CheckEncryptThenDecrypt(bytes);
    return 0;
}
