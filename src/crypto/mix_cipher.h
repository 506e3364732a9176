#pragma once

// The mix cipher: a 16-byte block cipher with a 16-byte key and 4 to 16 rounds, a Feistel network
// on two 64-bit halves whose round function is built from QuadMix. The passphrase digest encrypts
// its pool with it and stirs its key with QuadMix; every vault key depends on both, bit for bit.
//
// Words are unsigned 32-bit; bytes become words little-endian on every host. All operations work on
// memory the caller owns; they allocate nothing and cannot fail.

#include <array>
#include <cstdint>

namespace vorlix {

using MixWords4 = std::array<std::uint32_t, 4>;
using MixWords8 = std::array<std::uint32_t, 8>;

// The pass constants of the key schedule, pass 0 to 3.
inline constexpr MixWords4 MixConstants = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};

struct MixCipherContext {
    std::uint8_t Encrypt;  // the direction asked for; MixCipherBlock reads only the key order
    std::int32_t Rounds;   // 4 to 16
    // 16 pairs: pair r is words 2r and 2r+1 and serves round r. All 16 pairs are always filled; a
    // decryption context has pairs 0..Rounds-1 in reverse order.
    std::array<std::uint32_t, 32> RoundKeys;
};

// Reads four bytes as a word, the first byte least significant, whatever the host's byte order.
inline std::uint32_t LoadMixWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Stores a word as four bytes, least significant first.
inline void StoreMixWord(std::uint32_t word, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    bytes[3] = static_cast<std::uint8_t>(word >> 24);
}

// Mixes four words (eight rows of add, add, xor-shift); returns them in the same positions.
MixWords4 QuadMix(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

// The eight-word mixing step of the key schedule, in place.
void OctMix(MixWords8& words);

// Key schedule. key: 16 bytes, only read. rounds is clamped to 4..16 (signed comparison).
void InitMixCipher(const std::uint8_t* key, MixCipherContext& context, std::int32_t rounds,
                   bool encrypt);

// Transforms the 16 bytes at block in place: encrypts, or decrypts with a decryption context.
void MixCipherBlock(const MixCipherContext& context, std::uint8_t* block);

}  // namespace vorlix
