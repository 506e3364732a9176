#pragma once

// The age primitives of one cryptographic library, as a table of calls. The functions of
// age_primitives.h use the build's own library (OpenSSL's libcrypto on Linux, libgcrypt on
// Windows); the tests run the same known answers through every library a build has, so both are
// held to byte-identical results.

#include <array>
#include <cstdint>
#include <span>

#include "crypto/age_primitives.h"

namespace vorlix {

struct AgeBackend {
    const char* name;
    void (*randomBytes)(std::span<std::uint8_t> out);
    void (*scrypt)(ByteView passphrase, ByteView salt, int workFactor, std::span<std::uint8_t> out);
    // HKDF-SHA-256 with any output length up to 255 hash lengths.
    void (*hkdfSha256)(ByteView key, ByteView salt, ByteView info, std::span<std::uint8_t> out);
    std::array<std::uint8_t, 32> (*hmacSha256)(ByteView key, ByteView message);
    void (*chaChaPolySeal)(ByteView key, ByteView nonce, ByteView plaintext,
                           std::span<std::uint8_t> out);
    bool (*chaChaPolyOpen)(ByteView key, ByteView nonce, ByteView sealed,
                           std::span<std::uint8_t> out);
    bool (*constantTimeEqual)(ByteView a, ByteView b);
};

// The library this build's age primitives use.
const AgeBackend& DefaultAgeBackend();

// Each is defined only in a build that compiles its library in (VORLIX_AGE_OPENSSL,
// VORLIX_AGE_GCRYPT).
const AgeBackend& OpenSslAgeBackend();
const AgeBackend& GcryptAgeBackend();

// Checks shared by every backend: the lengths a call was given.
void CheckScryptWorkFactor(int workFactor);
// HKDF: an input key of at least one byte and an info of at most 1024 (OpenSSL refuses the others,
// so neither library takes them; age's are 16 bytes and a word), and 1..255 hash lengths of output.
void CheckHkdfArguments(ByteView key, ByteView info, std::size_t length);
void CheckSealLengths(ByteView key, ByteView nonce, ByteView plaintext,
                      std::span<const std::uint8_t> out);
void CheckOpenLengths(ByteView key, ByteView nonce, ByteView sealed,
                      std::span<const std::uint8_t> out);

}  // namespace vorlix
