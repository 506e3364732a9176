// The strong vault's reader and writer: the community age test kit (an independent account of
// what every age file must give), round trips through the streaming writer and reader, damaged and
// cut files, and the work factor bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/age_primitives.h"
#include "format/age/age_armor.h"
#include "format/age/age_vault.h"
#include "support/age_files.h"
#include "support/library_oracle.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

// Small enough to keep every test fast; real vaults use kAgeWorkFactor.
constexpr int kTestWorkFactor = 10;
constexpr std::size_t kChunk = 64 * 1024;

std::string Sha256Hex(std::string_view bytes) {
    const auto digest = test::OracleSha256(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Document(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    return test::AsText(test::RandomBytes(random, size));
}

// What an opener made of a file: how it ended and what it wrote.
struct Opening {
    enum class End { Opened, WrongPassphrase, FormatError, WorkFactorError } end;
    std::string reason;  // of an AgeFormatError
    std::string written;
    int workFactor = 0;
};

Opening Open(std::string_view file, std::string_view passphrase, std::size_t pieceLength,
             int maxWorkFactor = kAgeMaxWorkFactor) {
    AgePassphrase key(passphrase);
    Opening opening{Opening::End::Opened, {}, {}, 0};
    AgeOpener opener(
        key, [&](std::string_view piece) { opening.written.append(piece); }, maxWorkFactor);
    try {
        for (std::size_t at = 0; at < file.size(); at += pieceLength) {
            opener.Add(file.substr(at, pieceLength));
        }
        opening.end = opener.Finish() == OpenOutcome::Opened ? Opening::End::Opened
                                                             : Opening::End::WrongPassphrase;
    } catch (const AgeFormatError& error) {
        EXPECT_EQ(error.Message(), kInvalidFileFormatMessage);
        opening.end = Opening::End::FormatError;
        opening.reason = error.Reason();
    } catch (const AgeWorkFactorError&) {
        opening.end = Opening::End::WorkFactorError;
    }
    opening.workFactor = opener.WorkFactor();
    return opening;
}

// ---- The test kit -------------------------------------------------------------------------------

struct Vector {
    std::string name;
    std::multimap<std::string, std::string> keys;
    std::string file;

    std::string Key(const std::string& key) const {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    }
};

std::vector<Vector> TestKit() {
    std::vector<Vector> vectors;
    for (const auto& entry : fs::directory_iterator(VORLIX_TEST_DATA_DIR "/age-testkit")) {
        const std::string name = entry.path().filename().string();
        if (name == "LICENSE" || name == "README.md") {
            continue;
        }
        const std::string all = ReadAll(entry.path());
        const std::size_t end = all.find("\n\n");
        Vector vector{name, {}, all.substr(end + 2)};
        std::istringstream lines(all.substr(0, end));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(": ");
            vector.keys.emplace(line.substr(0, colon), line.substr(colon + 2));
        }
        vectors.push_back(std::move(vector));
    }
    std::sort(vectors.begin(), vectors.end(),
              [](const Vector& a, const Vector& b) { return a.name < b.name; });
    return vectors;
}

TEST(AgeTestKit, EveryVectorAPassphraseReaderCanJudgeEndsAsExpected) {
    // Where this reader's outcomes deliberately alias the kit's: a file whose one stanza is not
    // scrypt cannot be opened by any passphrase, so it is refused as unsupported rather than
    // answered "wrong passphrase" (which would ask the user again); a work factor above the bound
    // has its own error, so the tool can name it.
    const std::map<std::string, Opening::End> aliased = {
        {"scrypt_uppercase", Opening::End::FormatError},
        {"scrypt_work_factor_23", Opening::End::WorkFactorError},
    };
    int judged = 0;
    for (const Vector& vector : TestKit()) {
        ASSERT_EQ(vector.Key("compressed"), "") << vector.name;
        const std::string expect = vector.Key("expect");
        const std::string passphrase = vector.Key("passphrase");
        if (passphrase.empty() && expect != "header failure") {
            continue;  // an X25519 file whose armor is judged below
        }
        ++judged;
        // Whole, and in pieces that split every line and chunk somewhere else.
        for (const std::size_t pieceLength : {vector.file.size() + 1, std::size_t{7}}) {
            SCOPED_TRACE(vector.name + " in pieces of " + std::to_string(pieceLength));
            const Opening opening = Open(vector.file, passphrase, pieceLength);
            if (const auto alias = aliased.find(vector.name); alias != aliased.end()) {
                EXPECT_EQ(opening.end, alias->second) << opening.reason;
            } else if (expect == "success") {
                ASSERT_EQ(opening.end, Opening::End::Opened) << opening.reason;
                EXPECT_EQ(Sha256Hex(opening.written), vector.Key("payload"));
            } else if (expect == "no match") {
                EXPECT_EQ(opening.end, Opening::End::WrongPassphrase) << opening.reason;
            } else {
                ASSERT_EQ(opening.end, Opening::End::FormatError) << expect;
                if (passphrase.empty()) {
                    // Found in the header's grammar, before recipients matter.
                    EXPECT_NE(opening.reason, "unsupported recipient");
                }
            }
            if (opening.end != Opening::End::Opened) {
                EXPECT_EQ(opening.written, "");
            }
        }
    }
    EXPECT_GE(judged, 40);
}

TEST(AgeTestKit, ArmorIsReadAsTheKitSaysWhateverTheRecipient) {
    int armored = 0;
    for (const Vector& vector : TestKit()) {
        if (vector.Key("armored") != "yes") {
            continue;
        }
        ++armored;
        for (const std::size_t pieceLength : {vector.file.size() + 1, std::size_t{5}}) {
            SCOPED_TRACE(vector.name + " in pieces of " + std::to_string(pieceLength));
            age::ArmorDecoder decoder;
            std::string decoded;
            bool failed = false;
            try {
                for (std::size_t at = 0; at < vector.file.size(); at += pieceLength) {
                    decoder.Add(std::string_view(vector.file).substr(at, pieceLength), decoded);
                }
                decoder.Finish(decoded);
            } catch (const AgeFormatError&) {
                failed = true;
            }
            EXPECT_EQ(failed, vector.Key("expect") == "armor failure");
            if (!failed && vector.name != "armor_empty") {
                EXPECT_TRUE(decoded.starts_with("age-encryption.org/"));
            }
        }
    }
    EXPECT_GE(armored, 30);
}

// ---- Round trips --------------------------------------------------------------------------------

std::string Seal(std::string_view document, std::size_t pieceLength,
                 std::string_view passphrase = "correct horse") {
    std::string file;
    AgeSealer sealer(AgeFileWrap::Derive(passphrase, kTestWorkFactor),
                     [&file](std::string_view text) { file.append(text); });
    for (std::size_t at = 0; at < document.size(); at += pieceLength) {
        sealer.Add(document.substr(at, pieceLength));
    }
    sealer.Finish();
    return file;
}

using test::Unarmor;

TEST(AgeRoundTrip, EverySizeAroundTheChunkLengthComesBackInAnyPieces) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1,
                                   std::size_t{200 * 1024}}) {
        const std::string document = Document(size, static_cast<unsigned>(size));
        for (const std::size_t pieceLength : {std::size_t{1} << 20, std::size_t{4099}}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", pieces of " +
                         std::to_string(pieceLength));
            const std::string file = Seal(document, pieceLength);

            // Armor as age writes it: LF lines of 64 columns, only the last data line shorter.
            ASSERT_TRUE(file.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"));
            ASSERT_TRUE(file.ends_with("\n-----END AGE ENCRYPTED FILE-----\n"));
            EXPECT_EQ(file.find('\r'), std::string::npos);
            std::istringstream lines(file);
            std::vector<std::string> data;
            for (std::string line; std::getline(lines, line);) {
                if (!line.starts_with("-----")) {
                    data.push_back(line);
                }
            }
            for (std::size_t i = 0; i + 1 < data.size(); ++i) {
                ASSERT_EQ(data[i].size(), 64u) << "line " << i;
            }

            // One chunk per 64 KiB begun (one empty chunk for nothing), each with its tag, after
            // the header and the 16-byte nonce: no empty last chunk after a full one.
            const std::string binary = Unarmor(file);
            const std::size_t headerEnd = binary.find("\n--- ") + 5 + 43 + 1;
            const std::size_t chunks = std::max<std::size_t>(1, (size + kChunk - 1) / kChunk);
            EXPECT_EQ(binary.size() - headerEnd, 16 + size + 16 * chunks);
            EXPECT_TRUE(binary.starts_with("age-encryption.org/v1\n-> scrypt "));

            for (const std::string* form : {&file, &binary}) {
                const Opening opening = Open(*form, "correct horse", 65521);
                ASSERT_EQ(opening.end, Opening::End::Opened) << opening.reason;
                EXPECT_TRUE(opening.written == document);
                EXPECT_EQ(opening.workFactor, kTestWorkFactor);
            }
        }
    }
}

TEST(AgeRoundTrip, WholeDocumentHelpersAndAWrongPassphrase) {
    const std::string document = "line one\r\nline two\0with a NUL\r\n";
    const std::string file = EncryptAgeDocument(document, AgeFileWrap::Derive("pass", 9));
    AgePassphrase right("pass");
    const AgeDecryptedDocument opened = DecryptAgeDocument(file, right);
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    EXPECT_EQ(opened.document, document);
    EXPECT_EQ(opened.workFactor, 9);

    AgePassphrase wrong("Pass");
    const AgeDecryptedDocument refused = DecryptAgeDocument(file, wrong);
    EXPECT_EQ(refused.outcome, OpenOutcome::WrongPassphrase);
    EXPECT_EQ(refused.document, "");

    // Every file has its own salt, file key and nonce.
    EXPECT_NE(EncryptAgeDocument(document, AgeFileWrap::Derive("pass", 9)), file);
}

TEST(AgePassphrase, WrapKeyIsScryptOfTheLabelledSalt) {
    AgePassphrase passphrase("hunter2");
    const std::array<std::uint8_t, 16> salts[] = {{1, 2, 3}, {9, 8, 7}};
    // Alternating salts, so a remembered key is never handed out for the wrong salt.
    for (const int round : {0, 1, 2, 3}) {
        const auto& salt = salts[round % 2];
        std::string labelled = "age-encryption.org/v1/scrypt";
        labelled.append(salt.begin(), salt.end());
        const test::OracleBytes derived =
            test::OracleScrypt("hunter2", labelled, 1u << kTestWorkFactor, 32);
        std::array<std::uint8_t, 32> expected{};
        std::copy(derived.begin(), derived.end(), expected.begin());
        EXPECT_EQ(passphrase.WrapKey(salt, kTestWorkFactor), expected) << round;
    }
}

// The library refusing scrypt (it returns 0: here a cost whose memory does not fit 64 bits, which
// it refuses before allocating anything) is an error, never a key left as it was.
TEST(AgePassphrase, AScryptTheLibraryRefusesIsAnError) {
    const std::array<std::uint8_t, 7> passphrase{'h', 'u', 'n', 't', 'e', 'r', '2'};
    const std::array<std::uint8_t, 16> salt{1, 2, 3};
    std::array<std::uint8_t, 32> key{};
    EXPECT_THROW(Scrypt(passphrase, salt, 62, key), CryptoPrimitiveError);
}

// ---- Damage -------------------------------------------------------------------------------------

// The positions of a file to damage: every byte of its first 300, then a spread, then its last 40.
std::vector<std::size_t> Positions(std::size_t size) {
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < size; ++at) {
        if (at < 300 || at + 40 >= size || at % 631 == 0) {
            positions.push_back(at);
        }
    }
    return positions;
}

// A refusal of a damaged file writes no byte of the chunk that holds the damage, or after it: at
// most the whole chunks before it, as they were.
void ExpectRefused(const Opening& opening, const std::string& document, const std::string& what) {
    EXPECT_NE(opening.end, Opening::End::Opened) << what;
    EXPECT_EQ(opening.written.size() % kChunk, 0u) << what;
    EXPECT_LT(opening.written.size(), document.size()) << what;
    EXPECT_TRUE(document.starts_with(opening.written)) << what;
}

TEST(AgeDamage, AChangedByteAnywhereIsRefused) {
    const std::string document = Document(2 * kChunk + 100);
    const std::string armored = Seal(document, 1000);
    const std::string binary = Unarmor(armored);
    for (const std::size_t at : Positions(binary.size())) {
        std::string changed = binary;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        ExpectRefused(Open(changed, "correct horse", 8192), document,
                      "binary byte " + std::to_string(at));
    }
    for (const std::size_t at : Positions(armored.size())) {
        std::string changed = armored;
        // Another Base64 character where there was one, so the armor itself still reads.
        changed[at] = changed[at] == 'A' ? 'B' : changed[at] == '\n' ? ' ' : 'A';
        ExpectRefused(Open(changed, "correct horse", 8192), document,
                      "armored byte " + std::to_string(at));
    }
}

// Base64 is the one encoding of its bytes only when the bits of a short last group that no byte
// uses are zero: of the last of two characters, its low 4 bits; of the last of three, its low
// 2. Any other character there, though it gives the same bytes, is a changed file.
TEST(AgeDamage, AShortLastGroupWithUnusedBitsSetIsRefused) {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const struct {
        std::string_view group;  // the characters before the last one
        unsigned unusedMask;
        std::string_view padding;
    } tails[] = {{"Q", 0xF, "=="}, {"QU", 0x3, "="}};
    for (const auto& [group, unusedMask, padding] : tails) {
        for (std::size_t value = 0; value < kAlphabet.size(); ++value) {
            const std::string text = std::string(group) + kAlphabet[value];
            const bool canonical = (value & unusedMask) == 0;
            SCOPED_TRACE(text);
            std::string decoded;
            EXPECT_EQ(age::DecodeBase64(text, /*padded=*/false, decoded), canonical);
            EXPECT_EQ(age::DecodeBase64(text + std::string(padding), /*padded=*/true, decoded),
                      canonical);
        }
    }
    // In a sealed file's armor, the last group of each kind: its last character with one unused
    // bit set (the highest, then the lowest) is refused as damage.
    for (std::size_t size = 10; size < 13; ++size) {
        const std::string document = Document(size);
        const std::string armored = Seal(document, 100);
        // One byte over whole groups takes two characters and "==", two bytes three and "=".
        const std::size_t over = Unarmor(armored).size() % 3;
        if (over == 0) {
            continue;
        }
        const std::size_t padding = 3 - over;
        const std::size_t last = armored.find("\n-----END") - padding - 1;
        const std::size_t value = kAlphabet.find(armored[last]);
        ASSERT_NE(value, std::string_view::npos);
        const unsigned highestUnused = padding == 2 ? 0x8 : 0x2;
        for (const unsigned bit : {highestUnused, 0x1u}) {
            SCOPED_TRACE(::testing::Message() << padding << " padding, bit " << bit);
            std::string changed = armored;
            changed[last] = kAlphabet[value | bit];
            const Opening opening = Open(changed, "correct horse", 100);
            EXPECT_EQ(opening.end, Opening::End::FormatError);
            EXPECT_EQ(opening.written, "");
        }
    }
}

TEST(AgeDamage, ACutFileAndDataAfterTheEndAreRefused) {
    const std::string document = Document(2 * kChunk + 100);
    const std::string armored = Seal(document, kChunk);
    const std::string binary = Unarmor(armored);
    const std::size_t payloadStart = binary.size() - (16 + document.size() + 3 * 16);
    std::vector<std::size_t> cuts = Positions(binary.size());
    // At the chunk boundaries themselves: no last chunk was seen.
    for (const std::size_t chunk : {1, 2}) {
        cuts.push_back(payloadStart + 16 + chunk * (kChunk + 16));
    }
    for (const std::size_t cut : cuts) {
        const Opening opening =
            Open(std::string_view(binary).substr(0, cut), "correct horse", 8192);
        ExpectRefused(opening, document, "binary cut at " + std::to_string(cut));
        EXPECT_EQ(opening.end, Opening::End::FormatError) << cut;
    }
    for (const std::size_t cut : Positions(armored.size())) {
        if (cut == armored.size() - 1) {
            continue;  // only the END line's line feed: the armor may end without it
        }
        const Opening opening =
            Open(std::string_view(armored).substr(0, cut), "correct horse", 8192);
        ExpectRefused(opening, document, "armor cut at " + std::to_string(cut));
    }
    for (const std::string& extra : {std::string(1, '\0'), std::string(kChunk + 40, 'x')}) {
        const Opening opening = Open(binary + extra, "correct horse", 8192);
        EXPECT_EQ(opening.end, Opening::End::FormatError) << extra.size();
        EXPECT_EQ(opening.reason.find("unsupported"), std::string::npos);
    }
    // Whitespace after the armor is tolerated, anything else is not; the last chunk, held until
    // the end is known to be sound, is not written.
    EXPECT_EQ(Open(armored + " \r\n\n", "correct horse", 8192).end, Opening::End::Opened);
    const Opening opening = Open(armored + "x\n", "correct horse", 8192);
    EXPECT_EQ(opening.end, Opening::End::FormatError);
    ExpectRefused(opening, document, "text after the armor");
}

// ---- The work factor bound ----------------------------------------------------------------------

// A binary header with one scrypt stanza of the given work factor; its body and MAC are well
// formed but wrong, since the bound is checked before anything is derived or unwrapped.
std::string CraftedHeader(std::string_view workFactor) {
    return "age-encryption.org/v1\n-> scrypt ajMFur+EJLGaohv/dLRGnw " + std::string(workFactor) +
           "\n8SHBz/ldWnjyGFQqfjat6uNBarWqqEMDS7W8X7+Xq5Q\n"
           "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n" +
           std::string(16 + 16, 'p');
}

TEST(AgeWorkFactor, OutsideTheBoundNothingIsDerived) {
    // Had 2^40 been derived, it would have asked for a petabyte: the bound stops it first.
    for (const int workFactor : {23, 40}) {
        const Opening opening = Open(CraftedHeader(std::to_string(workFactor)), "x", 7);
        EXPECT_EQ(opening.end, Opening::End::WorkFactorError) << workFactor;
        EXPECT_EQ(opening.workFactor, workFactor);
    }
    try {
        AgePassphrase key("x");
        DecryptAgeDocument(CraftedHeader("23"), key);
        FAIL() << "work factor 23 was read";
    } catch (const AgeWorkFactorError& error) {
        EXPECT_EQ(error.WorkFactor(), 23);
        EXPECT_NE(error.Message().find("23"), std::string::npos);
        EXPECT_NE(error.Message().find(std::to_string(kAgeMaxWorkFactor)), std::string::npos);
    }
    // Once refused, the opener stays refused: neither more bytes nor the end make it read on.
    AgePassphrase key("x");
    AgeOpener opener(key, [](std::string_view) { ADD_FAILURE() << "wrote"; });
    EXPECT_THROW(opener.Add(CraftedHeader("23")), AgeWorkFactorError);
    EXPECT_THROW(opener.Add("more"), AgeWorkFactorError);
    EXPECT_THROW(opener.Finish(), AgeWorkFactorError);

    // Not a work factor at all.
    for (const char* text : {"0", "010", "99999999999"}) {
        EXPECT_EQ(Open(CraftedHeader(text), "x", 7).end, Opening::End::FormatError) << text;
    }
    // A lower bound of the caller's own refuses a sound file before unwrapping its key.
    const std::string file = Seal("document", 100);
    const Opening bounded = Open(file, "correct horse", 100, kTestWorkFactor - 1);
    EXPECT_EQ(bounded.end, Opening::End::WorkFactorError);
    EXPECT_EQ(bounded.workFactor, kTestWorkFactor);
    EXPECT_EQ(bounded.written, "");
}

// ---- Telling the formats apart ------------------------------------------------------------------

TEST(DetectVaultFormat, OnlyAnAgeStartMakesAnAgeVault) {
    const std::string begin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
    const struct {
        std::string firstBytes;
        VaultFormat format;
    } cases[] = {
        {begin + "YWdl", VaultFormat::Age},
        {"age-encryption.org/v1\n-> scrypt", VaultFormat::Age},
        {"age-encryption.org/v2\n", VaultFormat::Age},  // refused by the opener as unsupported
        {std::string(30, ' ') + begin, VaultFormat::Age},
        {"\r\n\t " + begin, VaultFormat::Age},
        {std::string(31, '\n') + begin, VaultFormat::Classic},  // more than the opener accepts
        {"-----BEGIN AGE ENCRYPTED FILE", VaultFormat::Classic},
        {"-----BEGIN PGP MESSAGE-----\n", VaultFormat::Classic},
        {"YWdlLWVuY3J5cHRpb24ub3JnL3YxCg==", VaultFormat::Classic},
        {"age-", VaultFormat::Classic},
        {"", VaultFormat::Classic},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectVaultFormat(c.firstBytes), c.format)
            << testing::PrintToString(c.firstBytes);
    }
    // Every armored file the opener accepts is told apart as one: the most leading whitespace it
    // takes still lets the BEGIN line lie within the probe.
    const std::string file = std::string(30, '\n') + Seal("x", 1);
    EXPECT_EQ(DetectVaultFormat(std::string_view(file).substr(0, kVaultFormatProbeLength)),
              VaultFormat::Age);
    EXPECT_EQ(Open(file, "correct horse", 3).end, Opening::End::Opened);
    EXPECT_EQ(Open("\n" + file, "correct horse", 3).end, Opening::End::FormatError);
}

}  // namespace
}  // namespace vorlix
