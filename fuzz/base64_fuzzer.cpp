// DecodeBase64Stream on arbitrary bytes, and the encoder's round trip on the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/classic/base64.h"
#include "fuzz_support.h"

namespace vorlix::fuzz {
namespace {

// 88 characters are 22 whole groups, so a chunk border never splits a group. The checks after a
// failure hold only while this equals the number of characters the decoder takes at a time.
constexpr std::size_t kDecodeChunk = 88;

void CheckEncodeThenDecode(std::string_view bytes) {
    ByteStream plain = StreamOf(bytes);
    ByteStream text;
    EncodeBase64Stream(plain, text);
    const std::string encoded = BytesOf(text);

    // Rounding up counts a short last group as a whole one: 4 bytes make 2 groups and 8
    // characters.
    Check(encoded.size() == 4 * ((bytes.size() + 2) / 3),
          "the encoding has 4 characters per group");
    // The outer remainder turns 3 into 0 when the last group is full: 4 bytes give 2 padding
    // characters, 6 bytes give none.
    const std::size_t padding = (3 - bytes.size() % 3) % 3;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // The subtraction cannot wrap: the loop runs only for a non-empty encoding, which has at
        // least 4 characters against at most 2 of padding.
        const bool padPosition = i >= encoded.size() - padding;
        if (padPosition) {
            Check(encoded[i] == '=', "a short last group is padded with =");
        } else {
            Check(Base64Alphabet.find(encoded[i]) != std::string_view::npos,
                  "the encoding uses only the alphabet");
        }
    }

    // Encoding leaves the stream positioned after its last write, so it is rewound before the
    // decoder reads it. BytesOf goes by Data and Size and needs no rewind.
    text.SetPosition(0);
    ByteStream decoded;
    Check(RunDecoding([&] { DecodeBase64Stream(text, decoded); }) == DecodeError::None,
          "the decoder accepts what the encoder wrote");
    Check(BytesOf(decoded) == bytes, "decoding the encoding gives the bytes back");
}

void CheckDecode(std::string_view text) {
    ByteStream input = StreamOf(text);
    ByteStream output;
    // Both streams live outside the lambda, so their contents and positions can still be examined
    // after the decoder has thrown.
    const DecodeError error = RunDecoding([&] { DecodeBase64Stream(input, output); });
    const std::size_t badGroup = FirstBadGroup(text);

    if (badGroup == kNoBadGroup) {
        Check(error == DecodeError::None, "whole groups inside + to z decode");
        Check(output.Size() == DecodedSize(text), "each group gives the bytes its padding allows");
        Check(input.Position() == text.size(), "the input is read to its end");
        return;
    }

    Check(error == DecodeError::InvalidBase64Character, "a bad group raises the Base64 error");
    // The output holds the chunks before the failing one, whole, and nothing of that chunk.
    const std::size_t keptCharacters = badGroup / kDecodeChunk * kDecodeChunk;
    // With a bad group at offset 100, 100 / 88 * 88 keeps the first 88 characters. Decoding them
    // alone gives the expected output, which is empty when the first chunk is the bad one.
    ByteStream keptInput = StreamOf(text.substr(0, keptCharacters));
    ByteStream kept;
    Check(RunDecoding([&] { DecodeBase64Stream(keptInput, kept); }) == DecodeError::None,
          "the chunks before a bad group decode");
    Check(BytesOf(output) == BytesOf(kept), "a failure keeps exactly the earlier chunks");
    // A bad group at 100 puts the end of its chunk at 176, but a text of 102 characters is read
    // only to 102.
    const std::size_t readTo = std::min(text.size(), keptCharacters + kDecodeChunk);
    Check(input.Position() == readTo, "the input stands after the failing chunk");
}

}  // namespace
}  // namespace vorlix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = vorlix::fuzz::AsText(data, size);
    vorlix::fuzz::CheckEncodeThenDecode(bytes);
    vorlix::fuzz::CheckDecode(bytes);
    return 0;
}
