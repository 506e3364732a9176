#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/aes_implementations.h"
#include "support/library_oracle.h"

namespace vorlix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return bytes;
}

// A context full of stale bytes, so a schedule that fails to clear or overwrite shows.
AesContext StaleContext() {
    AesContext context;
    std::memset(&context, 0xa5, sizeof context);
    return context;
}

AesContext MakeContext(const Bytes& key, bool encrypt) {
    AesContext context = StaleContext();
    InitAes(key.data(), static_cast<std::int32_t>(key.size()), context, encrypt);
    return context;
}

// The 16 round-key bytes of round r, in memory order.
Bytes RoundKeyBytes(const AesContext& context, int round) {
    Bytes bytes;
    for (int i = 4 * round; i < 4 * round + 4; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(context.RoundKeys[i] >> shift));
        }
    }
    return bytes;
}

// ---- A cryptographic library as the oracle ----------------------------------------------------

// Whole blocks through the library's AES, without padding: ECB when iv is empty, else CBC from iv.
Bytes Oracle(const Bytes& key, const Bytes& iv, bool encrypt, const Bytes& input) {
    return test::OracleAes(key, iv, encrypt, input);
}

// Block by block with AesBlock.
Bytes EachBlock(const AesContext& context, Bytes data) {
    for (std::size_t offset = 0; offset < data.size(); offset += kAesBlockSize) {
        AesBlock(context, data.data() + offset);
    }
    return data;
}

// A CBC message built from AesCbcBlock steps; the caller carries the chain value, which is the
// previous cipher block in both directions.
Bytes ChainBlocks(const AesContext& context, const Bytes& iv, Bytes data) {
    Bytes chain = iv;
    for (std::size_t offset = 0; offset < data.size(); offset += kAesBlockSize) {
        std::uint8_t* block = data.data() + offset;
        const Bytes cipherBlock(block, block + kAesBlockSize);
        AesCbcBlock(context, chain.data(), block);
        chain = context.Encrypt != 0 ? Bytes(block, block + kAesBlockSize) : cipherBlock;
    }
    return data;
}

// ---- A reference key expansion written byte by byte from the schedule rule ------------------

using Word = std::array<std::uint8_t, 4>;

std::uint8_t Times2(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0));
}

// The S-box from powers of the generator 03: the inverse of 03^k is 03^(255-k).
std::array<std::uint8_t, 256> ReferenceSbox() {
    std::array<std::uint8_t, 256> power{};
    std::array<int, 256> logarithm{};
    std::uint8_t x = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = x;
        logarithm[x] = k;
        x = static_cast<std::uint8_t>(x ^ Times2(x));
    }
    std::array<std::uint8_t, 256> sbox{};
    for (int a = 0; a < 256; ++a) {
        const std::uint8_t inverse = a == 0 ? 0 : power[(255 - logarithm[a]) % 255];
        std::uint8_t out = 0x63;
        for (int bit = 0; bit < 8; ++bit) {
            const int sum =
                ((inverse >> bit) ^ (inverse >> ((bit + 4) % 8)) ^ (inverse >> ((bit + 5) % 8)) ^
                 (inverse >> ((bit + 6) % 8)) ^ (inverse >> ((bit + 7) % 8))) &
                1;
            out = static_cast<std::uint8_t>(out ^ (sum << bit));
        }
        sbox[a] = out;
    }
    return sbox;
}

struct ReferenceSchedule {
    int rounds = 0;
    std::array<Word, 60> words{};
};

ReferenceSchedule ExpandReference(const Bytes& key) {
    static const std::array<std::uint8_t, 256> sbox = ReferenceSbox();
    const int nk = std::clamp(static_cast<int>(key.size()) / 4, 4, 8);
    ReferenceSchedule schedule;
    schedule.rounds = nk + 6;
    auto& w = schedule.words;
    for (std::size_t k = 0; k < std::min<std::size_t>(key.size(), 4 * nk); ++k) {
        w[k / 4][k % 4] = key[k];
    }
    std::uint8_t rcon = 1;
    for (int i = nk; i < 4 * (schedule.rounds + 1); ++i) {
        Word t = w[i - 1];
        if (i % nk == 0) {
            t = {sbox[t[1]], sbox[t[2]], sbox[t[3]], sbox[t[0]]};
            t[0] ^= rcon;
            rcon = Times2(rcon);
        } else if ((nk == 5 || nk == 7 || nk == 8) && i % nk == 4) {
            for (auto& b : t) {
                b = sbox[b];
            }
        }
        for (int b = 0; b < 4; ++b) {
            w[i][b] = w[i - nk][b] ^ t[b];
        }
    }
    return schedule;
}

// ---- Tests -------------------------------------------------------------------------------------

// Every test runs on each implementation this processor offers; both must give the same bytes.
class AesTest : public test::AesImplementationTest {};
VORLIX_ON_EACH_AES_IMPLEMENTATION(AesTest);

// ChainBlocks on the portable implementation, whichever the test runs on.
Bytes PortableChain(const AesContext& context, const Bytes& iv, const Bytes& data) {
    const AesImplementation current = CurrentAesImplementation();
    SelectAesImplementation(AesImplementation::Portable);
    Bytes result = ChainBlocks(context, iv, data);
    SelectAesImplementation(current);
    return result;
}

TEST_P(AesTest, Fips197AppendixCVectorsInBothDirections) {
    struct Vector {
        const char* key;
        int rounds;
        const char* lastRoundKey;
        const char* output;
    };
    const Vector vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", 10, "13111d7fe3944a17f307a78b4d2b30c5",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", 12, "a4970a331a78dc09c418c271e3a41d5d",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 14,
         "24fc79ccbf0979e9371ac23c6d68de36", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes input = FromHex("00112233445566778899aabbccddeeff");
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.key);
        const Bytes key = FromHex(vector.key);
        const AesContext encryption = MakeContext(key, true);
        ASSERT_EQ(encryption.Rounds, vector.rounds);
        EXPECT_EQ(RoundKeyBytes(encryption, vector.rounds), FromHex(vector.lastRoundKey));
        EXPECT_EQ(EachBlock(encryption, input), FromHex(vector.output));
        EXPECT_EQ(EachBlock(MakeContext(key, false), FromHex(vector.output)), input);

        // Any non-zero direction byte means encrypt.
        AesContext anyTrue = encryption;
        anyTrue.Encrypt = 0x80;
        EXPECT_EQ(EachBlock(anyTrue, input), FromHex(vector.output));
    }
}

TEST_P(AesTest, AgreesWithTheOracleOnRandomKeysAndBlocks) {
    std::mt19937 random(197);
    constexpr int kKeysPerSize = 64;
    constexpr std::size_t kBlocksPerKey = 64;
    for (std::size_t keySize : {16u, 24u, 32u}) {
        for (int k = 0; k < kKeysPerSize; ++k) {
            const Bytes key = RandomBytes(random, keySize);
            SCOPED_TRACE("key size " + std::to_string(keySize) + ", key " + std::to_string(k));
            const Bytes blocks = RandomBytes(random, kBlocksPerKey * kAesBlockSize);
            ASSERT_EQ(EachBlock(MakeContext(key, true), blocks), Oracle(key, {}, true, blocks));
            ASSERT_EQ(EachBlock(MakeContext(key, false), blocks), Oracle(key, {}, false, blocks));
        }
    }
}

TEST_P(AesTest, CbcChainAgreesWithTheOracle) {
    std::mt19937 random(2001);
    std::uniform_int_distribution<std::size_t> blockCount(1, 40);
    for (std::size_t keySize : {16u, 24u, 32u}) {
        for (int m = 0; m < 40; ++m) {
            SCOPED_TRACE("key size " + std::to_string(keySize) + ", message " + std::to_string(m));
            const Bytes key = RandomBytes(random, keySize);
            const Bytes iv = RandomBytes(random, kAesBlockSize);
            const Bytes plain = RandomBytes(random, blockCount(random) * kAesBlockSize);
            const Bytes expected = Oracle(key, iv, true, plain);
            ASSERT_EQ(ChainBlocks(MakeContext(key, true), iv, plain), expected);
            ASSERT_EQ(ChainBlocks(MakeContext(key, false), iv, expected), plain);
        }
    }
}

// Many blocks in one call: every count around the parallel width, in place and into another
// buffer, must equal the oracle's CBC and hand back the last cipher block as the next chain value.
TEST_P(AesTest, CbcOverManyBlocksAgreesWithTheOracle) {
    std::mt19937 random(4096);
    for (std::size_t keySize : {16u, 20u, 24u, 32u}) {
        for (std::size_t blocks = 0; blocks <= 25; ++blocks) {
            SCOPED_TRACE("key size " + std::to_string(keySize) + ", blocks " +
                         std::to_string(blocks));
            const Bytes key = RandomBytes(random, keySize);
            const Bytes iv = RandomBytes(random, kAesBlockSize);
            const Bytes plain = RandomBytes(random, blocks * kAesBlockSize);
            const AesContext encryption = MakeContext(key, true);
            const AesContext decryption = MakeContext(key, false);
            // A 20-byte key (11 rounds) is no size of the oracle's: the portable single CBC steps stand in
            // as the reference.
            const Bytes cipher =
                keySize == 20 ? PortableChain(encryption, iv, plain) : Oracle(key, iv, true, plain);
            const Bytes lastCipherBlock =
                blocks == 0 ? iv : Bytes(cipher.end() - kAesBlockSize, cipher.end());

            Bytes chain = iv;
            Bytes separate(plain.size());
            AesCbcBlocks(encryption, chain.data(), plain.data(), separate.data(), blocks);
            EXPECT_EQ(separate, cipher);
            EXPECT_EQ(chain, lastCipherBlock);

            chain = iv;
            Bytes inPlace = cipher;
            AesCbcBlocks(decryption, chain.data(), inPlace.data(), inPlace.data(), blocks);
            EXPECT_EQ(inPlace, plain);
            EXPECT_EQ(chain, lastCipherBlock);

            chain = iv;
            inPlace = plain;
            AesCbcBlocks(encryption, chain.data(), inPlace.data(), inPlace.data(), blocks);
            EXPECT_EQ(inPlace, cipher);

            chain = iv;
            AesCbcBlocks(decryption, chain.data(), cipher.data(), separate.data(), blocks);
            EXPECT_EQ(separate, plain);
        }
    }
}

// A long message split into calls of uneven sizes gives the bytes of one call: the chain value
// carries across.
TEST_P(AesTest, CbcOverManyBlocksContinuesAcrossCalls) {
    std::mt19937 random(77);
    const Bytes key = RandomBytes(random, 32);
    const Bytes iv = RandomBytes(random, kAesBlockSize);
    const Bytes plain = RandomBytes(random, 100 * kAesBlockSize);
    const Bytes cipher = Oracle(key, iv, true, plain);
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        const AesContext context = MakeContext(key, encrypt);
        Bytes data = encrypt ? plain : cipher;
        Bytes chain = iv;
        std::size_t done = 0;
        for (std::size_t step : {3u, 8u, 1u, 17u, 0u, 9u, 62u}) {
            AesCbcBlocks(context, chain.data(), data.data() + done * kAesBlockSize,
                         data.data() + done * kAesBlockSize, step);
            done += step;
        }
        ASSERT_EQ(done, 100u);
        EXPECT_EQ(data, encrypt ? cipher : plain);
    }
}

TEST_P(AesTest, CbcStepKeepsChainValueAndRoundTrips) {
    std::mt19937 random(7);
    const Bytes key = RandomBytes(random, 32);
    const Bytes chain = RandomBytes(random, kAesBlockSize);
    const Bytes plain = RandomBytes(random, kAesBlockSize);

    Bytes chainCopy = chain;
    Bytes block = plain;
    AesCbcBlock(MakeContext(key, true), chainCopy.data(), block.data());
    EXPECT_EQ(chainCopy, chain);
    EXPECT_NE(block, plain);
    AesCbcBlock(MakeContext(key, false), chainCopy.data(), block.data());
    EXPECT_EQ(chainCopy, chain);
    EXPECT_EQ(block, plain);
}

// Every key length yields a schedule: Nk = length div 4 clamped to 4..8, short keys padded with
// zero bytes, long keys cut. The expected rounds are written out; the words come from the reference
// expansion above; lengths that are real AES sizes after padding or cutting are also checked
// against the oracle with the padded or cut key.
TEST_P(AesTest, KeyScheduleFollowsTheLengthRule) {
    struct Case {
        std::int32_t length;
        int rounds;
    };
    const Case cases[] = {{-5, 10}, {0, 10},  {10, 10}, {16, 10},  {17, 10}, {18, 10},
                          {19, 10}, {20, 11}, {23, 11}, {24, 12},  {28, 13}, {31, 13},
                          {32, 14}, {33, 14}, {64, 14}, {2000, 14}};
    std::mt19937 random(42);
    const Bytes material = RandomBytes(random, 2000);
    const Bytes block = RandomBytes(random, kAesBlockSize);
    for (const Case& c : cases) {
        SCOPED_TRACE("key length " + std::to_string(c.length));
        const Bytes key(material.begin(), material.begin() + std::max(c.length, 0));
        // An empty key is never read, so it may be absent.
        const std::uint8_t* keyData = key.empty() ? nullptr : key.data();

        AesContext encryption = StaleContext();
        AesContext decryption = StaleContext();
        InitAes(keyData, c.length, encryption, true);
        InitAes(keyData, c.length, decryption, false);
        ASSERT_EQ(encryption.Rounds, c.rounds);
        EXPECT_NE(encryption.Encrypt, 0);
        EXPECT_EQ(decryption.Encrypt, 0);
        EXPECT_EQ(decryption.Rounds, encryption.Rounds);
        EXPECT_EQ(decryption.RoundKeys, encryption.RoundKeys);

        // All 60 words, including those past the last round key, which must be cleared.
        const ReferenceSchedule reference = ExpandReference(key);
        ASSERT_EQ(reference.rounds, c.rounds);
        for (int i = 0; i < 60; ++i) {
            for (int b = 0; b < 4; ++b) {
                ASSERT_EQ(static_cast<std::uint8_t>(encryption.RoundKeys[i] >> (8 * b)),
                          reference.words[i][b])
                    << "word " << i << " byte " << b;
            }
        }

        const Bytes once = EachBlock(encryption, block);
        EXPECT_EQ(EachBlock(decryption, once), block);
        if (c.rounds % 2 == 0) {
            Bytes actingKey(key.begin(), key.begin() + std::min<std::size_t>(key.size(), 32));
            actingKey.resize(static_cast<std::size_t>(4 * (c.rounds - 6)), 0);
            EXPECT_EQ(once, Oracle(actingKey, {}, true, block));
        }
    }
}

TEST_P(AesTest, XorBytesTouchesExactlyCountBytes) {
    // Misaligned starts on purpose: the xor must not depend on alignment.
    std::array<std::uint8_t, 24> destinationBuffer{};
    std::array<std::uint8_t, 24> sourceBuffer{};
    for (std::size_t i = 0; i < 24; ++i) {
        sourceBuffer[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    }
    const std::array<std::uint8_t, 24> sourceBefore = sourceBuffer;
    for (std::int32_t count : {-1, 0, 3, 7, 16}) {
        SCOPED_TRACE("count " + std::to_string(count));
        destinationBuffer.fill(0xc3);
        std::uint8_t* destination = destinationBuffer.data() + 1;
        const std::uint8_t* source = sourceBuffer.data() + 3;
        XorBytes(destination, source, count);
        for (std::int32_t i = 0; i < 20; ++i) {
            const std::uint8_t expected =
                i < count ? static_cast<std::uint8_t>(0xc3 ^ source[i]) : 0xc3;
            EXPECT_EQ(destination[i], expected) << "byte " << i;
        }
        EXPECT_EQ(destinationBuffer[0], 0xc3);
        EXPECT_EQ(sourceBuffer, sourceBefore);
    }
}

}  // namespace
}  // namespace vorlix
