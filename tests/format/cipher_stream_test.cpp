/*
 * Checks EncryptStreamCbc in both directions, by round trips and against blocks built by hand and
 * encrypted through an OpenSSL oracle. A stream opens with the encrypted start value, which is the
 * chaining block for what follows: the whole plaintext blocks, then one final block whose last
 * byte counts the plaintext bytes in it. Encrypt and Decrypt wrap the call in fresh streams, so
 * the tests work on plain byte buffers. Keys and plaintexts come from generators with fixed seeds.
 */
#include "format/classic/cipher_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "format/exceptions.h"
#include "openssl_oracle.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

using test::Bytes;
using test::Contents;
using test::StreamOf;

// With a null startValue the overload without one is called and the codec picks its own, so the
// ciphertext differs from call to call. A test that compares exact bytes has to pass a start
// value.
Bytes Encrypt(const Bytes& plaintext, const Bytes& key, const StartValue* startValue = nullptr) {
    ByteStream input = StreamOf(plaintext);
    ByteStream output;
    const auto keyLength = static_cast<std::int32_t>(key.size());
    if (startValue != nullptr) {
        EncryptStreamCbc(input, output, key.data(), keyLength, true, *startValue);
    } else {
        EncryptStreamCbc(input, output, key.data(), keyLength, true);
    }
    return Contents(output);
}

// Needs no start value: decryption takes the chaining block from the first 16 bytes of the stream.
Bytes Decrypt(const Bytes& stream, const Bytes& key) {
    ByteStream input = StreamOf(stream);
    ByteStream output;
    EncryptStreamCbc(input, output, key.data(), static_cast<std::int32_t>(key.size()), false);
    return Contents(output);
}

TEST(CipherStreamTest, StreamLengthIsTwoBlocksMoreThanTheWholePlaintextBlocks) {
    std::mt19937 random(1);
    const Bytes key = test::RandomBytes(random, 32);
    // The size is 16 * (length / 16 + 2), rounding down: 17 bytes hold one whole block, so 3
    // blocks or 48 bytes; 1000 bytes hold 62, so 64 blocks or 1024 bytes.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {0, 32}, {15, 32}, {16, 48}, {17, 48}, {1000, 1024}};
    for (const auto& [plain, cipher] : lengths) {
        EXPECT_EQ(Encrypt(test::RandomBytes(random, plain), key).size(), cipher) << plain;
    }
}

TEST(CipherStreamTest, MatchesOpenSslCbcAfterTheStartBlock) {
    std::mt19937 random(2);
    for (const std::size_t keySize : {16, 24, 32}) {
        for (const std::size_t length : {0, 1, 15, 16, 17, 33, 100}) {
            SCOPED_TRACE(testing::Message() << "key " << keySize << ", length " << length);
            const Bytes key = test::RandomBytes(random, keySize);
            const Bytes plaintext = test::RandomBytes(random, length);
            StartValue startValue{};
            const Bytes startBytes = test::RandomBytes(random, 16);
            std::copy(startBytes.begin(), startBytes.end(), startValue.begin());

            const Bytes stream = Encrypt(plaintext, key, &startValue);
            ASSERT_EQ(stream.size(), 16 * (length / 16 + 2));
            const Bytes startBlock(stream.begin(), stream.begin() + 16);
            // The start value is encrypted on its own, with no chaining block, and the result is
            // what the stream carries.
            EXPECT_EQ(startBlock, test::OpenSslAes(key, nullptr, startBytes, true));

            // Whole plaintext blocks, then the final block: the rest, zero filler, the count.
            Bytes blocks(plaintext.begin(), plaintext.begin() + length / 16 * 16);
            // The rest is at most 15 bytes, so byte 15 is free for the count. For length 33 it is
            // one plaintext byte, 14 zeros and the count 1; for length 16 it is all zeros with
            // count 0, since a whole number of blocks still gets a final block.
            Bytes last(plaintext.begin() + length / 16 * 16, plaintext.end());
            last.resize(16, 0);
            last[15] = static_cast<std::uint8_t>(length % 16);
            blocks.insert(blocks.end(), last.begin(), last.end());
            EXPECT_EQ(Bytes(stream.begin() + 16, stream.end()),
                      test::OpenSslAes(key, &startBlock, blocks, true));
        }
    }
}

TEST(CipherStreamTest, EveryLengthRoundTripsForEachKeySize) {
    std::mt19937 random(3);
    for (const std::size_t keySize : {16, 24, 32}) {
        const Bytes key = test::RandomBytes(random, keySize);
        // The lengths 0 to 64 meet each remainder from 0 to 15 after zero, one, two and three
        // whole blocks.
        for (std::size_t length = 0; length <= 64; ++length) {
            const Bytes plaintext = test::RandomBytes(random, length);
            ASSERT_EQ(Decrypt(Encrypt(plaintext, key), key), plaintext)
                << "key " << keySize << ", length " << length;
        }
    }
}

TEST(CipherStreamTest, TwoEncryptionsDifferAndBothDecrypt) {
    std::mt19937 random(4);
    const Bytes key = test::RandomBytes(random, 32);
    const Bytes plaintext = test::RandomBytes(random, 40);
    const Bytes first = Encrypt(plaintext, key);
    const Bytes second = Encrypt(plaintext, key);
    EXPECT_NE(first, second);
    EXPECT_EQ(Decrypt(first, key), plaintext);
    EXPECT_EQ(Decrypt(second, key), plaintext);

    // The random part of the start value differs between two calls, whatever the clock does.
    const StartValue a = MakeStartValue();
    const StartValue b = MakeStartValue();
    // The first two bytes are left out of the comparison, so the test does not depend on them
    // differing.
    EXPECT_FALSE(std::equal(a.begin() + 2, a.end(), b.begin() + 2));
}

TEST(CipherStreamTest, StreamsShorterThanTwoBlocksRaiseAndWriteNothing) {
    std::mt19937 random(5);
    const Bytes key = test::RandomBytes(random, 32);
    // 32 bytes, the start block and a final block, is the shortest stream that decrypts, so 31 is
    // the last length that must raise.
    for (std::size_t length = 0; length < 32; ++length) {
        ByteStream input = StreamOf(test::RandomBytes(random, length));
        ByteStream output;
        try {
            EncryptStreamCbc(input, output, key.data(), 32, false);
            ADD_FAILURE() << "no exception for " << length << " bytes";
        } catch (const ECipherException& error) {
            EXPECT_EQ(error.Message(), "Invalid file format");
        }
        EXPECT_EQ(output.Size(), 0u) << length;
    }
}

TEST(CipherStreamTest, TrailingPartialBlockIsIgnored) {
    std::mt19937 random(6);
    const Bytes key = test::RandomBytes(random, 32);
    const Bytes plaintext = test::RandomBytes(random, 37);
    const Bytes stream = Encrypt(plaintext, key);
    // 37 bytes encrypt to 64, so up to 15 more never complete another block. A sixteenth extra
    // byte would, and that block would then be taken as the final one.
    for (std::size_t extra = 1; extra < 16; ++extra) {
        Bytes longer = stream;
        const Bytes tail = test::RandomBytes(random, extra);
        longer.insert(longer.end(), tail.begin(), tail.end());
        EXPECT_EQ(Decrypt(longer, key), plaintext) << extra;
    }
}

TEST(CipherStreamTest, AFlippedStartBlockBitFlipsOnlyThatBitOfTheFirstBlock) {
    std::mt19937 random(7);
    const Bytes key = test::RandomBytes(random, 32);
    // 40 bytes give two whole blocks, so the first block is pure plaintext. With fewer than 16 the
    // first block would also be the final one, and bit 127 would change its count byte.
    const Bytes plaintext = test::RandomBytes(random, 40);
    for (const std::size_t bit : {0, 13, 127}) {
        Bytes stream = Encrypt(plaintext, key);
        // CBC XORs the start block into the first decrypted block, so the same bit flips there:
        // bit 13 is mask 0x20 of byte 1.
        stream[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        Bytes expected = plaintext;
        expected[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(Decrypt(stream, key), expected) << bit;
    }
}

TEST(CipherStreamTest, CountByteAboveFifteenGivesTheWholeFinalBlock) {
    // Under a wrong key the count byte can be anything; the block never yields more than 16 bytes.
    std::mt19937 random(8);
    const Bytes key = test::RandomBytes(random, 32);
    const Bytes startBlock = test::RandomBytes(random, 16);
    for (const int count : {16, 17, 200, 255}) {
        Bytes finalBlock = test::RandomBytes(random, 16);
        finalBlock[15] = static_cast<std::uint8_t>(count);
        // The stream is put together by hand because encrypting never writes a count above 15. Any
        // 16 bytes will do as the start block, as it is only XORed in.
        Bytes stream = startBlock;
        const Bytes encrypted = test::OpenSslAes(key, &startBlock, finalBlock, true);
        stream.insert(stream.end(), encrypted.begin(), encrypted.end());
        EXPECT_EQ(Decrypt(stream, key), finalBlock) << count;
    }
}

}  // namespace
}  // namespace vorlix
