// The cryptographic library's memory taken from our allocator: small blocks from malloc, large ones
// from mappings in huge pages, moved across that line by realloc without losing a byte, and scrypt
// (whose buffer is such a large block) still giving the published answer.

#include "crypto/crypto_memory.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace vorlix {
namespace {

// As the programs do, before the library's first allocation: this program's static
// initialisation, ahead of every test.
const bool kInstalled = [] {
    UseHugePagesForLargeCryptoBuffers();
    return true;
}();

TEST(CryptoMemory, BlocksKeepTheirBytesWhenTheyGrowPastTheLineAndShrinkBack) {
    ASSERT_TRUE(kInstalled);
    constexpr std::size_t kSmall = 1000;
    auto* block = static_cast<unsigned char*>(OPENSSL_malloc(kSmall));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kSmall; ++i) {
        block[i] = static_cast<unsigned char>(i * 7);
    }
    block = static_cast<unsigned char*>(OPENSSL_realloc(block, kLargeCryptoBuffer + 12345));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    block[kLargeCryptoBuffer + 12344] = 0xA5;
    for (std::size_t i = 0; i < kSmall; ++i) {
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
    }
    block = static_cast<unsigned char*>(OPENSSL_realloc(block, kSmall / 2));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kSmall / 2; ++i) {
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
    }
    OPENSSL_free(block);
}

// RFC 7914, section 12, the third vector: N = 16384, r = 8 works in a 16 MiB buffer.
TEST(CryptoMemory, ScryptInALargeBlockGivesThePublishedAnswer) {
    const std::array<std::uint8_t, 64> expected = {
        0x70, 0x23, 0xbd, 0xcb, 0x3a, 0xfd, 0x73, 0x48, 0x46, 0x1c, 0x06, 0xcd, 0x81,
        0xfd, 0x38, 0xeb, 0xfd, 0xa8, 0xfb, 0xba, 0x90, 0x4f, 0x8e, 0x3e, 0xa9, 0xb5,
        0x43, 0xf6, 0x54, 0x5d, 0xa1, 0xf2, 0xd5, 0x43, 0x29, 0x55, 0x61, 0x3f, 0x0f,
        0xcf, 0x62, 0xd4, 0x97, 0x05, 0x24, 0x2a, 0x9a, 0xf9, 0xe6, 0x1e, 0x85, 0xdc,
        0x0d, 0x65, 0x1e, 0x40, 0xdf, 0xcf, 0x01, 0x7b, 0x45, 0x57, 0x58, 0x87};
    std::array<std::uint8_t, 64> derived{};
    const char* passphrase = "pleaseletmein";
    const char* salt = "SodiumChloride";
    ASSERT_EQ(EVP_PBE_scrypt(passphrase, std::strlen(passphrase),
                             reinterpret_cast<const unsigned char*>(salt), std::strlen(salt),
                             16384, 8, 1, 0, derived.data(), derived.size()),
              1);
    EXPECT_EQ(derived, expected);
}

}  // namespace
}  // namespace vorlix
