// The age primitives over libgcrypt: its scrypt, HMAC-SHA-256 and ChaCha20-Poly1305. HKDF is the
// two steps of RFC 5869 over the library's HMAC (libgcrypt 1.10 has no HKDF), and the comparison a
// loop that looks at every byte (it has no public one). On Windows the random bytes come from the
// system's source, BCryptGenRandom; elsewhere from the library's strong generator.

#include <gcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#endif

#include "crypto/age_backend.h"
#include "crypto/secure_wipe.h"

namespace vorlix {

namespace gcrypt_age {
namespace {

[[noreturn]] void Fail(std::string_view call, gcry_error_t error) {
    std::string message(call);
    message += " failed: ";
    message += gcry_strerror(error);
    throw CryptoPrimitiveError(message);
}

void Check(gcry_error_t error, std::string_view call) {
    if (error != 0) {
        Fail(call, error);
    }
}

// The library's notes (on Windows its entropy gatherer's advice about disk counters, for one) would
// reach standard error, which belongs to the program; its failures come back as error codes.
void DropLibraryNote(void*, int, const char*, va_list) {}

// Once per process, before the first call: the version check the library requires, its notes
// silenced, no secure memory pool (the callers wipe their own secrets, and the library wipes its
// handles when they are closed).
void InitialiseLibrary() {
    static const bool initialised = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            throw CryptoPrimitiveError("libgcrypt is older than the one this program was built with");
        }
        gcry_set_log_handler(DropLibraryNote, nullptr);
        Check(gcry_control(GCRYCTL_DISABLE_SECMEM, 0), "GCRYCTL_DISABLE_SECMEM");
        Check(gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0), "GCRYCTL_INITIALIZATION_FINISHED");
        return true;
    }();
    (void)initialised;
}

// HMAC-SHA-256 fed in pieces.
class Hmac {
public:
    explicit Hmac(ByteView key) {
        InitialiseLibrary();
        Check(gcry_mac_open(&handle_, GCRY_MAC_HMAC_SHA256, 0, nullptr), "gcry_mac_open");
        // An empty key is a key of zero bytes; the library wants a pointer all the same.
        static const std::uint8_t kNoKey = 0;
        const gcry_error_t error =
            gcry_mac_setkey(handle_, key.empty() ? &kNoKey : key.data(), key.size());
        if (error != 0) {
            gcry_mac_close(handle_);
            Fail("gcry_mac_setkey", error);
        }
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;
    ~Hmac() { gcry_mac_close(handle_); }

    void Write(ByteView bytes) {
        if (!bytes.empty()) {
            Check(gcry_mac_write(handle_, bytes.data(), bytes.size()), "gcry_mac_write");
        }
    }

    std::array<std::uint8_t, 32> Read() {
        std::array<std::uint8_t, 32> mac{};
        std::size_t length = mac.size();
        Check(gcry_mac_read(handle_, mac.data(), &length), "gcry_mac_read");
        if (length != mac.size()) {
            throw CryptoPrimitiveError("gcry_mac_read: short MAC");
        }
        return mac;
    }

private:
    gcry_mac_hd_t handle_ = nullptr;
};

struct CipherClose {
    void operator()(gcry_cipher_hd_t handle) const noexcept { gcry_cipher_close(handle); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherClose>;

Cipher ChaChaPoly(ByteView key, ByteView nonce) {
    InitialiseLibrary();
    gcry_cipher_hd_t handle = nullptr;
    Check(gcry_cipher_open(&handle, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0),
          "gcry_cipher_open");
    Cipher cipher(handle);
    Check(gcry_cipher_setkey(handle, key.data(), key.size()), "gcry_cipher_setkey");
    Check(gcry_cipher_setiv(handle, nonce.data(), nonce.size()), "gcry_cipher_setiv");
    Check(gcry_cipher_final(handle), "gcry_cipher_final");
    return cipher;
}

}  // namespace

void RandomBytes(std::span<std::uint8_t> out) {
#if defined(_WIN32)
    std::span<std::uint8_t> rest = out;
    while (!rest.empty()) {
        const std::size_t piece = std::min<std::size_t>(rest.size(), ULONG_MAX);
        const NTSTATUS status = BCryptGenRandom(nullptr, rest.data(), static_cast<ULONG>(piece),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            throw CryptoPrimitiveError("BCryptGenRandom failed");
        }
        rest = rest.subspan(piece);
    }
#else
    InitialiseLibrary();
    gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
#endif
}

void Scrypt(ByteView passphrase, ByteView salt, int workFactor, std::span<std::uint8_t> out) {
    CheckScryptWorkFactor(workFactor);
    // The library takes N as an int and fixes r at 8; p is its iteration count.
    if (workFactor > 30) {
        throw CryptoPrimitiveError("scrypt: work factor too large for libgcrypt");
    }
    InitialiseLibrary();
    constexpr unsigned long kParallel = 1;
    static const std::uint8_t kEmpty = 0;
    Check(gcry_kdf_derive(passphrase.empty() ? &kEmpty : passphrase.data(), passphrase.size(),
                          GCRY_KDF_SCRYPT, 1 << workFactor,
                          salt.empty() ? &kEmpty : salt.data(), salt.size(), kParallel,
                          out.size(), out.data()),
          "scrypt");
}

std::array<std::uint8_t, 32> HmacSha256(ByteView key, ByteView message) {
    Hmac hmac(key);
    hmac.Write(message);
    return hmac.Read();
}

// RFC 5869: PRK = HMAC(salt, key), with a hash length of zeros for an empty salt; then
// T(i) = HMAC(PRK, T(i-1) | info | i) for i = 1, 2, ..., and the output is the first bytes of
// T(1) | T(2) | ...
void HkdfSha256(ByteView key, ByteView salt, ByteView info, std::span<std::uint8_t> out) {
    CheckHkdfArguments(key, info, out.size());
    const std::array<std::uint8_t, 32> zeros{};
    std::array<std::uint8_t, 32> pseudoRandomKey = HmacSha256(salt.empty() ? ByteView(zeros) : salt, key);
    std::array<std::uint8_t, 32> block{};
    std::size_t done = 0;
    try {
        for (std::uint8_t counter = 1; done < out.size(); ++counter) {
            Hmac hmac(pseudoRandomKey);
            if (counter > 1) {
                hmac.Write(block);
            }
            hmac.Write(info);
            hmac.Write(ByteView(&counter, 1));
            block = hmac.Read();
            const std::size_t piece = std::min(block.size(), out.size() - done);
            std::copy_n(block.begin(), piece, out.begin() + static_cast<std::ptrdiff_t>(done));
            done += piece;
        }
    } catch (...) {
        SecureWipe(pseudoRandomKey.data(), pseudoRandomKey.size());
        SecureWipe(block.data(), block.size());
        SecureWipe(out.data(), out.size());
        throw;
    }
    SecureWipe(pseudoRandomKey.data(), pseudoRandomKey.size());
    SecureWipe(block.data(), block.size());
}

void ChaChaPolySeal(ByteView key, ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out) {
    CheckSealLengths(key, nonce, plaintext, out);
    const Cipher cipher = ChaChaPoly(key, nonce);
    if (!plaintext.empty()) {
        Check(gcry_cipher_encrypt(cipher.get(), out.data(), plaintext.size(), plaintext.data(),
                                  plaintext.size()),
              "gcry_cipher_encrypt");
    }
    Check(gcry_cipher_gettag(cipher.get(), out.data() + plaintext.size(), kPoly1305TagLength),
          "gcry_cipher_gettag");
}

bool ChaChaPolyOpen(ByteView key, ByteView nonce, ByteView sealed, std::span<std::uint8_t> out) {
    CheckOpenLengths(key, nonce, sealed, out);
    const std::size_t length = out.size();
    const Cipher cipher = ChaChaPoly(key, nonce);
    if (length != 0) {
        Check(gcry_cipher_decrypt(cipher.get(), out.data(), length, sealed.data(), length),
              "gcry_cipher_decrypt");
    }
    const gcry_error_t error =
        gcry_cipher_checktag(cipher.get(), sealed.data() + length, kPoly1305TagLength);
    if (error == 0) {
        return true;
    }
    // The library decrypts before it checks the tag: on a mismatch what it wrote is wiped.
    SecureWipe(out.data(), out.size());
    if (gcry_err_code(error) != GPG_ERR_CHECKSUM) {
        Fail("gcry_cipher_checktag", error);
    }
    return false;
}

// Every byte pair is looked at and their differences gathered, so the time depends on the length
// alone; the lengths themselves are not secret.
bool ConstantTimeEqual(ByteView a, ByteView b) {
    if (a.size() != b.size()) {
        return false;
    }
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

}  // namespace gcrypt_age

const AgeBackend& GcryptAgeBackend() {
    static const AgeBackend backend{
        "libgcrypt",  gcrypt_age::RandomBytes,    gcrypt_age::Scrypt,
        gcrypt_age::HkdfSha256, gcrypt_age::HmacSha256, gcrypt_age::ChaChaPolySeal,
        gcrypt_age::ChaChaPolyOpen, gcrypt_age::ConstantTimeEqual};
    return backend;
}

}  // namespace vorlix
