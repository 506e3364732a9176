#include "vault/base64.h"

#include <cstddef>

#include "vault/exceptions.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kOther = 127;  // a character inside "+".."z" that is not in the alphabet
constexpr std::uint8_t kFirstCharacter = '+';
constexpr std::uint8_t kLastCharacter = 'z';
constexpr std::uint8_t kPad = '=';

constexpr std::size_t kEncodeChunkBytes = 45;       // 15 groups of three bytes
constexpr std::size_t kEncodeChunkCharacters = 60;  // what a full chunk encodes to
constexpr std::size_t kDecodeChunkCharacters = 88;  // 22 groups of four characters
constexpr std::size_t kDecodeChunkBytes = 66;       // at most, what a full chunk decodes to

constexpr std::array<std::uint8_t, 80> MakeDecodeTable() {
    std::array<std::uint8_t, 80> table{};
    for (auto& value : table) {
        value = kOther;
    }
    for (std::size_t i = 0; i < Base64Alphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(Base64Alphabet[i]) - kFirstCharacter] =
            static_cast<std::uint8_t>(i);
    }
    return table;
}

char AlphabetCharacter(unsigned value) {
    return Base64Alphabet[value & 0x3F];
}

[[noreturn]] void RaiseInvalidCharacter() {
    throw Exception(kInvalidBase64CharacterMessage);
}

}  // namespace

const std::array<std::uint8_t, 80> Base64DecodeTable = MakeDecodeTable();

void EncodeBase64Stream(ByteStream& input, ByteStream& output) {
    std::array<std::uint8_t, kEncodeChunkBytes> chunk{};
    std::array<std::uint8_t, kEncodeChunkCharacters> text{};
    for (;;) {
        const std::size_t count = input.Read(chunk.data(), chunk.size());
        if (count == 0) {
            break;
        }
        std::size_t written = 0;
        auto emit = [&](char character) { text[written++] = static_cast<std::uint8_t>(character); };
        std::size_t i = 0;
        for (; i + 3 <= count; i += 3) {
            const unsigned a = chunk[i];
            const unsigned b = chunk[i + 1];
            const unsigned c = chunk[i + 2];
            emit(AlphabetCharacter(a >> 2));
            emit(AlphabetCharacter(((a & 0x03) << 4) | (b >> 4)));
            emit(AlphabetCharacter(((b & 0x0F) << 2) | (c >> 6)));
            emit(AlphabetCharacter(c));
        }
        if (count - i == 1) {
            const unsigned a = chunk[i];
            emit(AlphabetCharacter(a >> 2));
            emit(AlphabetCharacter((a & 0x03) << 4));
            emit(kPad);
            emit(kPad);
        } else if (count - i == 2) {
            const unsigned a = chunk[i];
            const unsigned b = chunk[i + 1];
            emit(AlphabetCharacter(a >> 2));
            emit(AlphabetCharacter(((a & 0x03) << 4) | (b >> 4)));
            emit(AlphabetCharacter((b & 0x0F) << 2));
            emit(kPad);
        }
        output.Write(text.data(), written);
        if (count < chunk.size()) {
            break;
        }
    }
}

void DecodeBase64Stream(ByteStream& input, ByteStream& output) {
    std::array<std::uint8_t, kDecodeChunkCharacters> chunk{};
    std::array<std::uint8_t, kDecodeChunkBytes> bytes{};
    for (;;) {
        const std::size_t count = input.Read(chunk.data(), chunk.size());
        if (count == 0) {
            break;
        }
        std::size_t written = 0;
        for (std::size_t group = 0; group < count; group += 4) {
            // A short last group comes only from a damaged text; it is rejected like a bad
            // character rather than completed from whatever the buffer held before.
            if (count - group < 4) {
                RaiseInvalidCharacter();
            }
            const std::uint8_t* characters = chunk.data() + group;
            for (std::size_t k = 0; k < 4; ++k) {
                if (characters[k] < kFirstCharacter || characters[k] > kLastCharacter) {
                    RaiseInvalidCharacter();
                }
            }
            const unsigned s1 = Base64DecodeTable[characters[0] - kFirstCharacter];
            const unsigned s2 = Base64DecodeTable[characters[1] - kFirstCharacter];
            const unsigned s3 = Base64DecodeTable[characters[2] - kFirstCharacter];
            const unsigned s4 = Base64DecodeTable[characters[3] - kFirstCharacter];
            // A value of 127 is wider than six bits and sets bits of its neighbours' share too;
            // or-ing the shifted values and keeping the low 8 bits gives such groups their fixed
            // bytes
            // ("==AA" is FF F0 00, "...." is FF FF FF).
            bytes[written++] = static_cast<std::uint8_t>((s1 << 2) | (s2 >> 4));
            if (characters[2] == kPad) {
                continue;
            }
            bytes[written++] = static_cast<std::uint8_t>((s2 << 4) | (s3 >> 2));
            if (characters[3] == kPad) {
                continue;
            }
            bytes[written++] = static_cast<std::uint8_t>((s3 << 6) | s4);
        }
        output.Write(bytes.data(), written);
        if (count < chunk.size()) {
            break;
        }
    }
}

}  // namespace vorlix
