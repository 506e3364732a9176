#pragma once

// The pi digest: turns a byte string of any length into up to 256 bytes of key material. The vault
// key is its 32-byte output over the passphrase bytes. It is not a published hash function and
// nothing may stand in for it: every vault file's key comes from it.
//
// The pool (256 bytes, starting as the binary expansion of pi) absorbs the input cyclically; the
// key (16 bytes, starting as 0x55 bytes) absorbs it into its first 8 bytes and is stirred with
// QuadMix after every 8 input bytes. Finishing pads to a multiple of 8 bytes and encrypts a copy of
// the pool with the mix cipher under the key; the digest is the beginning of that copy, so a
// shorter digest of an input is always a prefix of a longer one.
//
// All operations work on memory the caller owns; they allocate nothing and cannot fail.

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlix {

// The first 2048 bits after the point of pi in base 2, most significant bit first.
extern const std::array<std::uint8_t, 256> PiTable;

inline constexpr int kPiDigestMaxSize = 256;

struct PiDigestContext {
    std::int32_t PoolIndex;  // next pool byte to absorb into, 0..255
    std::array<std::uint8_t, 256> Pool;
    std::int32_t KeyIndex;  // next key byte to absorb into, 0..7 (always PoolIndex mod 8)
    std::array<std::uint8_t, 16> Key;  // words K0..K3, little-endian
};

void PiDigestInit(PiDigestContext& context);

// Absorbs the first count bytes of input; count <= 0 absorbs nothing.
void PiDigestUpdate(PiDigestContext& context, const std::uint8_t* input, std::int32_t count);

// Pads, stirs, and writes min(size, 256) digest bytes to output (nothing when size <= 0); output
// bytes beyond those are not touched. Leaves the context in its padded state (only a copy of the
// pool is encrypted); a finished context is spent. Its own cipher schedule and encrypted copy are
// wiped.
void PiDigestFinal(PiDigestContext& context, std::uint8_t* output, std::int32_t size);

// One-shot forms on a context of their own, which they wipe before returning. The text form digests
// every byte of the text, a zero byte included, with no terminator; a text longer than a 32-bit
// count is absorbed whole.
void PiDigest(std::uint8_t* output, std::int32_t size, const std::uint8_t* input,
              std::int32_t count);
void PiDigest(std::uint8_t* output, std::int32_t size, std::string_view text);

}  // namespace vorlix
