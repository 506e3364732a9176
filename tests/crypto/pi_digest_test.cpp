/*
 * Checks the digest against known answers, its inner state step by step, and the constant table it
 * starts from, which is compared with pi worked out here in fixed-point arithmetic. A digest is
 * made by PiDigestInit, PiDigestUpdate for each piece of input and one PiDigestFinal, or by
 * PiDigest in one call, and the two ways must agree. The state tests follow the pool, the key and
 * their two indices, which move on together with the input.
 */
#include "crypto/pi_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/mix_cipher.h"

namespace vorlix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parses bytes written as two hexadecimal digits each, separated by single spaces.
Bytes FromHex(std::string_view hex) {
    // Each byte but the last takes three characters, so 11 characters give (11 + 1) / 3 = 4 bytes,
    // and empty text gives none.
    Bytes bytes((hex.size() + 1) / 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* first = hex.data() + 3 * i;
        std::from_chars(first, first + 2, bytes[i], 16);
    }
    return bytes;
}

Bytes AsBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A negative size gets an empty buffer, since converted to std::size_t it would ask for a huge
// one; the size itself is passed on unchanged.
Bytes Digest(const Bytes& input, std::int32_t size) {
    Bytes output(static_cast<std::size_t>(std::max(size, 0)));
    PiDigest(output.data(), size, input.data(), static_cast<std::int32_t>(input.size()));
    return output;
}

Bytes CountingBytes(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// Reads the sixteen key bytes as four words, lowest byte first: after "abc" the bytes 34 37 36 55
// make the word 0x55363734.
std::array<std::uint32_t, 4> KeyWords(const PiDigestContext& context) {
    return {LoadMixWord(&context.Key[0]), LoadMixWord(&context.Key[4]),
            LoadMixWord(&context.Key[8]), LoadMixWord(&context.Key[12])};
}

// pi by Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in fixed point: kFractionLimbs 32-bit
// limbs after the point (two of them guard limbs against the truncation of every series term) and
// one limb before it, least significant limb first.
constexpr std::size_t kFractionLimbs = 66;
using Fixed = std::vector<std::uint32_t>;

Fixed FixedOne() {
    Fixed one(kFractionLimbs + 1, 0);
    one.back() = 1;
    return one;
}

bool IsZero(const Fixed& value) {
    return std::all_of(value.begin(), value.end(), [](std::uint32_t limb) { return limb == 0; });
}

// Long division from the most significant limb down; the divisor must not be 0. The remainder
// stays below the divisor, so each quotient fits in 32 bits. Dividing 1 by 5, the top limb gives 0
// with remainder 1, and the next gives 2^32 / 5 = 0x33333333, again with remainder 1.
Fixed Divide(Fixed value, std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = value.size(); i-- > 0;) {
        const std::uint64_t current = remainder << 32 | value[i];
        value[i] = static_cast<std::uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    return value;
}

// A carry out of the top limb is lost, so the product must stay below 2^32; here the largest is 16
// atan(1/5), about 3.16.
Fixed Multiply(Fixed value, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : value) {
        const std::uint64_t current = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(current);
        carry = current >> 32;
    }
    return value;
}

void AddTo(Fixed& sum, const Fixed& value) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const std::uint64_t current = static_cast<std::uint64_t>(sum[i]) + value[i] + carry;
        sum[i] = static_cast<std::uint32_t>(current);
        carry = current >> 32;
    }
}

// minuend - subtrahend; the minuend is the larger.
Fixed Subtract(Fixed minuend, const Fixed& subtrahend) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < minuend.size(); ++i) {
        // Added in 64 bits because 0xFFFFFFFF plus a borrow is 2^32, which would wrap to 0 in 32
        // bits and lose the borrow.
        const std::uint64_t taken = static_cast<std::uint64_t>(subtrahend[i]) + borrow;
        borrow = minuend[i] < taken ? 1 : 0;
        minuend[i] = static_cast<std::uint32_t>(minuend[i] - taken);
    }
    return minuend;
}

// atan(1/n) = 1/n - 1/(3 n^3) + 1/(5 n^5) - ...
Fixed ArctanOfInverse(std::uint32_t n) {
    // Limbs are unsigned, so the positive and negative terms are summed apart and subtracted once
    // at the end, when the positive sum is the larger.
    Fixed added(kFractionLimbs + 1, 0);
    Fixed subtracted(kFractionLimbs + 1, 0);
    Fixed power = Divide(FixedOne(), n);
    // power holds 1 / n^(2k+1). Each turn divides it by n * n until truncation leaves zero, which
    // stops the loop; this needs n of at least 2 and n * n within 32 bits, as with 239 * 239 =
    // 57121.
    for (std::uint32_t k = 0; !IsZero(power); ++k) {
        AddTo(k % 2 == 0 ? added : subtracted, Divide(power, 2 * k + 1));
        power = Divide(power, n * n);
    }
    return Subtract(added, subtracted);
}

std::array<std::uint8_t, 256> PiFractionBits() {
    const Fixed pi = Subtract(Multiply(ArctanOfInverse(5), 16), Multiply(ArctanOfInverse(239), 4));
    // The whole part of pi. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(pi.back(), 3u);
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Limbs are stored lowest first while bytes are wanted highest first: byte 5 is in limb
        // 64, shifted right by 16. Byte 255 comes from limb 2, so the guard limbs 0 and 1 are not
        // read.
        const std::uint32_t limb = pi[kFractionLimbs - 1 - i / 4];
        bytes[i] = static_cast<std::uint8_t>(limb >> (24 - 8 * (i % 4)));
    }
    return bytes;
}

TEST(PiTable, IsTheBinaryExpansionOfPi) {
    const Bytes head = FromHex("24 3F 6A 88 85 A3 08 D3 13 19 8A 2E 03 70 73 44");
    const Bytes tail = FromHex("A1 54 86 AF 7C 72 E9 93");
    EXPECT_TRUE(std::equal(head.begin(), head.end(), PiTable.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), PiTable.end() - 8));

    const std::array<std::uint8_t, 256> computed = PiFractionBits();
    for (std::size_t i = 0; i < PiTable.size(); ++i) {
        EXPECT_EQ(PiTable[i], computed[i]) << "byte " << i;
    }
}

TEST(PiDigest, KnownDigests) {
    struct Case {
        const char* name;
        Bytes input;
        std::int32_t size;
        std::string_view digest;
    };
    // The UTF-8 passphrase is written in escapes so that its bytes do not depend on the encoding
    // of the source file.
    const Case cases[] = {
        {"empty",
         {},
         32,
         "0b d1 32 aa 83 1c 56 ac 1f 92 e6 10 84 a3 42 d2 7e 4f 9a 70 b7 31 ca 1d 0b 76 a3 b9 da "
         "8e "
         "ce 2c"},
        {"abc", AsBytes("abc"), 32,
         "2a a1 7b aa 76 a4 c4 cd 4b 73 a5 f9 34 b4 cc 1a 64 92 b8 53 fc 94 eb 88 ee b3 4e 7c e1 "
         "28 "
         "86 7b"},
        {"abc, 8 bytes", AsBytes("abc"), 8, "2a a1 7b aa 76 a4 c4 cd"},
        {"abcdefgh", AsBytes("abcdefgh"), 32,
         "0c b7 4f f7 3a 8f 99 b2 1d ee 99 f6 c9 75 40 da 20 22 92 b5 44 3c d0 9d 11 a3 f0 2c 8c "
         "67 "
         "2e 9a"},
        {"300 counting bytes", CountingBytes(300), 32,
         "8a 3b d2 09 2b 82 e6 cd 30 96 56 45 1c 69 03 79 d8 54 2f 7d 19 ec ae 0b 6d 08 a1 7a 75 "
         "b1 "
         "42 73"},
        // Keys of vault files written by an independent implementation of the vault format.
        {"ascii passphrase", AsBytes("correct horse battery staple"), 32,
         "ed 36 0b 7b 23 dc bf 3e 16 bf e4 8d 46 28 c9 98 74 5f 27 8e 21 c5 69 d1 e2 1f 88 c6 0f "
         "8d "
         "62 ac"},
        {"utf-8 passphrase",
         AsBytes("p\xC3\xA4ssw\xC3\xB6rd \xE2\x80\x93 \xE2\x82\xACuro \xE6\x97\xA5\xE6\x9C\xAC"),
         32,
         "00 72 b4 3b c7 10 c5 0d da bc 47 b7 d6 5f 59 4e 7e 8e ed d4 bc 05 fc d9 48 16 33 7d 3b "
         "04 "
         "4e 48"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Digest(c.input, c.size), FromHex(c.digest)) << c.name;

        Bytes fromText(static_cast<std::size_t>(c.size));
        const std::string text(c.input.begin(), c.input.end());
        PiDigest(fromText.data(), c.size, text);
        EXPECT_EQ(fromText, FromHex(c.digest)) << c.name << ", text form";
    }
}

// Finishing pads into the caller's context and stirs its key once more, but encrypts only a copy of
// the pool.
TEST(PiDigestFinal, TracedStates) {
    Bytes output(32);
    PiDigestContext empty;
    PiDigestInit(empty);
    PiDigestFinal(empty, output.data(), 32);
    // Padding is a byte 1 followed by zeros until the key index is back at 0: eight bytes for
    // empty input. Only the 1 shows in the pool, turning 24 into 25.
    EXPECT_EQ(empty.PoolIndex, 8);
    EXPECT_EQ(empty.KeyIndex, 0);
    EXPECT_EQ(Bytes(empty.Pool.begin(), empty.Pool.begin() + 4), FromHex("25 3F 6A 88"));
    EXPECT_TRUE(std::equal(empty.Pool.begin() + 1, empty.Pool.end(), PiTable.begin() + 1));
    EXPECT_EQ(KeyWords(empty),
              (std::array<std::uint32_t, 4>{0x9BC18A71, 0xB0C2C657, 0xC7750145, 0xFF38E8BF}));
    MixCipherContext cipher;
    InitMixCipher(empty.Key.data(), cipher, 8, true);
    EXPECT_EQ(cipher.RoundKeys[0], 0x7553537Au);
    EXPECT_EQ(cipher.RoundKeys[1], 0x6B9C8EC1u);

    PiDigestContext abc;
    PiDigestInit(abc);
    PiDigestUpdate(abc, AsBytes("abc").data(), 3);
    EXPECT_EQ(abc.PoolIndex, 3);
    EXPECT_EQ(abc.KeyIndex, 3);
    // The input is XORed into the pool's starting table and into a key of 0x55 bytes: 'a' is 0x61,
    // so 24 becomes 45 and 55 becomes 34.
    EXPECT_EQ(Bytes(abc.Pool.begin(), abc.Pool.begin() + 4), FromHex("45 5D 09 88"));
    EXPECT_EQ(KeyWords(abc),
              (std::array<std::uint32_t, 4>{0x55363734, 0x55555555, 0x55555555, 0x55555555}));
    // Five padding bytes take the pool index from 3 to 8 and the key index round to 0; the 1 lands
    // on pool byte 3 and turns 88 into 89.
    PiDigestFinal(abc, output.data(), 32);
    EXPECT_EQ(abc.PoolIndex, 8);
    EXPECT_EQ(abc.KeyIndex, 0);
    EXPECT_EQ(Bytes(abc.Pool.begin(), abc.Pool.begin() + 4), FromHex("45 5D 09 89"));
    EXPECT_EQ(KeyWords(abc),
              (std::array<std::uint32_t, 4>{0xE020D481, 0x8FB174D7, 0xB45CB867, 0x0C3CF268}));

    // Only stirring reaches K2 and K3.
    PiDigestContext eight;
    PiDigestInit(eight);
    PiDigestUpdate(eight, AsBytes("abcdefgh").data(), 8);
    // Eight input bytes reach only the first two key words directly. The other two have changed
    // already, so the stir came within the update, before any finishing.
    EXPECT_EQ(eight.KeyIndex, 0);
    EXPECT_NE(KeyWords(eight)[2], 0x55555555u);
    EXPECT_NE(KeyWords(eight)[3], 0x55555555u);
}

// The size only selects how much of the encrypted pool is delivered; nothing beyond is written.
TEST(PiDigestFinal, SizesArePrefixesAndWriteNoFurther) {
    const Bytes input = AsBytes("abc");
    // 256 bytes is the whole pool; the sizes 1, 8, 24 and 255 below end inside a sixteen-byte
    // cipher block.
    const Bytes full = Digest(input, 256);
    for (std::int32_t size : {1, 8, 16, 24, 32, 255}) {
        EXPECT_EQ(Digest(input, size), Bytes(full.begin(), full.begin() + size)) << size;
    }

    constexpr std::uint8_t kUntouched = 0xA5;
    Bytes oversize(260, kUntouched);
    PiDigest(oversize.data(), 260, input.data(), 3);
    EXPECT_EQ(Bytes(oversize.begin(), oversize.begin() + 256), full);
    EXPECT_EQ(Bytes(oversize.begin() + 256, oversize.end()), Bytes(4, kUntouched));

    for (std::int32_t size : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        Bytes untouched(8, kUntouched);
        PiDigest(untouched.data(), size, input.data(), 3);
        EXPECT_EQ(untouched, Bytes(8, kUntouched)) << size;
    }
}

// Pieces of any length, empty or negative counts included, give the state of one whole call: key
// stirs and the pool's wrap fall inside or across pieces alike.
TEST(PiDigestUpdate, PiecesGiveTheSameDigest) {
    const Bytes input = CountingBytes(300);
    const Bytes whole = Digest(input, 32);
    // The splits lie around the eight bytes of a key stir and the 256 bytes of the pool; 299
    // leaves a single byte for the second piece.
    for (std::int32_t split : {1, 7, 8, 9, 255, 256, 257, 299}) {
        PiDigestContext context;
        PiDigestInit(context);
        PiDigestUpdate(context, input.data(), split);
        PiDigestUpdate(context, input.data(), 0);
        PiDigestUpdate(context, input.data(), -5);
        PiDigestUpdate(context, input.data() + split, 300 - split);
        Bytes output(32);
        PiDigestFinal(context, output.data(), 32);
        EXPECT_EQ(output, whole) << "split at " << split;
    }

    const Bytes abc = AsBytes("abc");
    PiDigestContext context;
    PiDigestInit(context);
    PiDigestUpdate(context, abc.data(), 1);
    PiDigestUpdate(context, abc.data() + 1, 2);
    Bytes output(32);
    PiDigestFinal(context, output.data(), 32);
    EXPECT_EQ(output, Digest(abc, 32));

    Bytes negative(32);
    PiDigest(negative.data(), 32, abc.data(), -1);
    EXPECT_EQ(negative, Digest({}, 32));
}

// From the 257th byte on the input wraps around the pool.
TEST(PiDigestUpdate, InputWrapsAroundThePool) {
    const Bytes input = CountingBytes(300);
    PiDigestContext context;
    PiDigestInit(context);
    PiDigestUpdate(context, input.data(), 300);
    EXPECT_EQ(context.PoolIndex, 300 - 256);
    EXPECT_EQ(context.KeyIndex, 300 % 8);
    for (std::size_t i = 0; i < 256; ++i) {
        // In this input byte i + 256 equals byte i, so the two cancel and the first 44 pool bytes
        // are back at their table values; from byte 44 on one XOR remains.
        const std::uint8_t wrapped = i < 300 - 256 ? input[i + 256] : 0;
        EXPECT_EQ(context.Pool[i], PiTable[i] ^ input[i] ^ wrapped) << "pool byte " << i;
    }
}

// A zero byte changes no state byte but moves both indices, so it still changes the digest; the
// text form counts it too.
TEST(PiDigest, TrailingZeroByteCounts) {
    const Bytes abc = AsBytes("abc");
    const std::uint8_t zero = 0;
    PiDigestContext context;
    PiDigestInit(context);
    PiDigestUpdate(context, abc.data(), 3);
    const PiDigestContext before = context;
    PiDigestUpdate(context, &zero, 1);
    EXPECT_EQ(context.Pool, before.Pool);
    EXPECT_EQ(context.Key, before.Key);
    EXPECT_EQ(context.PoolIndex, 4);
    EXPECT_EQ(context.KeyIndex, 4);

    // The explicit length keeps the zero byte, at which a plain C string would end. Padding then
    // starts at position 4 instead of 3, which makes the digests differ.
    const std::string_view withZero("abc\0", 4);
    Bytes zeroed(32);
    PiDigest(zeroed.data(), 32, withZero);
    EXPECT_NE(zeroed, Digest(abc, 32));
    EXPECT_EQ(zeroed, Digest(AsBytes(withZero), 32));
}

}  // namespace
}  // namespace vorlix
