// Vault files made by an independent implementation of the vault format (tests/data/vectors, listed
// with their keys and start values in vaults.json there).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "format/classic/base64.h"
#include "format/classic/vault_document.h"
#include "openssl_oracle.h"
#include "storage/vault_file.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

struct VaultVector {
    // Also the name of the vector's folder under tests/data/vectors.
    std::string name;
    // The key that the passphrase must derive to, 64 hex digits for 32 bytes. Two vectors share
    // one key and differ in their start values.
    std::string keyHex;
    // 32 hex digits for 16 bytes. The vault does not hold this value as it stands: its first block
    // is what AES makes of it under the key.
    std::string startValueHex;
};

// As vaults.json gives them.
const VaultVector kVectors[] = {
    {"empty-doc-empty-pass", "0bd132aa831c56ac1f92e61084a342d27e4f9a70b731ca1d0b76a3b9da8ece2c",
     "c81504db041ce97564cd90831e270828"},
    {"ascii-doc", "ed360b7b23dcbf3e16bfe48d4628c998745f278e21c569d1e21f88c60f8d62ac",
     "326bfc1ea540c999bd7a70b49ca8ef88"},
    {"crlf-blank-lines", "ed360b7b23dcbf3e16bfe48d4628c998745f278e21c569d1e21f88c60f8d62ac",
     "b8504ba2d4cfc8265bc1e447160b1f55"},
    {"utf8-passphrase", "0075f9b04ab7fbe09ebad74537ecb99ce8e7763641cec9331c08017204460639",
     "4a3c74a82db9fef3a50c8b954bbcd299"},
};

// The first 16 bytes of the decoded vault text. The text must decode to at least that many, as the
// copy takes them without asking for the length.
test::Bytes DecodedStartBlock(const std::string& vaultText) {
    ByteStream input = test::StreamOf(vaultText);
    ByteStream stream;
    DecodeBase64Stream(input, stream);
    return test::Bytes(stream.Data(), stream.Data() + 16);
}

TEST(VaultVectorsTest, EachVaultOpensWithItsPassphraseOnly) {
    const fs::path root = fs::path(VORLIX_TEST_DATA_DIR) / "vectors";
    for (const auto& vector : kVectors) {
        SCOPED_TRACE(vector.name);
        const fs::path folder = root / vector.name;
        std::string vaultText;
        const FileResult read = ReadVaultFile(folder / "Vorlix.bin", vaultText);
        // A vault that cannot be read ends the whole test here, later vectors included, since
        // nothing below would mean anything without its text.
        ASSERT_TRUE(read) << read.reason;

        VaultKeyBytes key{};
        DeriveVaultKey(test::ReadFileBytes(folder / "passphrase.bin"), key);
        const test::Bytes expectedKey = test::FromHex(vector.keyHex);
        // Comparing the key first tells a wrong derivation apart from a wrong decryption further
        // down.
        EXPECT_EQ(test::Bytes(key.begin(), key.end()), expectedKey);
        // Uses the listed key, not the derived one, so this check of the first block holds or
        // fails independently of DeriveVaultKey.
        EXPECT_EQ(
            DecodedStartBlock(vaultText),
            test::OpenSslAes(expectedKey, nullptr, test::FromHex(vector.startValueHex), true));

        const DecryptedDocument opened = DecryptVaultText(vaultText, key);
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
        EXPECT_EQ(opened.document, test::ReadFileBytes(folder / "document.bin"));

        // Another passphrase still gives a well-formed key, so the refusal has to come from
        // decrypting, and as an outcome instead of an exception.
        VaultKeyBytes wrongKey{};
        DeriveVaultKey(test::ReadFileBytes(folder / "wrong-passphrase.bin"), wrongKey);
        EXPECT_EQ(DecryptVaultText(vaultText, wrongKey).outcome, OpenOutcome::WrongPassphrase);
    }
}

}  // namespace
}  // namespace vorlix
