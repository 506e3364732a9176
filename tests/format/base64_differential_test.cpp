// The Base64 codec against a plain chunk-by-chunk decoder and encoder written straight from the
// codec's rules: the fast paths must give the same bytes, the same error and leave the streams in
// the same state on every text, valid, damaged or random.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "base64_implementations.h"
#include "format/classic/base64.h"
#include "format/classic/byte_stream.h"
#include "format/exceptions.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

using test::AsBytes;
using test::Bytes;

// ---- The reference: 45-byte and 88-character chunks, one read and one write each --------------

Bytes ReferenceEncode(const Bytes& bytes) {
    Bytes text;
    for (std::size_t chunk = 0; chunk < bytes.size(); chunk += 45) {
        const std::size_t end = std::min(bytes.size(), chunk + 45);
        std::size_t i = chunk;
        for (; i + 3 <= end; i += 3) {
            const unsigned a = bytes[i];
            const unsigned b = bytes[i + 1];
            const unsigned c = bytes[i + 2];
            text.push_back(Base64Alphabet[a >> 2]);
            text.push_back(Base64Alphabet[((a & 3) << 4) | (b >> 4)]);
            text.push_back(Base64Alphabet[((b & 15) << 2) | (c >> 6)]);
            text.push_back(Base64Alphabet[c & 63]);
        }
        if (end - i == 1) {
            text.push_back(Base64Alphabet[bytes[i] >> 2]);
            text.push_back(Base64Alphabet[(bytes[i] & 3) << 4]);
            text.push_back('=');
            text.push_back('=');
        } else if (end - i == 2) {
            text.push_back(Base64Alphabet[bytes[i] >> 2]);
            text.push_back(Base64Alphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)]);
            text.push_back(Base64Alphabet[(bytes[i + 1] & 15) << 2]);
            text.push_back('=');
        }
    }
    return text;
}

struct Decoded {
    Bytes bytes;
    bool failed = false;
    std::size_t inputPosition = 0;  // where the input stands afterwards

    bool operator==(const Decoded&) const = default;
};

void PrintTo(const Decoded& decoded, std::ostream* out) {
    *out << decoded.bytes.size() << " bytes, " << (decoded.failed ? "failed" : "ok")
         << ", input at " << decoded.inputPosition;
}

Decoded ReferenceDecode(const Bytes& text) {
    Decoded result;
    for (std::size_t chunk = 0; chunk < text.size(); chunk += 88) {
        const std::size_t end = std::min(text.size(), chunk + 88);
        Bytes bytes;
        for (std::size_t group = chunk; group < end; group += 4) {
            bool bad = end - group < 4;
            for (std::size_t k = 0; !bad && k < 4; ++k) {
                bad = text[group + k] < '+' || text[group + k] > 'z';
            }
            if (bad) {
                result.failed = true;
                result.inputPosition = end;
                return result;
            }
            unsigned s[4];
            for (std::size_t k = 0; k < 4; ++k) {
                s[k] = Base64DecodeTable[text[group + k] - '+'];
            }
            bytes.push_back(static_cast<std::uint8_t>((s[0] << 2) | (s[1] >> 4)));
            if (text[group + 2] == '=') {
                continue;
            }
            bytes.push_back(static_cast<std::uint8_t>((s[1] << 4) | (s[2] >> 2)));
            if (text[group + 3] == '=') {
                continue;
            }
            bytes.push_back(static_cast<std::uint8_t>((s[2] << 6) | s[3]));
        }
        result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
    }
    result.inputPosition = text.size();
    return result;
}

// ---- The codec under test, reading after a prefix and writing after earlier output ------------

const Bytes kPrefix = AsBytes("prefix");

ByteStream InputAfterPrefix(const Bytes& content) {
    ByteStream input;
    input.Write(kPrefix.data(), kPrefix.size());
    input.Write(content.data(), content.size());
    input.SetPosition(kPrefix.size());
    return input;
}

Bytes WrittenAfterPrefix(const ByteStream& output) {
    return Bytes(output.Data() + kPrefix.size(), output.Data() + output.Size());
}

Bytes Encode(const Bytes& bytes) {
    ByteStream input = InputAfterPrefix(bytes);
    ByteStream output = InputAfterPrefix({});
    output.SetPosition(kPrefix.size());
    EncodeBase64Stream(input, output);
    EXPECT_EQ(input.Position(), input.Size());
    EXPECT_EQ(output.Position(), output.Size());
    return WrittenAfterPrefix(output);
}

Decoded Decode(const Bytes& text) {
    ByteStream input = InputAfterPrefix(text);
    ByteStream output = InputAfterPrefix({});
    output.SetPosition(kPrefix.size());
    Decoded result;
    try {
        DecodeBase64Stream(input, output);
    } catch (const Exception& error) {
        EXPECT_EQ(typeid(error), typeid(Exception));
        EXPECT_EQ(error.Message(), kInvalidBase64CharacterMessage);
        result.failed = true;
    }
    EXPECT_EQ(output.Position(), output.Size());
    result.bytes = WrittenAfterPrefix(output);
    result.inputPosition = input.Position() - kPrefix.size();
    return result;
}

// Sizes around every boundary the codec has: groups, chunks, vector blocks and cache pieces.
std::vector<std::size_t> InterestingSizes() {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 100; ++n) {
        sizes.push_back(n);
    }
    for (std::size_t base : {12288u, 2u * 12288u, 16192u / 4u * 3u, 2u * 16192u / 4u * 3u}) {
        for (std::size_t delta = 0; delta <= 6; ++delta) {
            sizes.push_back(base + delta - 3);
        }
    }
    sizes.push_back(100000);
    return sizes;
}

// The characters a damaged text may hold: the 16 that decode as 127, "=", and a sample of those
// outside the range.
constexpr std::string_view kOddCharacters = ",-.:;<=>?@[\\]^_`";
const std::array<std::uint8_t, 10> kOutOfRange = {0,   '\t', '\n', '\r', ' ',
                                                  '*', '{',  0x7F, 0x80, 0xFF};

// Every test of the codec runs on each implementation this processor has.
class Base64DifferentialTest : public test::Base64ImplementationTest {};
VORLIX_ON_EACH_BASE64_IMPLEMENTATION(Base64DifferentialTest);

TEST_P(Base64DifferentialTest, EncodesLikeTheReference) {
    std::mt19937 random(64);
    for (std::size_t size : InterestingSizes()) {
        const Bytes bytes = test::RandomBytes(random, size);
        ASSERT_EQ(Encode(bytes), ReferenceEncode(bytes)) << "size " << size;
    }
}

TEST_P(Base64DifferentialTest, DecodesValidTextsLikeTheReference) {
    std::mt19937 random(65);
    for (std::size_t size : InterestingSizes()) {
        const Bytes bytes = test::RandomBytes(random, size);
        const Bytes text = ReferenceEncode(bytes);
        const Decoded decoded = Decode(text);
        ASSERT_EQ(decoded, ReferenceDecode(text)) << "size " << size;
        ASSERT_EQ(decoded.bytes, bytes) << "size " << size;
    }
}

// Every byte value at every place of two vector blocks.
TEST_P(Base64DifferentialTest, EachCharacterAtEachPlaceOfABlock) {
    std::mt19937 random(66);
    const Bytes valid = ReferenceEncode(test::RandomBytes(random, 48));
    ASSERT_EQ(valid.size(), 64u);
    for (int character = 0; character < 256; ++character) {
        for (std::size_t place = 0; place < valid.size(); ++place) {
            Bytes text = valid;
            text[place] = static_cast<std::uint8_t>(character);
            ASSERT_EQ(Decode(text), ReferenceDecode(text))
                << "character " << character << " at " << place;
        }
    }
}

// A damaged character at the edges of a later cache piece and of the chunks around them.
TEST_P(Base64DifferentialTest, DamageAtTheEdgesOfLaterPieces) {
    std::mt19937 random(69);
    const Bytes valid = ReferenceEncode(test::RandomBytes(random, 3 * 16192 / 4 * 3));
    const std::uint8_t characters[] = {0, '\n', '*', '{', 0x80, 0xFF, '=', ',', '+', 'z'};
    for (std::size_t place : {16191u, 16192u, 16192u + 87u, 16192u + 88u, 2u * 16192u - 1u}) {
        for (std::uint8_t character : characters) {
            Bytes text = valid;
            text[place] = character;
            ASSERT_EQ(Decode(text), ReferenceDecode(text))
                << "character " << int{character} << " at " << place;
        }
    }
}

TEST_P(Base64DifferentialTest, DecodesDamagedTextsLikeTheReference) {
    std::mt19937 random(67);
    std::uniform_int_distribution<std::size_t> pick(0, 1 << 30);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t size = pick(random) % 26000;
        Bytes text = ReferenceEncode(test::RandomBytes(random, size));
        switch (round % 5) {
            case 0:  // characters that decode as 127, and "=" anywhere
                for (int k = 0; k < 3 && !text.empty(); ++k) {
                    text[pick(random) % text.size()] =
                        kOddCharacters[pick(random) % kOddCharacters.size()];
                }
                break;
            case 1:  // one character outside the range
                if (!text.empty()) {
                    text[pick(random) % text.size()] =
                        kOutOfRange[pick(random) % kOutOfRange.size()];
                }
                break;
            case 2:  // a short last group
                text.resize(text.size() - std::min<std::size_t>(text.size(), 1 + pick(random) % 3));
                break;
            case 3: {  // two padded texts one after the other
                const Bytes more =
                    ReferenceEncode(test::RandomBytes(random, 1 + pick(random) % 5000));
                text.insert(text.end(), more.begin(), more.end());
                break;
            }
            default:  // a line break at the end, as a text editor leaves it
                text.push_back('\r');
                text.push_back('\n');
                break;
        }
        ASSERT_EQ(Decode(text), ReferenceDecode(text));
    }
}

// Texts of random bytes, mostly in the range: most fail somewhere, at every kind of place.
TEST_P(Base64DifferentialTest, DecodesRandomTextsLikeTheReference) {
    std::mt19937 random(68);
    std::uniform_int_distribution<int> kind(0, 999);
    std::uniform_int_distribution<int> inRange('+', 'z');
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 20000);
    for (int round = 0; round < 200; ++round) {
        // Each round its own rate of characters outside the alphabet, from none to many.
        const int oddPerThousand = round % 4 == 0 ? 0 : 1 << (round % 9);
        const int outPerThousand = round % 3 == 0 ? 0 : round % 5;
        Bytes text(length(random));
        for (auto& character : text) {
            const int k = kind(random);
            if (k < outPerThousand) {
                character = static_cast<std::uint8_t>(anyByte(random));
            } else if (k < outPerThousand + oddPerThousand) {
                character = static_cast<std::uint8_t>(inRange(random));
            } else {
                character = Base64Alphabet[static_cast<std::size_t>(anyByte(random)) % 64];
            }
        }
        ASSERT_EQ(Decode(text), ReferenceDecode(text)) << "round " << round;
    }
}

}  // namespace
}  // namespace vorlix
