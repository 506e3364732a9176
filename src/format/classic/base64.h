#pragma once

// The vault file's text form: standard Base64 (RFC 4648, section 4) of the cipher stream, "="
// padding, no line breaks.
//
// The decoder is deliberately lenient in the way stored vault files rely on: it rejects only bytes
// outside "+" to "z" (43 to 122); the 16 non-alphabet characters inside that range decode with the
// value 127, which is combined with a bitwise or and cut to 8 bits; only the third and fourth
// character of a group are tested for "=". Decoding works in chunks of 88 characters; on an error
// the output holds every earlier chunk whole and nothing of the failing one. A text whose length is
// not a multiple of four fails on its short last group.

#include <array>
#include <cstdint>
#include <string_view>

#include "format/classic/byte_stream.h"

namespace vorlix {

inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One value per character from "+" (43) to "z" (122), indexed by the byte minus 43.
extern const std::array<std::uint8_t, 80> Base64DecodeTable;

// Encodes input from its position to its end, writing at output's position. Raises nothing of its
// own.
void EncodeBase64Stream(ByteStream& input, ByteStream& output);

// The same from memory to memory: writes the 4 * ceil(count / 3) characters of count bytes to
// text and returns how many that is.
std::size_t EncodeBase64(const std::uint8_t* bytes, std::size_t count, std::uint8_t* text);

// Decodes input from its position to its end, writing at output's position. Raises Exception with
// kInvalidBase64CharacterMessage for a character outside "+".."z" or a short last group.
void DecodeBase64Stream(ByteStream& input, ByteStream& output);

// The codec's implementations give the same bytes and the same errors for every text: one
// character group at a time, or many at once with the processor's AVX2 or AVX-512 VBMI
// instructions (the widest this processor has is used; what it leaves over goes the narrower way).
enum class Base64Implementation { Scalar, Avx2, Avx512Vbmi };

// Whether this build and this processor can run the implementation.
bool Base64ImplementationAvailable(Base64Implementation implementation) noexcept;

// The implementation the codec uses now.
Base64Implementation CurrentBase64Implementation() noexcept;

// Makes the codec use the given implementation from now on (tests and benchmarks compare them).
// Asking for one that is not available changes nothing and returns false.
bool SelectBase64Implementation(Base64Implementation implementation) noexcept;

}  // namespace vorlix
