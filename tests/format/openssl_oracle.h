#pragma once

// OpenSSL's AES as the independent oracle for the cipher stream tests.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "support/test_support.h"

namespace vorlix::test {

// AES in ECB mode (no iv) or CBC mode, no padding, in either direction.
inline Bytes OpenSslAes(const Bytes& key, const Bytes* iv, const Bytes& input, bool encrypt) {
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
            break;
        case 24:
            cipher = iv ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
            break;
        default:
            cipher = iv ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
            break;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    Bytes output(input.size() + 16);
    int length = 0;
    int finalLength = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(),
                                iv ? iv->data() : nullptr, encrypt ? 1 : 0),
              1);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EXPECT_EQ(EVP_CipherUpdate(context.get(), output.data(), &length, input.data(),
                               static_cast<int>(input.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(context.get(), output.data() + length, &finalLength), 1);
    output.resize(static_cast<std::size_t>(length + finalLength));
    return output;
}

}  // namespace vorlix::test
