#pragma once

// The primitives of the age file format, taken from a cryptographic library (OpenSSL's libcrypto on
// Linux, libgcrypt on Windows): scrypt, HKDF-SHA-256, HMAC-SHA-256, ChaCha20-Poly1305, the
// operating system's random source, and a comparison whose time does not depend on where two byte
// strings differ. This layer gives the library's calls plain C++ shapes, so no library type reaches
// a header; the only steps of our own are HKDF's extract and expand over libgcrypt's HMAC and the
// comparison, which that library does not offer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace vorlix {

// The library failed: it could not have the memory scrypt needs, its random source failed, or a
// call returned an error. what() names the call.
class CryptoPrimitiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kChaChaKeyLength = 32;
inline constexpr std::size_t kChaChaNonceLength = 12;
inline constexpr std::size_t kPoly1305TagLength = 16;

// Fills out with bytes from the system's cryptographic random source (through the library on
// Linux, BCryptGenRandom on Windows).
void RandomBytes(std::span<std::uint8_t> out);

// scrypt (RFC 7914) with N = 2^workFactor, r = 8, p = 1, into out; the library is allowed exactly
// the memory that N and r need. workFactor must be 1..62.
void Scrypt(ByteView passphrase, ByteView salt, int workFactor, std::span<std::uint8_t> out);

// HKDF-SHA-256 (RFC 5869), extract with salt (empty: the hash length of zeros) then expand with
// info, 32 bytes.
std::array<std::uint8_t, 32> HkdfSha256(ByteView key, ByteView salt, std::string_view info);

// HMAC-SHA-256 of message under key.
std::array<std::uint8_t, 32> HmacSha256(ByteView key, ByteView message);

// ChaCha20-Poly1305 (RFC 7539) without associated data. out receives the ciphertext and then the
// 16-byte tag: plaintext.size() + kPoly1305TagLength bytes.
void ChaChaPolySeal(ByteView key, ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out);
// The opposite: sealed is ciphertext then tag (at least kPoly1305TagLength bytes); out receives
// sealed.size() - kPoly1305TagLength bytes. False when the tag does not match: out is then wiped,
// so no byte of an unauthenticated chunk is ever left to read.
bool ChaChaPolyOpen(ByteView key, ByteView nonce, ByteView sealed, std::span<std::uint8_t> out);

// Whether a and b (of the same length) are equal, in a time that does not depend on their contents.
bool ConstantTimeEqual(ByteView a, ByteView b);

}  // namespace vorlix
