/*
 * Expands a 16-byte key into round keys and runs a Feistel network over one block at a time.
 * InitMixCipher must fill a context before MixCipherBlock uses it, and it alone settles the
 * direction, through the order of the round keys. OctMix serves only the key schedule and QuadMix
 * only the rounds here.
 */
#include "crypto/mix_cipher.h"

#include <algorithm>
#include <cstddef>

namespace vorlix {

namespace {

constexpr std::int32_t kMinRounds = 4;
constexpr std::int32_t kMaxRounds = 16;
constexpr int kKeySchedulePasses = 4;
constexpr int kOctMixesPerPass = 8;

}  // namespace

// Both mixes keep one line per mixing row.
// clang-format off
MixWords4 QuadMix(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // Each row works on words the rows before it have changed, so neither rows nor statements can
    // be reordered. Sums wrap at 32 bits. From (1, 0, 0, 0) this row leaves a = 1 and d = 1, and
    // the next gives b = 1, a = 2, then b = 0x2001.
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15;  // the only row that shifts another word
    d += c; c += d; d ^= d << 11;
    return {a, b, c, d};
}

void OctMix(MixWords8& words) {
    // The names are references into words, so every row writes straight to the caller's array. A
    // row XORs its word with the shifted next one, adds it to the word three places on, then adds
    // the word two places on to the next, wrapping from h to a.
    auto& [a, b, c, d, e, f, g, h] = words;
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}
// clang-format on

void InitMixCipher(const std::uint8_t* key, MixCipherContext& context, std::int32_t rounds,
                   bool encrypt) {
    context.Encrypt = encrypt ? 1 : 0;
    context.Rounds = std::clamp(rounds, kMinRounds, kMaxRounds);

    const std::uint32_t k0 = LoadMixWord(key);
    const std::uint32_t k1 = LoadMixWord(key + 4);
    const std::uint32_t k2 = LoadMixWord(key + 8);
    const std::uint32_t k3 = LoadMixWord(key + 12);
    for (int pass = 0; pass < kKeySchedulePasses; ++pass) {
        const std::uint32_t constant = MixConstants[static_cast<std::size_t>(pass)];
        // Every pass starts again from the same key words, so the constant is all that makes its
        // eight words differ from another pass's.
        MixWords8 words = {k0, constant, k1, constant, k2, constant, k3, constant};
        for (int i = 0; i < kOctMixesPerPass; ++i) {
            OctMix(words);
        }
        // Pass 1 fills words 8 to 15, the pairs of rounds 4 to 7; an 8-round context therefore
        // uses only the first two passes.
        std::copy(words.begin(), words.end(), context.RoundKeys.begin() + 8 * pass);
    }

    // Decryption runs the same Feistel rounds with the round keys in reverse order.
    if (!encrypt) {
        // With 8 rounds, pairs 0 and 7 trade places, then 1 and 6, 2 and 5, 3 and 4; pairs from
        // Rounds upward stay put.
        for (std::int32_t low = 0, high = context.Rounds - 1; low < high; ++low, --high) {
            std::swap_ranges(context.RoundKeys.begin() + 2 * low,
                             context.RoundKeys.begin() + 2 * low + 2,
                             context.RoundKeys.begin() + 2 * high);
        }
    }
}

void MixCipherBlock(const MixCipherContext& context, std::uint8_t* block) {
    std::uint32_t right0 = LoadMixWord(block);
    std::uint32_t right1 = LoadMixWord(block + 4);
    std::uint32_t left0 = LoadMixWord(block + 8);
    std::uint32_t left1 = LoadMixWord(block + 12);
    for (std::int32_t round = 0; round < context.Rounds; ++round) {
        const std::uint32_t k0 = context.RoundKeys[static_cast<std::size_t>(2 * round)];
        const std::uint32_t k1 = context.RoundKeys[static_cast<std::size_t>(2 * round + 1)];
        const MixWords4 first = QuadMix(right0, k0, right1, k1);
        // The second mix takes the first one's halves swapped. Its result is only XORed into the
        // left half, so decryption never has to invert QuadMix.
        const MixWords4 mixed = QuadMix(first[2], first[3], first[0], first[1]);
        const std::uint32_t new0 = left0 ^ mixed[0] ^ mixed[1];
        const std::uint32_t new1 = left1 ^ mixed[2] ^ mixed[3];
        left0 = right0;
        left1 = right1;
        right0 = new0;
        right1 = new1;
    }
    // The left half is stored first although the right half was loaded first. This undoes the last
    // round's swap, and lets the same loop decrypt once the round keys are reversed.
    StoreMixWord(left0, block);
    StoreMixWord(left1, block + 4);
    StoreMixWord(right0, block + 8);
    StoreMixWord(right1, block + 12);
}

}  // namespace vorlix
