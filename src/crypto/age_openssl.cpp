// The age primitives over OpenSSL's libcrypto.

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <string>

#include "crypto/age_backend.h"
#include "crypto/secure_wipe.h"

namespace vorlix {

namespace openssl_age {
namespace {

// The library's own account of its last error, after the name of the call that failed.
[[noreturn]] void Fail(std::string_view call) {
    std::string message(call);
    message += " failed";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    ERR_clear_error();
    throw CryptoPrimitiveError(message);
}

void Check(int result, std::string_view call) {
    if (result <= 0) {
        Fail(call);
    }
}

int IntLength(std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        throw CryptoPrimitiveError("ChaCha20-Poly1305: message too long");
    }
    return static_cast<int>(length);
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext NewCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        Fail("EVP_CIPHER_CTX_new");
    }
    return context;
}

}  // namespace

void RandomBytes(std::span<std::uint8_t> out) {
    if (out.size() > static_cast<std::size_t>(INT_MAX)) {
        throw CryptoPrimitiveError("RAND_bytes: request too large");
    }
    Check(RAND_bytes(out.data(), static_cast<int>(out.size())), "RAND_bytes");
}

void Scrypt(ByteView passphrase, ByteView salt, int workFactor, std::span<std::uint8_t> out) {
    CheckScryptWorkFactor(workFactor);
    constexpr std::uint64_t kBlockSize = 8;  // r
    constexpr std::uint64_t kParallel = 1;   // p
    const std::uint64_t cost = std::uint64_t{1} << workFactor;
    // What the library allocates: p blocks of 128 r bytes, and the table of N + 2 of them. The
    // default allowance (32 MiB) would refuse the work factors that vaults are written with.
    const std::uint64_t memory = 128 * kBlockSize * kParallel + 128 * kBlockSize * (cost + 2);
    // The passphrase may be empty; the library takes a null pointer with length 0 as "no
    // passphrase" too, so an empty one is handed as an empty string.
    const char* text = passphrase.empty() ? "" : reinterpret_cast<const char*>(passphrase.data());
    Check(EVP_PBE_scrypt(text, passphrase.size(), salt.data(), salt.size(), cost, kBlockSize,
                         kParallel, memory, out.data(), out.size()),
          "scrypt");
}

void HkdfSha256(ByteView key, ByteView salt, ByteView info, std::span<std::uint8_t> out) {
    CheckHkdfArguments(key, info, out.size());
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                          EVP_KDF_free);
    if (!kdf) {
        Fail("EVP_KDF_fetch(HKDF)");
    }
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()),
                                                                      EVP_KDF_CTX_free);
    if (!context) {
        Fail("EVP_KDF_CTX_new");
    }
    char digest[] = "SHA256";
    OSSL_PARAM params[5];
    OSSL_PARAM* param = params;
    *param++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *param++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                                 const_cast<std::uint8_t*>(key.data()), key.size());
    // Without a salt HKDF extracts with a hash length of zeros, which is what an empty salt means.
    if (!salt.empty()) {
        *param++ = OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
    }
    *param++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                 const_cast<std::uint8_t*>(info.data()), info.size());
    *param = OSSL_PARAM_construct_end();
    Check(EVP_KDF_derive(context.get(), out.data(), out.size(), params), "HKDF");
}

std::array<std::uint8_t, 32> HmacSha256(ByteView key, ByteView message) {
    std::array<std::uint8_t, 32> mac{};
    unsigned int length = 0;
    // A null key asks the library to keep an earlier key, which a one-shot call has not: an empty
    // key is handed as a pointer to no bytes instead.
    static const std::uint8_t kNoKey = 0;
    if (HMAC(EVP_sha256(), key.empty() ? &kNoKey : key.data(), IntLength(key.size()), message.data(), message.size(),
             mac.data(), &length) == nullptr ||
        length != mac.size()) {
        Fail("HMAC");
    }
    return mac;
}

void ChaChaPolySeal(ByteView key, ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out) {
    CheckSealLengths(key, nonce, plaintext, out);
    const CipherContext context = NewCipherContext();
    Check(EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.data(),
                             nonce.data()),
          "EVP_EncryptInit_ex");
    int written = 0;
    Check(EVP_EncryptUpdate(context.get(), out.data(), &written, plaintext.data(),
                            IntLength(plaintext.size())),
          "EVP_EncryptUpdate");
    int finalWritten = 0;
    Check(EVP_EncryptFinal_ex(context.get(), out.data() + written, &finalWritten),
          "EVP_EncryptFinal_ex");
    Check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG,
                              static_cast<int>(kPoly1305TagLength), out.data() + plaintext.size()),
          "EVP_CTRL_AEAD_GET_TAG");
}

bool ChaChaPolyOpen(ByteView key, ByteView nonce, ByteView sealed, std::span<std::uint8_t> out) {
    CheckOpenLengths(key, nonce, sealed, out);
    const std::size_t length = out.size();
    const CipherContext context = NewCipherContext();
    Check(EVP_DecryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.data(),
                             nonce.data()),
          "EVP_DecryptInit_ex");
    int written = 0;
    Check(EVP_DecryptUpdate(context.get(), out.data(), &written, sealed.data(), IntLength(length)),
          "EVP_DecryptUpdate");
    Check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG,
                              static_cast<int>(kPoly1305TagLength),
                              const_cast<std::uint8_t*>(sealed.data() + length)),
          "EVP_CTRL_AEAD_SET_TAG");
    int finalWritten = 0;
    // The library decrypts before it checks the tag: on a mismatch what it wrote is wiped.
    if (EVP_DecryptFinal_ex(context.get(), out.data() + written, &finalWritten) <= 0) {
        ERR_clear_error();
        SecureWipe(out.data(), out.size());
        return false;
    }
    return true;
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace openssl_age

const AgeBackend& OpenSslAgeBackend() {
    static const AgeBackend backend{
        "OpenSSL",  openssl_age::RandomBytes,    openssl_age::Scrypt,
        openssl_age::HkdfSha256, openssl_age::HmacSha256, openssl_age::ChaChaPolySeal,
        openssl_age::ChaChaPolyOpen, openssl_age::ConstantTimeEqual};
    return backend;
}

}  // namespace vorlix
