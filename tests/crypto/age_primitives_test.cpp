// The age primitives against published answers, through every library the build has: OpenSSL's
// libcrypto and libgcrypt side by side on Linux, libgcrypt alone on Windows. Each library must give
// the published bytes, and on random inputs of many lengths the same bytes as the other.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(VORLIX_TEST_GCRYPT_DIRECT)
#include <gcrypt.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/age_backend.h"
#include "crypto/age_primitives.h"

namespace vorlix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Counting(std::uint8_t first, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

template <std::size_t N>
Bytes Of(const std::array<std::uint8_t, N>& array) {
    return Bytes(array.begin(), array.end());
}

std::vector<const AgeBackend*> Backends() {
    std::vector<const AgeBackend*> backends{&DefaultAgeBackend()};
#if defined(VORLIX_TEST_GCRYPT_BESIDE)
    backends.push_back(&GcryptAgeBackend());
#endif
    return backends;
}

class AgePrimitivesTest : public ::testing::TestWithParam<const AgeBackend*> {
protected:
    const AgeBackend& backend() const { return *GetParam(); }
};

// RFC 5869, appendix A, the three cases of SHA-256: the basic one, long inputs, and no salt or
// info at all.
TEST_P(AgePrimitivesTest, HkdfGivesTheRfcAnswers) {
    struct Case {
        Bytes key, salt, info;
        std::string_view expected;
    };
    const Case cases[] = {
        {Bytes(22, 0x0b), Counting(0x00, 13), Counting(0xf0, 10),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {Counting(0x00, 80), Counting(0x60, 80), Counting(0xb0, 80),
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c6"
         "5e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {Bytes(22, 0x0b), {}, {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases) {
        const Bytes expected = FromHex(c.expected);
        Bytes derived(expected.size());
        backend().hkdfSha256(c.key, c.salt, c.info, derived);
        EXPECT_EQ(derived, expected) << c.expected;
    }
    Bytes tooLong(255 * 32 + 1);
    EXPECT_THROW(backend().hkdfSha256(Bytes(22, 0x0b), {}, {}, tooLong), CryptoPrimitiveError);
    Bytes derived(32);
    EXPECT_THROW(backend().hkdfSha256({}, Bytes(22, 0x0b), {}, derived), CryptoPrimitiveError);
    EXPECT_THROW(backend().hkdfSha256(Bytes(22, 0x0b), {}, Bytes(1025), derived),
                 CryptoPrimitiveError);
}

// RFC 4231's cases 1, 2 and 6 (a key longer than SHA-256's block is hashed first), and the empty
// key and message.
TEST_P(AgePrimitivesTest, HmacGivesThePublishedAnswers) {
    struct Case {
        Bytes key, message;
        std::string_view expected;
    };
    const Case cases[] = {
        {Bytes(20, 0x0b), Text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {{}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(backend().hmacSha256(c.key, c.message)), FromHex(c.expected)) << c.expected;
    }
}

// RFC 7914's third vector (N = 16384, r = 8, p = 1), and an empty passphrase and salt; work
// factors outside 1..62 are refused before anything is derived.
TEST_P(AgePrimitivesTest, ScryptGivesThePublishedAnswers) {
    Bytes derived(64);
    backend().scrypt(Text("pleaseletmein"), Text("SodiumChloride"), 14, derived);
    EXPECT_EQ(derived, FromHex("7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
                               "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"));
    Bytes empty(32);
    backend().scrypt({}, {}, 10, empty);
    EXPECT_EQ(empty, FromHex("225009a832a3041c158e2ab8913019a27674c604d704a38ad1c7b58401a88b21"));
    for (const int workFactor : {0, -1, 63}) {
        EXPECT_THROW(backend().scrypt(Text("p"), Text("s"), workFactor, empty), CryptoPrimitiveError)
            << workFactor;
    }
}

// RFC 8439's key, nonce and text without associated data, and the empty text: the ciphertext is
// the RFC's, the tags those of a third implementation. Opening gives the text back; a changed
// byte anywhere is refused and leaves nothing to read.
TEST_P(AgePrimitivesTest, ChaChaPolySealsAndOpensThePublishedBytes) {
    const Bytes key = Counting(0x80, 32);
    const Bytes nonce = FromHex("070000004041424344454647");
    const std::string_view text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.";
    struct Case {
        Bytes plaintext;
        std::string_view expected;
    };
    const Case cases[] = {
        {Text(text),
         "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69"
         "da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594"
         "5585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b61166a23a4681fd59456aea1d29f82477216"},
        {{}, "a0784d7a4716f3feb4f64e7f4b39bf04"},
    };
    for (const Case& c : cases) {
        Bytes sealed(c.plaintext.size() + kPoly1305TagLength);
        backend().chaChaPolySeal(key, nonce, c.plaintext, sealed);
        EXPECT_EQ(sealed, FromHex(c.expected));
        Bytes opened(c.plaintext.size());
        ASSERT_TRUE(backend().chaChaPolyOpen(key, nonce, sealed, opened));
        EXPECT_EQ(opened, c.plaintext);
        for (std::size_t at = 0; at < sealed.size(); ++at) {
            Bytes damaged = sealed;
            damaged[at] ^= 0x01;
            Bytes out(c.plaintext.size(), 0x55);
            ASSERT_FALSE(backend().chaChaPolyOpen(key, nonce, damaged, out)) << at;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }))
                << at;
        }
    }
    Bytes wrongLength(10);
    EXPECT_THROW(backend().chaChaPolySeal(key, nonce, Text(text), wrongLength),
                 CryptoPrimitiveError);
    EXPECT_THROW(backend().chaChaPolyOpen(key, Bytes(8), Bytes(16), {}), CryptoPrimitiveError);
}

TEST_P(AgePrimitivesTest, ConstantTimeEqualTellsEveryDifference) {
    const Bytes base = Counting(1, 32);
    EXPECT_TRUE(backend().constantTimeEqual(base, base));
    EXPECT_TRUE(backend().constantTimeEqual({}, {}));
    EXPECT_FALSE(backend().constantTimeEqual(base, Counting(1, 31)));
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (const std::uint8_t flip : {0x01, 0x80}) {
            Bytes other = base;
            other[at] ^= flip;
            EXPECT_FALSE(backend().constantTimeEqual(base, other)) << at;
        }
    }
}

TEST_P(AgePrimitivesTest, RandomBytesFillEveryLength) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{32},
                                     std::size_t{1} << 20}) {
        Bytes first(length);
        Bytes second(length);
        backend().randomBytes(first);
        backend().randomBytes(second);
        if (length >= 32) {
            EXPECT_NE(first, second) << length;
            EXPECT_NE(first, Bytes(length)) << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLibrary, AgePrimitivesTest, ::testing::ValuesIn(Backends()),
                         [](const auto& parameter) {
                             std::string name = parameter.param->name;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(c); }),
                                        name.end());
                             return name;
                         });

#if defined(VORLIX_TEST_GCRYPT_BESIDE)
// Random keys, salts, infos and texts of many lengths, through each library: the same bytes out of
// both, and each opens what the other sealed.
TEST(AgeLibrariesAgree, OnRandomInputsOfManyLengths) {
    const std::vector<const AgeBackend*> backends = Backends();
    ASSERT_EQ(backends.size(), 2u);
    const AgeBackend& one = *backends[0];
    const AgeBackend& other = *backends[1];
    std::mt19937 random(28);
    auto bytes = [&random](std::size_t count) {
        Bytes result(count);
        for (auto& b : result) {
            b = static_cast<std::uint8_t>(random());
        }
        return result;
    };
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 130; ++length) {
        lengths.push_back(length);
    }
    for (const std::size_t length : {255u, 256u, 4095u, 65536u, 65537u}) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        const Bytes key = bytes(1 + length % 70);
        const Bytes nonce = bytes(12);
        const Bytes message = bytes(length);
        const Bytes shortInput = bytes(length % 100);

        EXPECT_EQ(one.hmacSha256(shortInput, message), other.hmacSha256(shortInput, message))
            << length;

        Bytes derivedOne(1 + length % (255 * 32));
        Bytes derivedOther(derivedOne.size());
        const ByteView info(message.data(), std::min<std::size_t>(message.size(), 1024));
        one.hkdfSha256(key, shortInput, info, derivedOne);
        other.hkdfSha256(key, shortInput, info, derivedOther);
        EXPECT_EQ(derivedOne, derivedOther) << length;

        Bytes sealedOne(length + kPoly1305TagLength);
        Bytes sealedOther(sealedOne.size());
        const Bytes cipherKey = bytes(32);
        one.chaChaPolySeal(cipherKey, nonce, message, sealedOne);
        other.chaChaPolySeal(cipherKey, nonce, message, sealedOther);
        ASSERT_EQ(sealedOne, sealedOther) << length;
        Bytes opened(length);
        ASSERT_TRUE(other.chaChaPolyOpen(cipherKey, nonce, sealedOne, opened)) << length;
        EXPECT_EQ(opened, message) << length;
    }
    for (const int workFactor : {1, 2, 5, 10}) {
        const Bytes passphrase = bytes(static_cast<std::size_t>(workFactor) * 3);
        const Bytes salt = bytes(16 + static_cast<std::size_t>(workFactor));
        Bytes keyOne(32);
        Bytes keyOther(32);
        one.scrypt(passphrase, salt, workFactor, keyOne);
        other.scrypt(passphrase, salt, workFactor, keyOther);
        EXPECT_EQ(keyOne, keyOther) << workFactor;
    }
}
#endif

// What a body writes to the process's standard error (descriptor 2), through any library: the
// descriptor points into a file of its own meanwhile.
std::string StandardErrorOf(const std::function<void()>& body) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("vorlix-standard-error-" + std::to_string(std::random_device{}()));
    std::FILE* capture = std::fopen(path.string().c_str(), "wb");
    if (capture == nullptr) {
        ADD_FAILURE() << "cannot make " << path;
        return {};
    }
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(capture);
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    // Wine's dup2 keeps the replaced descriptor's handle open, so there the file stays until the
    // program ends (inside the build's Wine prefix); elsewhere it goes now.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return text;
}

// Standard error belongs to the program: no library may leave a note there (under Wine,
// libgcrypt's entropy gatherer advises running a disk counter tool unless its notes are dropped).
TEST(AgeLibraries, WriteNothingToStandardError) {
    const std::string written = StandardErrorOf([] {
        for (const AgeBackend* backend : Backends()) {
            Bytes bytes(1 << 20);
            backend->randomBytes(bytes);
            Bytes key(32);
            backend->scrypt(Text("passphrase"), Text("salt"), 10, key);
            backend->hkdfSha256(key, {}, Text("header"), key);
            Bytes sealed(bytes.size() + kPoly1305TagLength);
            backend->chaChaPolySeal(key, Bytes(12), bytes, sealed);
            EXPECT_TRUE(backend->chaChaPolyOpen(key, Bytes(12), sealed, bytes));
        }
#if defined(VORLIX_TEST_GCRYPT_DIRECT)
        // The library's own strong generator, which gathers entropy the first time it is asked.
        std::array<std::uint8_t, 64> random{};
        gcry_randomize(random.data(), random.size(), GCRY_STRONG_RANDOM);
#endif
    });
    EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace vorlix
