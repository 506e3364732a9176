#include "crypto/aes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#include "crypto/aes_hardware.h"

namespace vorlix {
namespace {

using ByteTable = std::array<std::uint8_t, 256>;
using WordTable = std::array<std::uint32_t, 256>;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            product ^= a;
        }
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0x00));
        b >>= 1;
    }
    return product;
}

// The multiplicative inverse as x^254, since x^255 = 1 for every non-zero x; 0 maps to 0.
constexpr std::uint8_t GfInverse(std::uint8_t x) {
    std::uint8_t result = 1;
    std::uint8_t square = x;
    for (int exponent = 254; exponent != 0; exponent >>= 1) {
        if ((exponent & 1) != 0) {
            result = GfMultiply(result, square);
        }
        square = GfMultiply(square, square);
    }
    return result;
}

// The S-box: the multiplicative inverse followed by the affine map.
constexpr ByteTable MakeSbox() {
    ByteTable sbox{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t inverse = GfInverse(static_cast<std::uint8_t>(x));
        sbox[static_cast<std::size_t>(x)] = inverse ^ std::rotl(inverse, 1) ^
                                            std::rotl(inverse, 2) ^ std::rotl(inverse, 3) ^
                                            std::rotl(inverse, 4) ^ 0x63;
    }
    return sbox;
}

constexpr ByteTable MakeInverseSbox(const ByteTable& sbox) {
    ByteTable inverse{};
    for (int x = 0; x < 256; ++x) {
        inverse[sbox[static_cast<std::size_t>(x)]] = static_cast<std::uint8_t>(x);
    }
    return inverse;
}

// A column (row 0 .. row 3) as a word with row 0 in the lowest byte.
constexpr std::uint32_t PackColumn(std::uint8_t row0, std::uint8_t row1, std::uint8_t row2,
                                   std::uint8_t row3) {
    return static_cast<std::uint32_t>(row0) | (static_cast<std::uint32_t>(row1) << 8) |
           (static_cast<std::uint32_t>(row2) << 16) | (static_cast<std::uint32_t>(row3) << 24);
}

// Rotating a column down by r rows is a left rotation of its word by 8r bits.
constexpr WordTable RotateColumnsDown(const WordTable& table, int rows) {
    WordTable rotated{};
    for (std::size_t x = 0; x < 256; ++x) {
        rotated[x] = std::rotl(table[x], 8 * rows);
    }
    return rotated;
}

// Te0[x]: SubBytes then MixColumns of a column whose only non-zero byte is x in row 0.
constexpr WordTable MakeTe0(const ByteTable& sbox) {
    WordTable table{};
    for (std::size_t x = 0; x < 256; ++x) {
        const std::uint8_t s = sbox[x];
        table[x] = PackColumn(GfMultiply(s, 2), s, s, GfMultiply(s, 3));
    }
    return table;
}

// Td0[x]: InvMixColumns of a column whose only non-zero byte is x in row 0.
constexpr WordTable MakeTd0() {
    WordTable table{};
    for (std::size_t x = 0; x < 256; ++x) {
        const auto b = static_cast<std::uint8_t>(x);
        table[x] = PackColumn(GfMultiply(b, 0x0e), GfMultiply(b, 0x09), GfMultiply(b, 0x0d),
                              GfMultiply(b, 0x0b));
    }
    return table;
}

constexpr ByteTable kSbox = MakeSbox();
constexpr ByteTable kInverseSbox = MakeInverseSbox(kSbox);

constexpr WordTable kTe0 = MakeTe0(kSbox);
constexpr WordTable kTe1 = RotateColumnsDown(kTe0, 1);
constexpr WordTable kTe2 = RotateColumnsDown(kTe0, 2);
constexpr WordTable kTe3 = RotateColumnsDown(kTe0, 3);

constexpr WordTable kTd0 = MakeTd0();
constexpr WordTable kTd1 = RotateColumnsDown(kTd0, 1);
constexpr WordTable kTd2 = RotateColumnsDown(kTd0, 2);
constexpr WordTable kTd3 = RotateColumnsDown(kTd0, 3);

// Rcon[j] for j = 1 .. 10 (index 0 unused); only the first byte of the word is non-zero.
constexpr std::array<std::uint8_t, 11> kRcon = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10,
                                                0x20, 0x40, 0x80, 0x1b, 0x36};

static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed && kSbox[0xff] == 0x16);
static_assert(kInverseSbox[0x63] == 0x00 && kInverseSbox[0x00] == 0x52);

constexpr int kMinKeyWords = 4;
constexpr int kMaxKeyWords = 8;

std::uint8_t Byte(std::uint32_t word, int row) {
    return static_cast<std::uint8_t>(word >> (8 * row));
}

std::uint32_t LoadWord(const std::uint8_t* bytes) {
    return PackColumn(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void StoreWord(std::uint32_t word, std::uint8_t* bytes) {
    for (int row = 0; row < 4; ++row) {
        bytes[row] = Byte(word, row);
    }
}

std::uint32_t SubWord(std::uint32_t word) {
    return PackColumn(kSbox[Byte(word, 0)], kSbox[Byte(word, 1)], kSbox[Byte(word, 2)],
                      kSbox[Byte(word, 3)]);
}

// (a0, a1, a2, a3) becomes (a1, a2, a3, a0), a0 being the first byte in memory.
std::uint32_t RotWord(std::uint32_t word) {
    return std::rotr(word, 8);
}

void LoadState(const std::uint8_t* block, const std::uint32_t* roundKey,
               std::array<std::uint32_t, 4>& state) {
    for (int c = 0; c < 4; ++c) {
        state[c] = LoadWord(block + 4 * c) ^ roundKey[c];
    }
}

void StoreState(const std::array<std::uint32_t, 4>& state, std::uint8_t* block) {
    for (int c = 0; c < 4; ++c) {
        StoreWord(state[c], block + 4 * c);
    }
}

void EncryptBlockPortable(const AesContext& context, std::uint8_t* block) {
    const std::uint32_t* roundKey = context.RoundKeys.data();
    std::array<std::uint32_t, 4> state;
    std::array<std::uint32_t, 4> next;
    LoadState(block, roundKey, state);
    // Row r of output column c comes from input column (c + r) mod 4: that is ShiftRows.
    for (int round = 1; round < context.Rounds; ++round) {
        roundKey += 4;
        for (int c = 0; c < 4; ++c) {
            next[c] = kTe0[Byte(state[c], 0)] ^ kTe1[Byte(state[(c + 1) % 4], 1)] ^
                      kTe2[Byte(state[(c + 2) % 4], 2)] ^ kTe3[Byte(state[(c + 3) % 4], 3)] ^
                      roundKey[c];
        }
        state = next;
    }
    roundKey += 4;
    for (int c = 0; c < 4; ++c) {
        next[c] =
            PackColumn(kSbox[Byte(state[c], 0)], kSbox[Byte(state[(c + 1) % 4], 1)],
                       kSbox[Byte(state[(c + 2) % 4], 2)], kSbox[Byte(state[(c + 3) % 4], 3)]) ^
            roundKey[c];
    }
    StoreState(next, block);
}

// InvShiftRows and InvSubBytes: row r of output column c comes from input column (c - r) mod 4.
// in and out must be distinct.
void InverseShiftAndSubstitute(const std::array<std::uint32_t, 4>& in,
                               std::array<std::uint32_t, 4>& out) {
    for (int c = 0; c < 4; ++c) {
        out[c] = PackColumn(kInverseSbox[Byte(in[c], 0)], kInverseSbox[Byte(in[(c + 3) % 4], 1)],
                            kInverseSbox[Byte(in[(c + 2) % 4], 2)],
                            kInverseSbox[Byte(in[(c + 1) % 4], 3)]);
    }
}

// The inverse cipher with the encryption round keys in reverse order; each step adds its round key
// first, so the round keys need no InvMixColumns of their own.
void DecryptBlockPortable(const AesContext& context, std::uint8_t* block) {
    const std::uint32_t* roundKey = context.RoundKeys.data() + 4 * context.Rounds;
    std::array<std::uint32_t, 4> state;
    std::array<std::uint32_t, 4> mixed;
    LoadState(block, roundKey, mixed);
    InverseShiftAndSubstitute(mixed, state);
    for (int round = context.Rounds - 1; round >= 1; --round) {
        roundKey -= 4;
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t column = state[c] ^ roundKey[c];
            mixed[c] = kTd0[Byte(column, 0)] ^ kTd1[Byte(column, 1)] ^ kTd2[Byte(column, 2)] ^
                       kTd3[Byte(column, 3)];
        }
        InverseShiftAndSubstitute(mixed, state);
    }
    roundKey -= 4;
    for (int c = 0; c < 4; ++c) {
        state[c] ^= roundKey[c];
    }
    StoreState(state, block);
}

// Chosen once from the processor, changed only by SelectAesImplementation.
std::atomic<bool>& HardwareSelected() {
    static std::atomic<bool> selected{aes_hardware::Available()};
    return selected;
}

bool UseHardware() {
    return HardwareSelected().load(std::memory_order_relaxed);
}

void CbcBlocksPortable(const AesContext& context, std::uint8_t* chainValue,
                       const std::uint8_t* input, std::uint8_t* output, std::size_t blockCount) {
    std::array<std::uint8_t, kAesBlockSize> cipherBlock;
    for (std::size_t i = 0; i < blockCount; ++i) {
        const std::uint8_t* in = input + kAesBlockSize * i;
        std::uint8_t* out = output + kAesBlockSize * i;
        // Decrypting, the cipher block is the next chain value and may be overwritten in place.
        std::memcpy(cipherBlock.data(), in, kAesBlockSize);
        std::memmove(out, in, kAesBlockSize);
        AesCbcBlock(context, chainValue, out);
        std::memcpy(chainValue, context.Encrypt != 0 ? out : cipherBlock.data(), kAesBlockSize);
    }
}

}  // namespace

void XorBytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
    if (count <= 0) {
        return;
    }
    std::transform(destination, destination + count, source, destination,
                   std::bit_xor<std::uint8_t>());
}

void InitAes(const std::uint8_t* key, std::int32_t keyLength, AesContext& context, bool encrypt) {
    context = AesContext{};
    context.Encrypt = encrypt ? 1 : 0;

    const std::int32_t usableLength = std::clamp<std::int32_t>(keyLength, 0, 4 * kMaxKeyWords);
    const int keyWords = std::clamp(usableLength / 4, kMinKeyWords, kMaxKeyWords);
    context.Rounds = keyWords + 6;

    std::uint32_t* w = context.RoundKeys.data();
    // The key fills the first keyWords words; missing bytes stay zero from the clearing above.
    for (std::int32_t k = 0; k < std::min(usableLength, 4 * keyWords); ++k) {
        w[k / 4] |= static_cast<std::uint32_t>(key[k]) << (8 * (k % 4));
    }

    const int wordCount = 4 * (context.Rounds + 1);
    for (int i = keyWords; i < wordCount; ++i) {
        std::uint32_t t = w[i - 1];
        if (i % keyWords == 0) {
            t = SubWord(RotWord(t)) ^ kRcon[static_cast<std::size_t>(i / keyWords)];
        } else if (keyWords != 4 && keyWords != 6 && i % keyWords == 4) {
            t = SubWord(t);
        }
        w[i] = w[i - keyWords] ^ t;
    }
}

void AesBlock(const AesContext& context, std::uint8_t* block) {
    if (UseHardware()) {
        if (context.Encrypt != 0) {
            aes_hardware::EncryptBlock(context.RoundKeys.data(), context.Rounds, block);
        } else {
            aes_hardware::DecryptBlock(context.RoundKeys.data(), context.Rounds, block);
        }
    } else if (context.Encrypt != 0) {
        EncryptBlockPortable(context, block);
    } else {
        DecryptBlockPortable(context, block);
    }
}

void AesCbcBlock(const AesContext& context, const std::uint8_t* chainValue, std::uint8_t* block) {
    if (context.Encrypt != 0) {
        XorBytes(block, chainValue, kAesBlockSize);
        AesBlock(context, block);
    } else {
        AesBlock(context, block);
        XorBytes(block, chainValue, kAesBlockSize);
    }
}

void AesCbcBlocks(const AesContext& context, std::uint8_t* chainValue, const std::uint8_t* input,
                  std::uint8_t* output, std::size_t blockCount) {
    if (blockCount == 0) {
        return;
    }
    if (!UseHardware()) {
        CbcBlocksPortable(context, chainValue, input, output, blockCount);
    } else if (context.Encrypt != 0) {
        aes_hardware::CbcEncrypt(context.RoundKeys.data(), context.Rounds, chainValue, input,
                                 output, blockCount);
    } else {
        aes_hardware::CbcDecrypt(context.RoundKeys.data(), context.Rounds, chainValue, input,
                                 output, blockCount);
    }
}

bool AesHardwareAvailable() noexcept {
    return aes_hardware::Available();
}

AesImplementation CurrentAesImplementation() noexcept {
    return UseHardware() ? AesImplementation::Hardware : AesImplementation::Portable;
}

bool SelectAesImplementation(AesImplementation implementation) noexcept {
    const bool hardware = implementation == AesImplementation::Hardware;
    if (hardware && !AesHardwareAvailable()) {
        return false;
    }
    HardwareSelected().store(hardware, std::memory_order_relaxed);
    return true;
}

}  // namespace vorlix
