#include "format/classic/vault_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>

#include "format/classic/text_transform.h"
#include "format/exceptions.h"
#include "storage/vault_file.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

VaultKeyBytes KeyOf(std::string_view passphrase) {
    VaultKeyBytes key{};
    DeriveVaultKey(passphrase, key);
    return key;
}

// A vault text of any plaintext, framed or not, to test what decryption makes of it.
std::string VaultTextOfPlaintext(std::string_view plaintext, const VaultKeyBytes& key) {
    return TransformText(plaintext, key.data(), kVaultKeySize, true);
}

TEST(VaultDocumentTest, HeaderLineAndItsTest) {
    EXPECT_EQ(HeaderLine(), "Vorlix\r\n");
    const std::pair<std::string, bool> lines[] = {
        {"Vorlix", true},  {"Vorlix and more", true}, {"Vorlix\r\n", true}, {"vorlix", false},
        {"VORLIX", false}, {" Vorlix", false},        {"Vorli", false},     {"", false},
    };
    for (const auto& [line, valid] : lines) {
        EXPECT_EQ(IsValidHeader(line), valid) << line;
    }
}

TEST(VaultDocumentTest, DocumentsComeBackByteForByte) {
    std::mt19937 random(21);
    const std::string documents[] = {
        "",
        "Hello\r\nWorld",
        "\r\nstarts with a line break",
        "ends with a line break\r\n",
        "blank\r\n\r\n\r\nlines",
        test::AsText(test::RandomBytes(random, 1000)),  // any byte value, NUL included
    };
    const VaultKeyBytes key = KeyOf("correct horse");
    const VaultKeyBytes otherKey = KeyOf("correct horse ");
    for (const auto& document : documents) {
        const std::string vaultText = EncryptDocumentText(document, key);
        EXPECT_EQ(vaultText.size(), 4 * ((16 * ((8 + document.size()) / 16 + 2) + 2) / 3));
        const DecryptedDocument opened = DecryptVaultText(vaultText, key);
        EXPECT_EQ(opened.outcome, DecryptOutcome::Opened);
        EXPECT_EQ(opened.document, document);
        const DecryptedDocument refused = DecryptVaultText(vaultText, otherKey);
        EXPECT_EQ(refused.outcome, DecryptOutcome::WrongPassphrase);
        EXPECT_EQ(refused.document, "");
    }
}

TEST(VaultDocumentTest, EmptyDocumentAndEmptyPassphrase) {
    const VaultKeyBytes emptyKey = KeyOf("");
    const std::string vaultText = EncryptDocumentText("", emptyKey);
    ASSERT_EQ(vaultText.size(), 44u);
    EXPECT_NE(vaultText[42], '=');
    EXPECT_EQ(vaultText[43], '=');
    EXPECT_EQ(DecryptVaultText(vaultText, emptyKey).outcome, DecryptOutcome::Opened);
    EXPECT_EQ(DecryptVaultText(vaultText, KeyOf(" ")).outcome, DecryptOutcome::WrongPassphrase);
}

TEST(VaultDocumentTest, TwoEncryptionsDifferWithTheSameLength) {
    const VaultKeyBytes key = KeyOf("pass");
    const std::string first = EncryptDocumentText("same text", key);
    const std::string second = EncryptDocumentText("same text", key);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(DecryptVaultText(second, key).document, "same text");
}

TEST(VaultDocumentTest, TheFirstLineDecidesTheOutcome) {
    const VaultKeyBytes key = KeyOf("pass");
    struct Case {
        std::string plaintext;
        DecryptOutcome outcome;
        std::string document;
    };
    const Case cases[] = {
        {"Vorlix\r\ntext", DecryptOutcome::Opened, "text"},
        {"Vorlix extra bytes\r\ntext\r\n", DecryptOutcome::Opened, "text\r\n"},
        {"Vorlix\n\r\ntext", DecryptOutcome::Opened, "text"},  // the first CR LF ends the line
        {"\r\nVorlix\r\ntext", DecryptOutcome::WrongPassphrase, ""},
        {"Vorlix", DecryptOutcome::WrongPassphrase, ""},
        {"Vorlix\rtext", DecryptOutcome::WrongPassphrase, ""},
        {"Vorlix\ntext", DecryptOutcome::WrongPassphrase, ""},
        {"vorlix\r\ntext", DecryptOutcome::WrongPassphrase, ""},
        {"My Vorlix\r\ntext", DecryptOutcome::WrongPassphrase, ""},
        {"", DecryptOutcome::WrongPassphrase, ""},
    };
    for (const auto& [plaintext, outcome, document] : cases) {
        const DecryptedDocument result =
            DecryptVaultText(VaultTextOfPlaintext(plaintext, key), key);
        EXPECT_EQ(result.outcome, outcome) << testing::PrintToString(plaintext);
        EXPECT_EQ(result.document, document) << testing::PrintToString(plaintext);
    }
}

// The plaintext given in pieces split anywhere, one byte at a time included, is judged as the
// whole plaintext is, and the document comes out whole.
TEST(VaultDocumentTest, DocumentStreamJudgesTheTagLineAsTheWholePlaintextIs) {
    const std::string plaintexts[] = {
        "Vorlix\r\ntext",
        "Vorlix extra\r\ntext\r\n",
        "Vorlix\r\r\ntext",
        "Vorlix\n\r\ntext",
        "Vorlix\r\n",
        "\r\nVorlix\r\ntext",
        "Vorlix",
        "Vorlix\rtext",
        "Vorlix\ntext",
        "vorlix\r\ntext",
        "My Vorlix\r\ntext",
        "Vor\r\nlix",
        "",
    };
    for (const std::string& plaintext : plaintexts) {
        const VaultKeyBytes key = KeyOf("pass");
        const DecryptedDocument whole = DecryptVaultText(VaultTextOfPlaintext(plaintext, key), key);
        for (std::size_t split = 0; split <= plaintext.size(); ++split) {
            for (const std::size_t piece : {std::size_t{1}, plaintext.size() + 1}) {
                SCOPED_TRACE(testing::Message() << testing::PrintToString(plaintext) << " split at "
                                                << split << ", pieces of " << piece);
                std::string document;
                DocumentStream stream([&document](std::string_view bytes) {
                    EXPECT_FALSE(bytes.empty());
                    document.append(bytes);
                });
                stream.Add(plaintext.substr(0, split));
                for (std::size_t at = split; at < plaintext.size(); at += piece) {
                    stream.Add(std::string_view(plaintext).substr(at, piece));
                }
                EXPECT_EQ(stream.Finish(), whole.outcome);
                EXPECT_EQ(document, whole.document);
            }
        }
    }

    // A first byte that is not the tag's decides at once; the tag line decides at its CR LF.
    std::string written;
    DocumentStream wrong([&written](std::string_view bytes) { written.append(bytes); });
    wrong.Add("X");
    EXPECT_EQ(wrong.Current(), DocumentStream::State::WrongPassphrase);
    wrong.Add("orlix\r\ntext");
    EXPECT_EQ(written, "");
    DocumentStream right([&written](std::string_view bytes) { written.append(bytes); });
    right.Add("Vorlix and more\r");
    EXPECT_EQ(right.Current(), DocumentStream::State::Undecided);
    right.Add("\n");
    EXPECT_EQ(right.Current(), DocumentStream::State::Opened);
}

TEST(VaultDocumentTest, ManyWrongPassphrasesAreOutcomesNotErrors) {
    // A wrong key decrypts the final block to random bytes, so its count byte is mostly above 16.
    const std::string vaultText = EncryptDocumentText("secret\r\ndocument", KeyOf("right"));
    for (int i = 0; i < 200; ++i) {
        const DecryptedDocument result = DecryptVaultText(vaultText, KeyOf(std::to_string(i)));
        EXPECT_EQ(result.outcome, DecryptOutcome::WrongPassphrase) << i;
    }
}

TEST(VaultDocumentTest, DamagedVaultTextsRaiseTheDecodingErrors) {
    const VaultKeyBytes key = KeyOf("pass");
    const std::string vaultText = EncryptDocumentText("text", key);
    struct Case {
        std::string vaultText;
        bool cipherError;  // ECipherException rather than the Base64 error
        std::string message;
    };
    const Case cases[] = {
        {vaultText + "\r\n", false, "Invalid Base64 Character"},
        {vaultText.substr(0, 20) + "\r\n" + vaultText.substr(20), false,
         "Invalid Base64 Character"},
        {vaultText.substr(0, 43), false, "Invalid Base64 Character"},
        {"", true, "Invalid file format"},
        {vaultText.substr(0, 40), true, "Invalid file format"},
    };
    for (const auto& [text, cipherError, message] : cases) {
        try {
            DecryptVaultText(text, key);
            ADD_FAILURE() << "no exception for " << testing::PrintToString(text);
        } catch (const Exception& error) {
            EXPECT_EQ(typeid(error) == typeid(ECipherException), cipherError) << text;
            EXPECT_EQ(error.Message(), message) << text;
        }
    }
}

TEST(VaultDocumentTest, AVaultFileThatATextEditorTouched) {
    test::TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    const VaultKeyBytes key = KeyOf("pass");
    const std::string vaultText = EncryptDocumentText("text", key);

    std::string loaded;
    test::WriteFileBytes(vault, vaultText + std::string("\0junk\r\n", 7));
    ASSERT_TRUE(ReadVaultFile(vault, loaded));
    EXPECT_EQ(DecryptVaultText(loaded, key).document, "text");

    for (const std::string ending : {"\r\n", "\n", "\r"}) {
        test::WriteFileBytes(vault, vaultText + ending);
        ASSERT_TRUE(ReadVaultFile(vault, loaded));
        EXPECT_EQ(loaded, vaultText + "\r\n");
        EXPECT_THROW(DecryptVaultText(loaded, key), Exception) << ending.size();
    }

    test::WriteFileBytes(vault, "");
    ASSERT_TRUE(ReadVaultFile(vault, loaded));
    EXPECT_THROW(DecryptVaultText(loaded, key), ECipherException);

    // A save after an unchanged load: a new vault text of the same length.
    test::WriteFileBytes(vault, vaultText);
    ASSERT_TRUE(ReadVaultFile(vault, loaded));
    const DecryptedDocument opened = DecryptVaultText(loaded, key);
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText(EncryptDocumentText(opened.document, key))));
    const std::string saved = test::ReadFileBytes(vault);
    EXPECT_NE(saved, vaultText);
    EXPECT_EQ(saved.size(), vaultText.size());
    EXPECT_EQ(DecryptVaultText(saved, key).document, "text");
}

}  // namespace
}  // namespace vorlix
