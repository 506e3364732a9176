/*
 * Checks ByteStream's position rules and the Base64 codec built on it, with fixed vectors, an
 * independent encoder and texts that must fail. Encode and Decode carry strings through fresh
 * streams and let exceptions pass to the caller. The Base64Test cases run once for each available
 * implementation, which the fixture selects before the test and puts back afterwards, so the
 * expected values must hold for all of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "base64_implementations.h"
#include "format/classic/base64.h"
#include "format/classic/byte_stream.h"
#include "format/exceptions.h"
#include "support/library_oracle.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

using test::AsBytes;
using test::AsText;
using test::Bytes;
using test::StreamOf;

// Takes the whole content from the start, wherever the position stands, so it can be called right
// after a write.
std::string StreamText(const ByteStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size());
}

std::string Encode(std::string_view bytes) {
    ByteStream input = StreamOf(bytes);
    ByteStream output;
    EncodeBase64Stream(input, output);
    return StreamText(output);
}

std::string Decode(std::string_view text) {
    ByteStream input = StreamOf(text);
    ByteStream output;
    DecodeBase64Stream(input, output);
    return StreamText(output);
}

// The independent oracle: the oracle library's Base64 of a whole buffer, without line breaks.
std::string OpenSslBase64(const Bytes& bytes) { return test::OracleBase64(bytes); }

TEST(ByteStreamTest, WritesAtThePositionAndReadsWhatIsLeft) {
    ByteStream stream;
    EXPECT_EQ(stream.Size(), 0u);
    EXPECT_EQ(stream.Position(), 0u);

    stream.Write(AsBytes("abcdef").data(), 6);
    stream.SetPosition(4);
    // Overwrites two bytes and grows the stream by two more.
    stream.Write(AsBytes("WXYZ").data(), 4);
    EXPECT_EQ(StreamText(stream), "abcdWXYZ");
    EXPECT_EQ(stream.Position(), 8u);

    // Position 5 of the 8 bytes leaves three to read, so a request for 10 returns 3, and the next
    // returns 0 rather than throwing.
    stream.SetPosition(5);
    Bytes buffer(10, 0);
    EXPECT_EQ(stream.Read(buffer.data(), 10), 3u);  // fewer only at the end
    EXPECT_EQ(AsText(Bytes(buffer.begin(), buffer.begin() + 3)), "XYZ");
    EXPECT_EQ(stream.Read(buffer.data(), 10), 0u);

    stream.Write(nullptr, 0);
    EXPECT_EQ(stream.Size(), 8u);
    // A position equal to the size is valid, as that is where appending starts; one past it
    // throws.
    EXPECT_THROW(stream.SetPosition(9), std::out_of_range);
    stream.SetPosition(8);
}

// Every test of the codec runs on each implementation this processor has.
class Base64Test : public test::Base64ImplementationTest {};
VORLIX_ON_EACH_BASE64_IMPLEMENTATION(Base64Test);

TEST_P(Base64Test, Rfc4648VectorsBothWays) {
    // RFC 4648, section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Encode(bytes), text) << bytes;
        EXPECT_EQ(Decode(text), bytes) << text;
    }
}

TEST_P(Base64Test, EncodingMatchesOpenSslAcrossChunkBoundaries) {
    // Lengths around the 45-byte chunks and the 88-character decode chunks (66 bytes).
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 200; ++length) {
        const Bytes bytes = test::RandomBytes(random, length);
        const std::string text = Encode(AsText(bytes));
        ASSERT_EQ(text, OpenSslBase64(bytes)) << "length " << length;
        ASSERT_EQ(Decode(text), AsText(bytes)) << "length " << length;
    }
    // 90 bytes are two chunks of 45, and 45 divides by 3, so each gives 60 characters and no
    // padding appears in the middle of the text.
    EXPECT_EQ(Encode(std::string(90, 'x')).size(), 120u);
    const std::string fortySix = Encode(std::string(46, 'x'));
    EXPECT_EQ(fortySix.size(), 64u);
    // The 46th byte stands alone in a second chunk: 'x' is 0x78, whose top six bits are 30, 'e',
    // and whose low two bits are 0, 'A', followed by two padding characters.
    EXPECT_EQ(fortySix.substr(60), "eA==");
}

TEST_P(Base64Test, DecodeTableGivesAlphabetValuesAnd127ForTheOthers) {
    const std::string others = ",-.:;<=>?@[\\]^_`";
    for (int character = '+'; character <= 'z'; ++character) {
        // The table starts at '+', so a character must lie between '+' and 'z' before it may be
        // used as an index. Of those 80 characters 64 are in the alphabet and 16 are not.
        const std::uint8_t value = Base64DecodeTable[character - '+'];
        const std::size_t index = Base64Alphabet.find(static_cast<char>(character));
        if (index != std::string_view::npos) {
            EXPECT_EQ(value, index) << static_cast<char>(character);
        } else {
            EXPECT_NE(others.find(static_cast<char>(character)), std::string::npos);
            EXPECT_EQ(value, 127) << static_cast<char>(character);
        }
    }
}

TEST_P(Base64Test, DecodesSingleGroupsWithPaddingAndOddCharacters) {
    // Characters that map to 127 are not errors; their seven bits are shifted in and cut to bytes.
    // In "A,AA" the values are 0, 127, 0, 0: the first byte is 127 >> 4 = 0x07, the second the low
    // byte of 127 << 4 = 0xF0, the third 0. Results with a zero byte need an explicit length, or
    // the string would end there.
    const std::pair<std::string, std::string> groups[] = {
        {"TWFu", "\x4D\x61\x6E"},
        {"AB==", std::string("\x00", 1)},
        {"ABC=", std::string("\x00\x10", 2)},
        {"AB=C", std::string("\x00", 1)},  // a third "=" ends the group whatever the fourth is
        {"A,AA", std::string("\x07\xF0\x00", 3)},
        {"==AA", std::string("\xFF\xF0\x00", 3)},
        {"....", "\xFF\xFF\xFF"},
        {"Zg==Zm8=Zm9v", "ffofoo"},  // decoding goes on after a padded group
        {"-_:@", std::string("\xFF\xFF\xFF")},
    };
    for (const auto& [text, bytes] : groups) {
        EXPECT_EQ(Decode(text), bytes) << text;
    }
}

TEST_P(Base64Test, RejectsCharactersOutsideTheRangeAndShortGroups) {
    // '*' and '{' are the direct neighbours of the accepted range '+' to 'z', so they pin both of
    // its ends.
    const std::string texts[] = {
        "Zm9v\r\n",
        "Zm9v Zm9v",
        "Zm\t9v",
        "Zm9{",
        std::string("Zm9\x80"),
        "Zm9*",
        std::string("Zm\x00v", 4),
        "Zm9vY",  // short last groups, even of in-range characters
        "Zg=",
        "Z",
    };
    for (const auto& text : texts) {
        try {
            Decode(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Exception& error) {
            // The exact type is compared, since the catch clause would also accept a derived
            // exception.
            EXPECT_EQ(typeid(error), typeid(Exception)) << text;
            EXPECT_EQ(error.Message(), "Invalid Base64 Character") << text;
        }
    }
}

TEST_P(Base64Test, WholeChunksAndAFailureInTheSecondChunk) {
    std::mt19937 random(11);
    const Bytes bytes = test::RandomBytes(random, 132);  // exactly two chunks of 88 characters
    const std::string text = Encode(AsText(bytes));
    ASSERT_EQ(text.size(), 176u);
    EXPECT_EQ(Decode(text), AsText(bytes));

    // The second chunk covers characters 88 to 175. One text has a space at 100, the other ends
    // after 90, leaving a group of two.
    const std::string broken[] = {text.substr(0, 100) + " " + text.substr(101),
                                  text.substr(0, 90)};  // the second chunk ends in a short group
    for (const auto& damaged : broken) {
        ByteStream input = StreamOf(damaged);
        ByteStream output;
        EXPECT_THROW(DecodeBase64Stream(input, output), Exception);
        // The first chunk is out whole; nothing of the one that failed.
        EXPECT_EQ(StreamText(output), AsText(bytes).substr(0, 66));
    }
}

TEST_P(Base64Test, EmptyInputWritesNothing) {
    ByteStream input;
    ByteStream output;
    EncodeBase64Stream(input, output);
    // An empty text is no short group, so decoding it must not throw.
    DecodeBase64Stream(input, output);
    EXPECT_EQ(output.Size(), 0u);
}

}  // namespace
}  // namespace vorlix
