/*
 * Absorbs input bytes into a pool and a small key side by side, then encrypts a copy of the pool
 * under that key to produce the digest. A context goes through PiDigestInit, then PiDigestUpdate
 * as often as needed, then PiDigestFinal once. The PiDigest forms do all of this through
 * DigestOnce and wipe the context afterwards. Changing any constant, table byte or step order here
 * changes the digests.
 */
#include "crypto/pi_digest.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "crypto/mix_cipher.h"
#include "crypto/secure_wipe.h"

namespace vorlix {

const std::array<std::uint8_t, 256> PiTable = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
    0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
    0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
    0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
    0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
    0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
    0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
    0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
    0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
    0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
    0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
    0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
    0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
    0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
};

namespace {

constexpr std::uint8_t kKeyStartByte = 0x55;
// Input reaches only the first half of the key directly; the last 8 bytes change only when StirKey
// mixes all four words.
constexpr std::int32_t kAbsorbedKeyBytes = 8;
constexpr int kKeyStirs = 4;
constexpr std::int32_t kPoolRounds = 8;
constexpr std::size_t kBlockSize = 16;
// Eight bytes long because a full group is needed when the input already ends on a multiple of
// eight, the empty input included.
constexpr std::array<std::uint8_t, 8> DigestPad = {0x01, 0, 0, 0, 0, 0, 0, 0};

// The key words go into the mix in reverse order and come back in forward order, so the word
// computed in K3's position becomes K0.
void StirKey(std::array<std::uint8_t, 16>& key) {
    MixWords4 words = {LoadMixWord(&key[12]), LoadMixWord(&key[8]), LoadMixWord(&key[4]),
                       LoadMixWord(&key[0])};
    for (int i = 0; i < kKeyStirs; ++i) {
        // The words are not reversed again between the four mixes; the reversal happens once per
        // stir, between loading and storing.
        words = QuadMix(words[0], words[1], words[2], words[3]);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        StoreMixWord(words[i], &key[4 * i]);
    }
    // The words are a copy of the key, which derives from the input, so they are not left on the
    // stack.
    SecureWipe(words.data(), sizeof(words));
}

// Both positions advance with each byte and wrap on their own: input byte 300, counted from 0, is
// XORed into Pool[44] and Key[4]. The key is stirred as soon as its eighth byte is in, before the
// next byte can land on Key[0].
void AbsorbByte(PiDigestContext& context, std::uint8_t byte) {
    context.Pool[static_cast<std::size_t>(context.PoolIndex)] ^= byte;
    context.PoolIndex = (context.PoolIndex + 1) % static_cast<std::int32_t>(context.Pool.size());
    context.Key[static_cast<std::size_t>(context.KeyIndex)] ^= byte;
    if (++context.KeyIndex == kAbsorbedKeyBytes) {
        StirKey(context.Key);
        context.KeyIndex = 0;
    }
}

}  // namespace

// Sets every field, so it also readies a spent context for a new input. The pool is a copy, and
// PiTable itself stays unchanged.
void PiDigestInit(PiDigestContext& context) {
    context.PoolIndex = 0;
    context.Pool = PiTable;
    context.KeyIndex = 0;
    context.Key.fill(kKeyStartByte);
}

void PiDigestUpdate(PiDigestContext& context, const std::uint8_t* input, std::int32_t count) {
    // All progress lives in the context, so input split over several calls gives the same state as
    // one call with the whole.
    for (std::int32_t i = 0; i < count; ++i) {
        AbsorbByte(context, input[i]);
    }
}

void PiDigestFinal(PiDigestContext& context, std::uint8_t* output, std::int32_t size) {
    // The pad always completes a group of eight, so the key is always stirred once more.
    PiDigestUpdate(context, DigestPad.data(), kAbsorbedKeyBytes - context.KeyIndex);

    MixCipherContext cipher;
    // The schedule must be made after the padding, whose last byte triggers the final stir. With
    // KeyIndex at 5 the pad is three bytes, 01 00 00; with 0 it is all eight.
    InitMixCipher(context.Key.data(), cipher, kPoolRounds, true);
    std::array<std::uint8_t, 256> encrypted = context.Pool;
    // The 16 blocks are encrypted independently under one schedule, with no chaining between them.
    // All are processed even for a 32-byte digest, which takes just the first two.
    for (std::size_t offset = 0; offset < encrypted.size(); offset += kBlockSize) {
        MixCipherBlock(cipher, &encrypted[offset]);
    }
    const std::int32_t written = std::min(size, kPiDigestMaxSize);
    if (written > 0) {
        std::copy_n(encrypted.begin(), written, output);
    }
    // The round keys derive from the digest key, and the encrypted copy holds the whole 256-byte
    // digest, including bytes the caller did not ask for.
    SecureWipe(&cipher, sizeof(cipher));
    SecureWipe(encrypted.data(), encrypted.size());
}

namespace {

// The one-shot digest on a context of its own, wiped afterwards since its key derives from the
// input. A count is 32 bits wide, so a longer input is absorbed in pieces rather than cut short.
void DigestOnce(std::uint8_t* output, std::int32_t size, const std::uint8_t* input,
                std::size_t count) {
    constexpr auto kMaxPiece = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    PiDigestContext context;
    PiDigestInit(context);
    while (count > 0) {
        // An input of 3,000,000,000 bytes goes in as 2,147,483,647 and then 852,516,353 bytes; the
        // digest is the same as if it were absorbed in one run.
        const std::size_t piece = std::min(count, kMaxPiece);
        PiDigestUpdate(context, input, static_cast<std::int32_t>(piece));
        input += piece;
        count -= piece;
    }
    PiDigestFinal(context, output, size);
    // Must follow PiDigestFinal, which reads the pool and key and leaves both in the context.
    SecureWipe(&context, sizeof(context));
}

}  // namespace

void PiDigest(std::uint8_t* output, std::int32_t size, const std::uint8_t* input,
              std::int32_t count) {
    // A negative count becomes 0 before the cast; -1 cast directly to size_t would be a huge
    // length.
    DigestOnce(output, size, input, count > 0 ? static_cast<std::size_t>(count) : 0);
}

void PiDigest(std::uint8_t* output, std::int32_t size, std::string_view text) {
    DigestOnce(output, size, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace vorlix
