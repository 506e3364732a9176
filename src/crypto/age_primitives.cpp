/*
 * Hands each primitive to the one backend that DefaultAgeBackend picks at build time, and holds
 * the argument checks that turn a bad size or range into a CryptoPrimitiveError. The wrappers keep
 * no state and pass their arguments on as they came, without running the checks themselves.
 */
#include "crypto/age_primitives.h"

#include "crypto/age_backend.h"

namespace vorlix {

void CheckScryptWorkFactor(int workFactor) {
    // The range bounds the exponent, not the memory: scrypt needs 128 * N * r bytes, so with r = 8
    // a work factor of 18 already takes 256 MiB.
    if (workFactor < 1 || workFactor > 62) {
        throw CryptoPrimitiveError("scrypt: work factor out of range");
    }
}

void CheckHkdfArguments(ByteView key, ByteView info, std::size_t length) {
    if (key.empty()) {
        throw CryptoPrimitiveError("HKDF: empty input key");
    }
    if (info.size() > 1024) {
        throw CryptoPrimitiveError("HKDF: info longer than 1024 bytes");
    }
    // HKDF's expand numbers its 32-byte blocks with a single byte starting at 1, so 255 blocks,
    // 8160 bytes, is the most it can give.
    if (length == 0 || length > 255 * 32) {
        throw CryptoPrimitiveError("HKDF: output length out of range");
    }
}

namespace {

void CheckAeadKeyAndNonce(ByteView key, ByteView nonce) {
    if (key.size() != kChaChaKeyLength || nonce.size() != kChaChaNonceLength) {
        throw CryptoPrimitiveError("ChaCha20-Poly1305: wrong key or nonce length");
    }
}

}  // namespace

void CheckSealLengths(ByteView key, ByteView nonce, ByteView plaintext,
                      std::span<const std::uint8_t> out) {
    CheckAeadKeyAndNonce(key, nonce);
    if (out.size() != plaintext.size() + kPoly1305TagLength) {
        throw CryptoPrimitiveError("ChaCha20-Poly1305: wrong output length");
    }
}

void CheckOpenLengths(ByteView key, ByteView nonce, ByteView sealed,
                      std::span<const std::uint8_t> out) {
    CheckAeadKeyAndNonce(key, nonce);
    // The minimum must be tested first: the subtraction is unsigned, and 10 sealed bytes would
    // wrap to a huge length. Exactly 16 bytes pass with an empty out, the tag of an empty
    // plaintext.
    if (sealed.size() < kPoly1305TagLength || out.size() != sealed.size() - kPoly1305TagLength) {
        throw CryptoPrimitiveError("ChaCha20-Poly1305: wrong input or output length");
    }
}

const AgeBackend& DefaultAgeBackend() {
#if defined(VORLIX_AGE_DEFAULT_GCRYPT)
    return GcryptAgeBackend();
#else
    return OpenSslAgeBackend();
#endif
}

void RandomBytes(std::span<std::uint8_t> out) {
    DefaultAgeBackend().randomBytes(out);
}

void Scrypt(ByteView passphrase, ByteView salt, int workFactor, std::span<std::uint8_t> out) {
    DefaultAgeBackend().scrypt(passphrase, salt, workFactor, out);
}

std::array<std::uint8_t, 32> HkdfSha256(ByteView key, ByteView salt, std::string_view info) {
    std::array<std::uint8_t, 32> derived{};
    // The span made from derived carries its size, so 32 bytes are asked for, a single HKDF block.
    DefaultAgeBackend().hkdfSha256(
        key, salt, ByteView(reinterpret_cast<const std::uint8_t*>(info.data()), info.size()),
        derived);
    return derived;
}

std::array<std::uint8_t, 32> HmacSha256(ByteView key, ByteView message) {
    return DefaultAgeBackend().hmacSha256(key, message);
}

void ChaChaPolySeal(ByteView key, ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out) {
    DefaultAgeBackend().chaChaPolySeal(key, nonce, plaintext, out);
}

bool ChaChaPolyOpen(ByteView key, ByteView nonce, ByteView sealed, std::span<std::uint8_t> out) {
    return DefaultAgeBackend().chaChaPolyOpen(key, nonce, sealed, out);
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
    return DefaultAgeBackend().constantTimeEqual(a, b);
}

}  // namespace vorlix
