// A large document, every byte value in it, goes through the whole way: encrypted, saved,
// loaded and decrypted, and comes back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "format/classic/vault_document.h"
#include "storage/vault_file.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

// The instrumented build runs the full size too: seconds with the processor's AES instructions,
// well under a minute with the portable code.
constexpr std::size_t kDocumentSize = std::size_t{64} << 20;

// Pseudo-random bytes of every value, CR, LF and NUL included, from a fixed seed.
std::string LargeDocument(std::size_t size) {
    std::string document(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15U;
    for (std::size_t i = 0; i < size; ++i) {
        // xorshift64: quick enough in an unoptimised build.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        document[i] = static_cast<char>(state >> 56);
    }
    return document;
}

TEST(LargeDocumentTest, RoundTripsThroughTheVaultFile) {
    const test::TempFolder folder;
    const fs::path vault = folder / std::string(kVaultFileName);

    const std::string document = LargeDocument(kDocumentSize);
    VaultKeyBytes key{};
    DeriveVaultKey("a passphrase", key);

    const FileResult written =
        WriteVaultFile(vault, WholeVaultText(EncryptDocumentText(document, key)));
    ASSERT_TRUE(written) << written.reason;
    // Tag line and document, then the start and final blocks, then four characters per three bytes.
    const std::size_t streamSize = 16 * ((8 + kDocumentSize) / 16 + 2);
    EXPECT_EQ(fs::file_size(vault), 4 * ((streamSize + 2) / 3));

    std::string vaultText;
    const FileResult read = ReadVaultFile(vault, vaultText);
    ASSERT_TRUE(read) << read.reason;
    const DecryptedDocument opened = DecryptVaultText(vaultText, key);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened);
    ASSERT_EQ(opened.document.size(), document.size());
    EXPECT_TRUE(opened.document == document)
        << "first difference at byte "
        << std::mismatch(document.begin(), document.end(), opened.document.begin()).first -
               document.begin();
}

}  // namespace
}  // namespace vorlix
