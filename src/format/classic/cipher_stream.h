#pragma once

// The vault's cipher stream: AES in CBC mode, framed as
//   start block  E(V), V the start value (the chain value for what follows, never decrypted);
//   data blocks  E(P_k xor C_{k-1}) for each whole 16-byte plaintext block;
//   final block  E(F xor C_q), F = the last n mod 16 bytes, zero filler, their count in byte 15.
// A plaintext of n bytes gives 16 * (n div 16 + 2) bytes. There is no integrity check: a wrong key
// decrypts to meaningless bytes without any error here.

#include <array>
#include <cstdint>

#include "format/classic/byte_stream.h"

namespace vorlix {

using StartValue = std::array<std::uint8_t, 16>;

// A fresh start value: bytes 0 and 1 the low bytes of two successive millisecond-clock readings,
// bytes 2 to 15 from the operating system's random source, so two saves never share a chain start.
// Throws std::system_error when the random source fails: a guessable start value is never used.
StartValue MakeStartValue();

// Encrypts (plaintext -> cipher stream) or decrypts (cipher stream -> plaintext) input from its
// position to its end, writing at output's position. Block counts come from input's whole size.
// Decrypting raises ECipherException (kInvalidFileFormatMessage) when a block cannot be read whole,
// so for any input shorter than 32 bytes before anything is written. A final block whose count byte
// is above 16 (only under a wrong key) gives its 16 bytes.
void EncryptStreamCbc(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, bool encrypt);

// The same with a given start value (used only when encrypting); for tests and reproducible output.
void EncryptStreamCbc(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, bool encrypt, const StartValue& startValue);

}  // namespace vorlix
