/*
 * Pins the cipher's mixing function, key schedule and block transform to fixed values, then checks
 * properties that need none. InitMixCipher fills a context for one direction and round count, and
 * MixCipherBlock then changes sixteen bytes in place with it. Decryption has no vectors of its
 * own: it must undo encryption, and its round keys must be the encryption keys in reverse.
 */
#include "crypto/mix_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vorlix {
namespace {

using Block = std::array<std::uint8_t, 16>;

// Parses 16 bytes written as two hexadecimal digits each, separated by single spaces.
Block BlockFromHex(std::string_view hex) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Byte i begins at character 3 * i, so byte 2 of "53 56 82" is read from characters 6 and
        // 7. The length is not checked: the text must hold at least 47 characters.
        const char* first = hex.data() + 3 * i;
        std::from_chars(first, first + 2, block[i], 16);
    }
    return block;
}

constexpr std::array<std::uint8_t, 16> kZeroKey{};
constexpr Block kZeroBlock{};
constexpr Block kCountingBlock = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The tests with this key compare two results with each other, so it needs no table of expected
// values.
constexpr std::array<std::uint8_t, 16> kOtherKey = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                                    0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

TEST(QuadMix, KnownAnswers) {
    struct Case {
        MixWords4 input;
        MixWords4 expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {0x03F37DC9, 0xF96D90F7, 0xFCF0EB44, 0xC9E4E3BB}},
        {{0x55555555, 0x55555555, 0x55555555, 0x55555555},
         {0x540DA67B, 0xB2DBEE7D, 0xB8DE0133, 0x88D0F145}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuadMix(c.input[0], c.input[1], c.input[2], c.input[3]), c.expected)
            << std::hex << c.input[0] << " " << c.input[1] << " " << c.input[2] << " "
            << c.input[3];
    }
}

// The schedule runs all four passes whatever the round count, so the first pairs of the zero key
// are the same for every count, and the count is clamped with a signed comparison.
TEST(InitMixCipher, ZeroKeyScheduleAndRoundClamping) {
    // Four pairs, as many as the smallest round count uses. The check runs in the encryption
    // direction because a decryption schedule for 8 rounds would start with pair 7 instead of pair
    // 0.
    const std::array<std::uint32_t, 8> firstPairs = {0x56BDFB12, 0x27BBD0E1, 0xE9FF9A53,
                                                     0x1907CE3D, 0xBEF7D68A, 0x111153B7,
                                                     0x74CE27BB, 0x5020CAF9};
    struct Case {
        std::int32_t asked;
        std::int32_t used;
    };
    // Both sides of each bound are tried: 3 rises to 4 and 17 falls to 16. Read as unsigned, -1
    // would be 4294967295 and end at 16 rather than 4.
    const Case cases[] = {
        {std::numeric_limits<std::int32_t>::min(), 4},
        {-1, 4},
        {0, 4},
        {3, 4},
        {4, 4},
        {8, 8},
        {16, 16},
        {17, 16},
        {std::numeric_limits<std::int32_t>::max(), 16},
    };
    for (const Case& c : cases) {
        MixCipherContext context;
        InitMixCipher(kZeroKey.data(), context, c.asked, true);
        EXPECT_EQ(context.Rounds, c.used) << "asked " << c.asked;
        EXPECT_TRUE(std::equal(firstPairs.begin(), firstPairs.end(), context.RoundKeys.begin()))
            << "asked " << c.asked;
    }
}

TEST(MixCipherBlock, ZeroKeyVectorsAndDecryption) {
    struct Case {
        std::int32_t asked;
        std::string_view zeroBlock;
        std::string_view countingBlock;
    };
    // Asking for 2 rounds repeats the answers of 4, and 20 those of 16, because the count is
    // clamped.
    const Case cases[] = {
        {8, "53 56 82 dc a9 9b 48 d4 1b 9c 7d 19 d0 d2 b3 83",
         "62 95 c5 df 31 5b 3c fa 5e 82 d5 a6 0f 1b 4c 1d"},
        {4, "1e 31 7a 88 0b e2 dc c9 65 8c 99 3d 62 7d 78 8b",
         "24 95 de 17 24 b3 f0 8a 82 2a 40 bc 80 93 04 80"},
        {2, "1e 31 7a 88 0b e2 dc c9 65 8c 99 3d 62 7d 78 8b",
         "24 95 de 17 24 b3 f0 8a 82 2a 40 bc 80 93 04 80"},
        {16, "a8 09 c6 ce 4e 8e b1 e6 53 08 de 43 7d ce fd df",
         "86 63 ee 20 e4 6b 73 58 a0 81 46 2b d1 81 23 77"},
        {20, "a8 09 c6 ce 4e 8e b1 e6 53 08 de 43 7d ce fd df",
         "86 63 ee 20 e4 6b 73 58 a0 81 46 2b d1 81 23 77"},
    };
    for (const Case& c : cases) {
        // The direction is fixed when a context is set up, so a round trip takes two contexts with
        // the same key and count.
        MixCipherContext encryption;
        MixCipherContext decryption;
        InitMixCipher(kZeroKey.data(), encryption, c.asked, true);
        InitMixCipher(kZeroKey.data(), decryption, c.asked, false);
        const std::pair<Block, std::string_view> pairs[] = {{kZeroBlock, c.zeroBlock},
                                                            {kCountingBlock, c.countingBlock}};
        for (const auto& [plain, cipherHex] : pairs) {
            Block block = plain;
            MixCipherBlock(encryption, block.data());
            EXPECT_EQ(block, BlockFromHex(cipherHex)) << "rounds asked " << c.asked;
            // The block now holds the ciphertext, so this call must bring back the plain bytes.
            MixCipherBlock(decryption, block.data());
            EXPECT_EQ(block, plain) << "rounds asked " << c.asked;
        }
    }
}

// Odd counts leave the middle pair in place; the pairs beyond the rounds are never moved.
TEST(InitMixCipher, DecryptionReversesTheUsedPairsOnly) {
    for (std::int32_t asked : {0, 4, 5, 8, 15, 16, 99}) {
        MixCipherContext encryption;
        MixCipherContext decryption;
        InitMixCipher(kOtherKey.data(), encryption, asked, true);
        InitMixCipher(kOtherKey.data(), decryption, asked, false);
        // A mismatch ends the test here, because one round count is used below to index both
        // schedules.
        ASSERT_EQ(decryption.Rounds, encryption.Rounds);
        EXPECT_NE(decryption.Encrypt, encryption.Encrypt);
        const std::size_t rounds = static_cast<std::size_t>(encryption.Rounds);
        for (std::size_t pair = 0; pair < 16; ++pair) {
            // With 5 rounds pair 0 comes from pair 4, pair 2 from itself, and pairs 5 to 15 keep
            // their places.
            const std::size_t source = pair < rounds ? rounds - 1 - pair : pair;
            EXPECT_EQ(decryption.RoundKeys[2 * pair], encryption.RoundKeys[2 * source])
                << "asked " << asked << " pair " << pair;
            EXPECT_EQ(decryption.RoundKeys[2 * pair + 1], encryption.RoundKeys[2 * source + 1])
                << "asked " << asked << " pair " << pair;
        }
    }
}

// A block may sit anywhere in a caller's buffer: at an odd address it gives the same bytes and the
// neighbours stay untouched.
TEST(MixCipherBlock, WorksOnUnalignedBlockInPlace) {
    MixCipherContext context;
    InitMixCipher(kOtherKey.data(), context, 8, true);
    Block aligned = kCountingBlock;
    MixCipherBlock(context, aligned.data());

    // Sixteen bytes for the block and one guard byte on each side, which would show a write just
    // before or after it.
    std::array<std::uint8_t, 18> buffer{};
    buffer.fill(0xEE);
    std::copy(kCountingBlock.begin(), kCountingBlock.end(), buffer.begin() + 1);
    MixCipherBlock(context, buffer.data() + 1);
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), buffer.begin() + 1));
    EXPECT_EQ(buffer.front(), 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);
}

}  // namespace
}  // namespace vorlix
