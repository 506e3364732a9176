#pragma once

// AES through the processor's AES instructions (x86-64 AES-NI). Internal to the crypto library:
// aes.cpp decides at run time whether these may be called, and they give exactly the results of the
// portable code for every key schedule, so callers never see which one ran.

#include <cstddef>
#include <cstdint>

namespace vorlix::aes_hardware {

// Whether this build carries the AES-NI code and this processor can run it.
bool Available() noexcept;

// roundKeys: the expanded key as AesContext holds it (round key r is bytes 16r..16r+15 in memory
// order); rounds: Nr, 10 to 14. The functions below must only be called when Available().
void EncryptBlock(const std::uint32_t* roundKeys, int rounds, std::uint8_t* block) noexcept;
void DecryptBlock(const std::uint32_t* roundKeys, int rounds, std::uint8_t* block) noexcept;

// CBC over blockCount whole blocks from input to output, which may be the same memory but must not
// overlap otherwise. chainValue holds the chain value for the first block and receives the last
// cipher block, the chain value for whatever follows.
void CbcEncrypt(const std::uint32_t* roundKeys, int rounds, std::uint8_t* chainValue,
                const std::uint8_t* input, std::uint8_t* output, std::size_t blockCount) noexcept;
void CbcDecrypt(const std::uint32_t* roundKeys, int rounds, std::uint8_t* chainValue,
                const std::uint8_t* input, std::uint8_t* output, std::size_t blockCount) noexcept;

}  // namespace vorlix::aes_hardware
