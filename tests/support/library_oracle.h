/*
 * Gives tests reference results to compare with the program's own cryptography. The preprocessor
 * picks one of two sets of functions with the same names and signatures, so a test need not know
 * which library answers. A refused operation is recorded as a failed expectation in the running
 * test, and the function still returns a value, which then means nothing. The libgcrypt set must
 * initialise its library before the first operation, which its cryptographic functions see to
 * themselves; the OpenSSL set needs no such step.
 */
#pragma once

// A cryptographic library as the tests' independent oracle: AES without padding, SHA-256, scrypt
// and Base64. On Linux it is OpenSSL's libcrypto; in a Windows build, where Debian has no OpenSSL,
// libgcrypt (VORLIX_TEST_ORACLE_GCRYPT) and Windows' own Base64 encoder in crypt32.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(VORLIX_TEST_ORACLE_GCRYPT)
#include <gcrypt.h>
#if defined(_WIN32)
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>
#endif
#else
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#endif

namespace vorlix::test {

using OracleBytes = std::vector<std::uint8_t>;

#if defined(VORLIX_TEST_ORACLE_GCRYPT)

inline const char* OracleName() { return "libgcrypt"; }

// The function-local static runs the lambda once, even when threads arrive together, so each
// operation can call this first at almost no cost.
inline void OracleInitialise() {
    static const bool done = [] {
        // The version check must come first because it also sets up the library's internals; the
        // settings follow, and the last call declares the set-up finished.
        gcry_check_version(GCRYPT_VERSION);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

// Whole blocks through AES, without padding: ECB when iv is empty, else CBC from iv.
inline OracleBytes OracleAes(const OracleBytes& key, const OracleBytes& iv, bool encrypt,
                             const OracleBytes& input) {
    OracleInitialise();
    // A key that is neither 16 nor 24 bytes long is taken as AES-256, so a wrong length is refused
    // by setkey and shows up as a failed expectation.
    const int algorithm = key.size() == 16   ? GCRY_CIPHER_AES128
                          : key.size() == 24 ? GCRY_CIPHER_AES192
                                             : GCRY_CIPHER_AES256;
    gcry_cipher_hd_t handle = nullptr;
    OracleBytes output(input.size());
    // The chain stops at the first refusal. ECB takes no iv, so that step is passed over when iv
    // is empty.
    bool ok = gcry_cipher_open(&handle, algorithm,
                               iv.empty() ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC, 0) == 0 &&
              gcry_cipher_setkey(handle, key.data(), key.size()) == 0 &&
              (iv.empty() || gcry_cipher_setiv(handle, iv.data(), iv.size()) == 0);
    // Empty input has no blocks to process and leaves the output empty, though the key and iv have
    // still been checked.
    if (ok && !input.empty()) {
        ok = (encrypt ? gcry_cipher_encrypt(handle, output.data(), output.size(), input.data(),
                                            input.size())
                      : gcry_cipher_decrypt(handle, output.data(), output.size(), input.data(),
                                            input.size())) == 0;
    }
    gcry_cipher_close(handle);
    EXPECT_TRUE(ok) << "libgcrypt refused the operation";
    return output;
}

inline std::array<std::uint8_t, 32> OracleSha256(std::string_view bytes) {
    OracleInitialise();
    std::array<std::uint8_t, 32> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
    return digest;
}

// scrypt with r = 8 and p = 1.
inline OracleBytes OracleScrypt(std::string_view passphrase, std::string_view salt,
                                std::uint64_t cost, std::size_t length) {
    OracleInitialise();
    OracleBytes derived(length);
    // For scrypt, libgcrypt takes the cost N in the place of the sub-algorithm and p in the place
    // of the iteration count, and it fixes r at 8 itself. A cost of 1024 is thus passed as 1024,
    // not as its logarithm.
    EXPECT_EQ(gcry_kdf_derive(passphrase.data(), passphrase.size(), GCRY_KDF_SCRYPT,
                              static_cast<int>(cost), salt.data(), salt.size(), 1, derived.size(),
                              derived.data()),
              0u);
    return derived;
}

inline std::string OracleBase64(const OracleBytes& bytes) {
    if (bytes.empty()) {
        return {};
    }
    // Without the NOCRLF flag the encoder would put line breaks into the text, and it would no
    // longer match plain Base64.
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    // The first call only measures, and its length includes the closing null: 3 bytes give 5. The
    // second call writes the text and sets length to 4, without the null, so the resize below
    // drops it.
    EXPECT_TRUE(CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), kFlags,
                                     nullptr, &length));
    std::string text(length, '\0');
    EXPECT_TRUE(CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), kFlags,
                                     text.data(), &length));
    text.resize(length);
    return text;
}

#else

inline const char* OracleName() { return "OpenSSL"; }

inline OracleBytes OracleAes(const OracleBytes& key, const OracleBytes& iv, bool encrypt,
                             const OracleBytes& input) {
    const bool chained = !iv.empty();
    // OpenSSL takes the key length from the chosen cipher and not from the vector, so the key must
    // hold exactly 16, 24 or 32 bytes.
    const EVP_CIPHER* cipher = key.size() == 16   ? (chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb())
                               : key.size() == 24 ? (chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb())
                                                  : (chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // The spare block is the room OpenSSL may ask for beyond the input; the resize at the end cuts
    // the output to what was written.
    OracleBytes output(input.size() + 16);
    int written = 0;
    int finalWritten = 0;
    // Padding is on by default and must be off before data goes in, or encrypting 16 bytes would
    // give 32. With it off, the final step adds nothing and fails when the input is not whole
    // blocks.
    const bool ok =
        context != nullptr &&
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(),
                          chained ? iv.data() : nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) == 1;
    EXPECT_TRUE(ok) << "OpenSSL refused the operation";
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

inline std::array<std::uint8_t, 32> OracleSha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

inline OracleBytes OracleScrypt(std::string_view passphrase, std::string_view salt,
                                std::uint64_t cost, std::size_t length) {
    // With r = 8 a block is 128 * 8 = 1024 bytes, so a cost of 1024 allows 1024 * 1027 = 1,051,648
    // bytes. The limit is passed explicitly because OpenSSL's default would refuse large costs.
    OracleBytes derived(length);
    // The allowance covers the table of N + 2 blocks of 1 KiB and the one working block.
    EXPECT_EQ(EVP_PBE_scrypt(passphrase.data(), passphrase.size(),
                             reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), cost,
                             8, 1, 1024 * (cost + 3), derived.data(), derived.size()),
              1);
    return derived;
}

inline std::string OracleBase64(const OracleBytes& bytes) {
    // Each started group of 3 bytes becomes 4 characters, and one more holds the null that
    // EVP_EncodeBlock writes: 4 bytes need 4 * 2 + 1 = 9. The returned length leaves the null out,
    // so the text is cut to 8, and empty input gives empty text.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

#endif

}  // namespace vorlix::test
