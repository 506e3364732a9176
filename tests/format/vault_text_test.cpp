// The format entry: a vault text of either format opens through the one call that tells its
// format, sealing in the format asked for (whole or piece by piece) gives a text that opens again,
// the vectors of an independent implementation open, damaged texts raise their format's errors,
// and the sealing keys follow the passphrase and format in force.

#include "format/vault_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

// Small enough to keep every test fast; real vaults use kAgeWorkFactor.
constexpr int kTestWorkFactor = 10;

// Takes the passphrase as raw bytes, with nothing trimmed or converted on the way, so a test
// controls exactly what the key is derived from.
VaultKeyBytes ClassicKey(std::string_view passphrase) {
    VaultKeyBytes key{};
    DeriveVaultKey(passphrase, key);
    return key;
}

// Passes both the derived key and the passphrase itself, because the caller does not say which
// format the text has. The tests read the format from the result instead.
OpenedVaultText Open(std::string_view vaultText, std::string_view passphrase) {
    return OpenVaultText(vaultText, ClassicKey(passphrase), passphrase);
}

// The vault text of document sealed piece by piece, in pieces of random length.
std::string SealInPieces(std::string_view document, SealingKey key, std::mt19937& random) {
    std::string vaultText;
    // The sealer writes through a reference to vaultText, so the string has to exist before the
    // sealer and stay in place until Finish has returned.
    const std::unique_ptr<DocumentSealer> sealer = MakeDocumentSealer(
        std::move(key), [&vaultText](std::string_view text) { vaultText.append(text); });
    // Zero is a possible length, so Add also gets empty pieces now and then; such a turn leaves at
    // where it was and the loop draws again.
    std::uniform_int_distribution<std::size_t> pieceSize(0, 100000);
    for (std::size_t at = 0; at < document.size();) {
        // The last piece is cut to what remains: for 200000 bytes and draws of 70000, 0, 90000 and
        // 60000, the pieces are 70000, 0, 90000 and 40000 bytes.
        const std::size_t take = std::min(pieceSize(random), document.size() - at);
        sealer->Add(document.substr(at, take));
        at += take;
    }
    // The text is complete only after this call. For an empty document the loop never runs, and
    // this is the only call the sealer gets.
    sealer->Finish();
    return vaultText;
}

TEST(VaultTextTest, WhatIsSealedInEitherFormatOpensInThatFormatWithItsPassphraseOnly) {
    // The fixed seed repeats the same random document and the same cuts on every run with one
    // standard library, so a failure can be reproduced.
    std::mt19937 random(27);
    // The random document is twice the longest piece, so sealing it piece by piece takes at least
    // two calls of Add.
    const std::vector<std::string> documents = {"", "line one\r\nline two", "\r\n",
                                                test::AsText(test::RandomBytes(random, 200000))};
    for (const VaultFormat format : {VaultFormat::Classic, VaultFormat::Age}) {
        for (const std::string& document : documents) {
            SCOPED_TRACE(testing::Message() << (format == VaultFormat::Age ? "strong" : "classic")
                                            << ", " << document.size() << " bytes");
            // This key is only asked for its format; every seal below derives a key of its own.
            const SealingKey whole = SealingKey::Derive("pw", format, kTestWorkFactor);
            EXPECT_EQ(whole.Format(), format);
            const std::string texts[] = {
                SealVaultText(document, SealingKey::Derive("pw", format, kTestWorkFactor)),
                SealInPieces(document, SealingKey::Derive("pw", format, kTestWorkFactor), random)};
            for (const std::string& vaultText : texts) {
                const OpenedVaultText opened = Open(vaultText, "pw");
                EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
                EXPECT_EQ(opened.document, document);
                EXPECT_EQ(opened.format, format);
                // A classic text reports 0, although Derive was given the test work factor for it
                // as well.
                EXPECT_EQ(opened.workFactor, format == VaultFormat::Age ? kTestWorkFactor : 0);

                // The wrong passphrase differs in the case of one letter only. It must come back
                // as an outcome, not as an exception, with no document but with the format still
                // told.
                const OpenedVaultText wrong = Open(vaultText, "pW");
                EXPECT_EQ(wrong.outcome, OpenOutcome::WrongPassphrase);
                EXPECT_EQ(wrong.document, "");
                EXPECT_EQ(wrong.format, format);
            }
            // Each text is sealed afresh.
            EXPECT_NE(texts[0],
                      SealVaultText(document, SealingKey::Derive("pw", format, kTestWorkFactor)));
        }
    }
}

TEST(VaultTextTest, TheVectorsOfAnIndependentImplementationOpenAsClassicVaults) {
    const fs::path root = fs::path(VORLIX_TEST_DATA_DIR) / "vectors";
    for (const char* name :
         {"ascii-doc", "crlf-blank-lines", "empty-doc-empty-pass", "utf8-passphrase"}) {
        SCOPED_TRACE(name);
        const std::string vaultText = test::ReadFileBytes(root / name / "Vorlix.bin");
        // The passphrase file is used byte for byte, so a line break in it would count as part of
        // the passphrase.
        const OpenedVaultText opened =
            Open(vaultText, test::ReadFileBytes(root / name / "passphrase.bin"));
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
        EXPECT_EQ(opened.format, VaultFormat::Classic);
        EXPECT_EQ(opened.document, test::ReadFileBytes(root / name / "document.bin"));
        EXPECT_EQ(
            Open(vaultText, test::ReadFileBytes(root / name / "wrong-passphrase.bin")).outcome,
            OpenOutcome::WrongPassphrase);
    }
}

TEST(VaultTextTest, ADamagedTextRaisesItsFormatsError) {
    // The inner handler checks the message and throws again, since EXPECT_THROW sees only what
    // leaves its block. If Open threw nothing, the handler would be skipped and EXPECT_THROW would
    // fail.
    EXPECT_THROW(
        {
            try {
                Open("not a vault!", "pw");
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message(), kInvalidBase64CharacterMessage);
                throw;
            }
        },
        Exception);
    std::string strong =
        SealVaultText("a document", SealingKey::Derive("pw", VaultFormat::Age, kTestWorkFactor));
    // The half that stays still begins like a strong text, so the error expected is that format's
    // own and not the Base64 one above.
    strong.resize(strong.size() / 2);  // cut inside the payload
    EXPECT_THROW(Open(strong, "pw"), AgeFormatError);
}

TEST(VaultTextTest, SealingKeysFollowThePassphraseAndFormatInForce) {
    SealingKeySupply supply([](std::string_view passphrase, int workFactor) {
        return AgeFileWrap::Derive(passphrase, workFactor);
    });
    // Before the first Start there is no passphrase in force, so Take throws instead of waiting.
    EXPECT_THROW(supply.Take(), std::logic_error);

    supply.Start("first", VaultFormat::Classic, kTestWorkFactor);
    // A classic key is ready as soon as Start returns, and no strong wraps are prepared for it.
    EXPECT_TRUE(supply.Ready());
    EXPECT_EQ(supply.ReadyStrongWraps(), 0u);
    const std::string classic = SealVaultText("text", supply.Take());
    EXPECT_EQ(Open(classic, "first").format, VaultFormat::Classic);
    EXPECT_EQ(Open(classic, "first").document, "text");

    // A new Start replaces passphrase and format without a Stop in between.
    supply.Start("second", VaultFormat::Age, kTestWorkFactor);
    const SealingKey strongKey = supply.Take();  // waits for the derivation
    EXPECT_EQ(strongKey.Format(), VaultFormat::Age);
    // A second Take after the same Start: one Start serves more than one key.
    const std::string strong = SealVaultText("text", supply.Take());
    const OpenedVaultText opened = Open(strong, "second");
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    EXPECT_EQ(opened.format, VaultFormat::Age);
    EXPECT_EQ(opened.workFactor, kTestWorkFactor);
    EXPECT_EQ(Open(strong, "first").outcome, OpenOutcome::WrongPassphrase);

    // Going back to classic leaves no strong wraps counted, whatever was derived for the second
    // passphrase.
    supply.Start("third", VaultFormat::Classic, kTestWorkFactor);
    EXPECT_EQ(supply.ReadyStrongWraps(), 0u);
    EXPECT_EQ(Open(SealVaultText("text", supply.Take()), "third").outcome, OpenOutcome::Opened);

    // After Stop the supply refuses keys just as it did before its first Start.
    supply.Stop();
    EXPECT_THROW(supply.Take(), std::logic_error);
}

}  // namespace
}  // namespace vorlix
