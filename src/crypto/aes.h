#pragma once

// AES (FIPS-197) on 16-byte blocks, with a key schedule that accepts a key of any length.
//
// Keys of 16, 24 and 32 bytes give exactly AES-128, AES-192 and AES-256. Any other length L maps to
// Nk = L div 4 clamped to 4..8 words: a shorter key is extended with zero bytes, bytes beyond the
// first 4*Nk are ignored; Rounds = Nk + 6. For Nk = 5, 7 and 8 the schedule applies SubWord at i
// mod Nk = 4.
//
// All operations work in place on memory the caller owns; they allocate nothing and cannot fail.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlix {

inline constexpr int kAesBlockSize = 16;

// The expanded key. The same round keys serve both directions (decryption runs the inverse cipher
// with the encryption round keys in reverse order), so a context built for decryption differs from
// the one built from the same key for encryption in `Encrypt` alone.
struct AesContext {
    std::uint8_t Encrypt;  // non-zero: AesBlock encrypts; zero: it decrypts
    std::int32_t Rounds;   // Nr = Nk + 6, 10 to 14
    // w[0] .. w[4*(Rounds+1) - 1]; word i holds key-schedule bytes 4i..4i+3 with byte 4i in its
    // lowest 8 bits (little-endian, whatever the host's byte order).
    std::array<std::uint32_t, 60> RoundKeys;
};

// Xors the first count bytes of source into destination; count <= 0 does nothing. The two ranges
// must not overlap.
void XorBytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);

// Clears context, stores the direction and expands keyLength bytes of key (keyLength <= 0 means an
// empty key, which acts as 16 zero bytes). The key is only read.
void InitAes(const std::uint8_t* key, std::int32_t keyLength, AesContext& context, bool encrypt);

// Encrypts or decrypts the 16 bytes at block in place, by the context's direction.
void AesBlock(const AesContext& context, std::uint8_t* block);

// One step of cipher block chaining on the 16 bytes at block. Encrypting: block ^= chainValue, then
// encrypt. Decrypting: decrypt, then block ^= chainValue. chainValue (16 bytes) is not changed;
// carrying it from block to block is the caller's task.
void AesCbcBlock(const AesContext& context, const std::uint8_t* chainValue, std::uint8_t* block);

// Cipher block chaining over blockCount whole blocks from input to output, by the context's
// direction; the same bytes as AesCbcBlock applied block by block with the chain carried along.
// input and output may be the same memory but must not overlap otherwise. chainValue (16 bytes)
// holds the chain value for the first block and receives the last cipher block, which is the chain
// value for the block after them. Decryption works on several blocks at once where the processor
// allows it.
void AesCbcBlocks(const AesContext& context, std::uint8_t* chainValue, const std::uint8_t* input,
                  std::uint8_t* output, std::size_t blockCount);

// Two implementations give the same bytes for every operation above: the portable table-driven
// one, and one on the processor's AES instructions, used where the processor has them.
enum class AesImplementation { Portable, Hardware };

// Whether this build and this processor can run the Hardware implementation.
bool AesHardwareAvailable() noexcept;

// The implementation the operations use now: Hardware where available, else Portable.
AesImplementation CurrentAesImplementation() noexcept;

// Makes the operations use the given implementation from now on (tests and benchmarks compare the
// two). Asking for Hardware where it is not available changes nothing and returns false.
bool SelectAesImplementation(AesImplementation implementation) noexcept;

}  // namespace vorlix
