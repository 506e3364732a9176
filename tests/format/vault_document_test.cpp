#include "format/classic/vault_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>

#include "format/classic/base64.h"
#include "format/classic/text_transform.h"
#include "format/exceptions.h"
#include "openssl_oracle.h"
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
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
        EXPECT_EQ(opened.document, document);
        const DecryptedDocument refused = DecryptVaultText(vaultText, otherKey);
        EXPECT_EQ(refused.outcome, OpenOutcome::WrongPassphrase);
        EXPECT_EQ(refused.document, "");
    }
}

TEST(VaultDocumentTest, EmptyDocumentAndEmptyPassphrase) {
    const VaultKeyBytes emptyKey = KeyOf("");
    const std::string vaultText = EncryptDocumentText("", emptyKey);
    ASSERT_EQ(vaultText.size(), 44u);
    EXPECT_NE(vaultText[42], '=');
    EXPECT_EQ(vaultText[43], '=');
    EXPECT_EQ(DecryptVaultText(vaultText, emptyKey).outcome, OpenOutcome::Opened);
    EXPECT_EQ(DecryptVaultText(vaultText, KeyOf(" ")).outcome, OpenOutcome::WrongPassphrase);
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
        OpenOutcome outcome;
        std::string document;
    };
    const Case cases[] = {
        {"Vorlix\r\ntext", OpenOutcome::Opened, "text"},
        {"Vorlix extra bytes\r\ntext\r\n", OpenOutcome::Opened, "text\r\n"},
        {"Vorlix\n\r\ntext", OpenOutcome::Opened, "text"},  // the first CR LF ends the line
        {"\r\nVorlix\r\ntext", OpenOutcome::WrongPassphrase, ""},
        {"Vorlix", OpenOutcome::WrongPassphrase, ""},
        {"Vorlix\rtext", OpenOutcome::WrongPassphrase, ""},
        {"Vorlix\ntext", OpenOutcome::WrongPassphrase, ""},
        {"vorlix\r\ntext", OpenOutcome::WrongPassphrase, ""},
        {"My Vorlix\r\ntext", OpenOutcome::WrongPassphrase, ""},
        {"", OpenOutcome::WrongPassphrase, ""},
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
                EXPECT_EQ(stream.Finish(/*trueFinalBlock=*/true), whole.outcome);
                EXPECT_EQ(document, whole.document);
            }
        }
    }

    // A first byte that is not the tag's decides at once; the tag line decides at its CR LF.
    std::string written;
    DocumentStream wrong([&written](std::string_view bytes) { written.append(bytes); });
    wrong.Add("X");
    EXPECT_EQ(wrong.Current(), OpenOutcome::WrongPassphrase);
    wrong.Add("orlix\r\ntext");
    EXPECT_EQ(written, "");
    DocumentStream right([&written](std::string_view bytes) { written.append(bytes); });
    right.Add("Vorlix and more\r");
    EXPECT_EQ(right.Current(), OpenOutcome::Undecided);
    right.Add("\n");
    EXPECT_EQ(right.Current(), OpenOutcome::Opened);
}

TEST(VaultDocumentTest, ManyWrongPassphrasesAreOutcomesNotErrors) {
    // A wrong key decrypts the final block to random bytes, so its count byte is mostly above 16.
    const std::string vaultText = EncryptDocumentText("secret\r\ndocument", KeyOf("right"));
    for (int i = 0; i < 200; ++i) {
        const DecryptedDocument result = DecryptVaultText(vaultText, KeyOf(std::to_string(i)));
        EXPECT_EQ(result.outcome, OpenOutcome::WrongPassphrase) << i;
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

// The vault text of a cipher stream made outside the encrypting chain, so that its final block
// may hold what that chain never writes: plaintext blocks, then final (16 bytes), encrypted under
// key with OpenSSL after an arbitrary start block.
std::string VaultTextEndingIn(std::string_view plaintextBlocks, const test::Bytes& final,
                              const VaultKeyBytes& key) {
    const test::Bytes startBlock(16, 0x5a);
    test::Bytes plain = test::AsBytes(plaintextBlocks);
    plain.insert(plain.end(), final.begin(), final.end());
    test::Bytes stream = startBlock;
    const test::Bytes encrypted =
        test::OpenSslAes(test::Bytes(key.begin(), key.end()), &startBlock, plain, true);
    stream.insert(stream.end(), encrypted.begin(), encrypted.end());
    ByteStream input = test::StreamOf(stream);
    ByteStream text;
    EncodeBase64Stream(input, text);
    return test::AsText(test::Contents(text));
}

// Once the tag line is right, the final block must be one the encrypting side writes: a count of
// at most 16 and, below 16, zero fill up to the count byte. Otherwise the vault is damaged. A
// count of 16 gives all 16 bytes; a wrong passphrase is judged by the tag line first.
TEST(VaultDocumentTest, TheFinalBlockMustBeATrueFinalBlockOnceTheTagLineIsRight) {
    const VaultKeyBytes key = KeyOf("pass");
    const std::string blocks = "Vorlix\r\n" + std::string(24, '.');  // two whole blocks
    const auto finalBlock = [](std::size_t count, std::string_view data, std::size_t at = 99,
                               std::uint8_t fill = 0) {
        test::Bytes block(16, 0);
        std::copy(data.begin(), data.end(), block.begin());
        if (at < 15) {
            block[at] = fill;
        }
        block[15] = static_cast<std::uint8_t>(count);
        return block;
    };
    struct Case {
        const char* what;
        test::Bytes final;
        bool opens;
        std::string documentEnd;  // what the final block adds to the document
    };
    const Case cases[] = {
        {"count 0, all fill zero", finalBlock(0, ""), true, ""},
        {"count 5, zero fill", finalBlock(5, "abcde"), true, "abcde"},
        {"count 15, no fill", finalBlock(15, "fifteen bytes!!"), true, "fifteen bytes!!"},
        {"count 16, all 16 bytes", finalBlock(16, "fifteen bytes!!"), true,
         std::string("fifteen bytes!!\x10")},
        {"count 17", finalBlock(17, "fifteen bytes!!"), false, ""},
        {"count 255", finalBlock(255, ""), false, ""},
        {"count 5, fill byte 5 not zero", finalBlock(5, "abcde", 5, 1), false, ""},
        {"count 5, fill byte 14 not zero", finalBlock(5, "abcde", 14, 0x80), false, ""},
        {"count 0, fill byte 0 not zero", finalBlock(0, "", 0, 1), false, ""},
        {"count 14, fill byte 14 not zero", finalBlock(14, "fourteen bytes", 14, 1), false, ""},
    };
    const std::string document = blocks.substr(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vaultText = VaultTextEndingIn(blocks, c.final, key);
        if (c.opens) {
            const DecryptedDocument opened = DecryptVaultText(vaultText, key);
            EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
            EXPECT_EQ(opened.document, document + c.documentEnd);
        } else {
            try {
                DecryptVaultText(vaultText, key);
                ADD_FAILURE() << "a false final block opened";
            } catch (const ECipherException& error) {
                EXPECT_EQ(error.Message(), "Invalid file format");
            }
        }
        // Whatever the final block holds, another passphrase is wrong, not a damaged vault.
        EXPECT_EQ(DecryptVaultText(vaultText, KeyOf("other")).outcome,
                  OpenOutcome::WrongPassphrase);
    }
}

// A vault cut short, or zero-filled from some point on, at any of 160 offsets of every kind, is
// refused as damaged, never opened as the shorter document it still holds; its wrong passphrase
// is still a wrong passphrase. The vault whole, with a NUL and junk after it or with 1 to 15 bytes
// more of the stream, still opens.
TEST(VaultDocumentTest, ACutOrZeroFilledVaultIsDamagedNotAShorterDocument) {
    test::TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    const VaultKeyBytes key = KeyOf("pass");
    const std::string document = test::NotesDocument();
    const std::string vaultText = EncryptDocumentText(document, key);
    for (const test::DamagedCopy& copy : test::DamagedCopies(vaultText)) {
        SCOPED_TRACE(testing::Message() << (copy.zeroFilled ? "zero-filled" : "cut") << " at "
                                        << copy.offset);
        test::WriteFileBytes(vault, copy.bytes);
        std::string loaded;
        ASSERT_TRUE(ReadVaultFile(vault, loaded));
        // A cut inside a group of four breaks the Base64; at a group's start, the final block.
        const bool wholeGroups = copy.offset % 4 == 0;
        try {
            const DecryptedDocument opened = DecryptVaultText(loaded, key);
            ADD_FAILURE() << "opened as a document of " << opened.document.size() << " bytes";
        } catch (const Exception& error) {
            EXPECT_EQ(typeid(error) == typeid(ECipherException), wholeGroups);
            EXPECT_EQ(error.Message(),
                      wholeGroups ? "Invalid file format" : "Invalid Base64 Character");
        }
        if (wholeGroups) {
            EXPECT_EQ(DecryptVaultText(loaded, KeyOf("other")).outcome,
                      OpenOutcome::WrongPassphrase);
        }
    }

    ByteStream input = test::StreamOf(vaultText);
    ByteStream stream;
    DecodeBase64Stream(input, stream);
    const std::string cipherStream = test::AsText(test::Contents(stream));
    for (std::size_t extra = 1; extra < 16; ++extra) {
        SCOPED_TRACE(extra);
        ByteStream longer = test::StreamOf(cipherStream + std::string(extra, '\xa5'));
        ByteStream text;
        EncodeBase64Stream(longer, text);
        EXPECT_EQ(DecryptVaultText(test::AsText(test::Contents(text)), key).document, document);
    }
    test::WriteFileBytes(vault, vaultText + std::string("\0junk", 5));
    std::string loaded;
    ASSERT_TRUE(ReadVaultFile(vault, loaded));
    EXPECT_EQ(DecryptVaultText(loaded, key).document, document);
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
