#include "vault/cipher_stream.h"

#include <chrono>
#include <cstddef>
#include <system_error>

#include "crypto/aes.h"
#include "crypto/secure_wipe.h"
#include "vault/exceptions.h"

#if defined(__linux__)
#include <sys/random.h>

#include <cerrno>
#else
#include <random>
#endif

namespace vorlix {

namespace {

using Block = std::array<std::uint8_t, kAesBlockSize>;

std::uint8_t ClockByte() {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint8_t>(milliseconds.count() & 0xFF);
}

// Fills count bytes from the operating system's random source; throws std::system_error when the
// source fails, since a predictable start value must never be used in its place.
void FillRandom(std::uint8_t* data, std::size_t count) {
#if defined(__linux__)
    while (count > 0) {
        const ssize_t got = getrandom(data, count, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        data += got;
        count -= static_cast<std::size_t>(got);
    }
#else
    std::random_device source;
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>(source() & 0xFF);
    }
#endif
}

// The working state of one call, wiped on every way out, an exception included.
struct CipherWork {
    AesContext context{};
    Block block{};
    Block chain{};
    Block saved{};

    CipherWork() = default;
    CipherWork(const CipherWork&) = delete;
    CipherWork& operator=(const CipherWork&) = delete;
    ~CipherWork() {
        SecureWipe(&context, sizeof context);
        SecureWipe(block.data(), block.size());
        SecureWipe(chain.data(), chain.size());
        SecureWipe(saved.data(), saved.size());
    }
};

// Reads exactly count bytes into data or raises: a short read means the stream is not a whole one.
void ReadExactly(ByteStream& input, std::uint8_t* data, std::size_t count) {
    if (input.Read(data, count) != count) {
        throw ECipherException(kInvalidFileFormatMessage);
    }
}

void EncryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, const StartValue& startValue) {
    CipherWork work;
    InitAes(key, keyLength, work.context, true);
    const std::size_t wholeBlocks = input.Size() / kAesBlockSize;
    const std::size_t remainder = input.Size() % kAesBlockSize;

    work.block = startValue;
    AesBlock(work.context, work.block.data());
    output.Write(work.block.data(), work.block.size());
    work.chain = work.block;

    for (std::size_t k = 0; k < wholeBlocks; ++k) {
        ReadExactly(input, work.block.data(), work.block.size());
        AesCbcBlock(work.context, work.chain.data(), work.block.data());
        work.chain = work.block;
        output.Write(work.block.data(), work.block.size());
    }

    // The final block carries the remaining bytes, zero filler and their count in its last byte.
    work.block.fill(0);
    ReadExactly(input, work.block.data(), remainder);
    work.block[kAesBlockSize - 1] = static_cast<std::uint8_t>(remainder);
    AesCbcBlock(work.context, work.chain.data(), work.block.data());
    output.Write(work.block.data(), work.block.size());
}

void DecryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength) {
    CipherWork work;
    InitAes(key, keyLength, work.context, false);
    // Bytes after the last whole block are never read. Fewer than two blocks leave no data blocks,
    // and the read of the final block then fails before anything is written.
    const std::size_t blocks = input.Size() / kAesBlockSize;
    const std::size_t dataBlocks = blocks >= 2 ? blocks - 2 : 0;

    // The chain starts from the encrypted start block itself, so the start value is never needed.
    ReadExactly(input, work.chain.data(), work.chain.size());

    for (std::size_t k = 0; k < dataBlocks; ++k) {
        ReadExactly(input, work.block.data(), work.block.size());
        work.saved = work.block;
        AesCbcBlock(work.context, work.chain.data(), work.block.data());
        work.chain = work.saved;
        output.Write(work.block.data(), work.block.size());
    }

    ReadExactly(input, work.block.data(), work.block.size());
    AesCbcBlock(work.context, work.chain.data(), work.block.data());
    // Only a wrong key gives a count above 16; the whole block is then written and the tag check of
    // the caller reports the wrong passphrase.
    const std::size_t count = work.block[kAesBlockSize - 1];
    output.Write(work.block.data(), count <= kAesBlockSize ? count : kAesBlockSize);
}

}  // namespace

StartValue MakeStartValue() {
    StartValue value{};
    value[0] = ClockByte();
    value[1] = ClockByte();
    FillRandom(value.data() + 2, value.size() - 2);
    return value;
}

void EncryptStreamCbc(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, bool encrypt) {
    if (encrypt) {
        EncryptDirection(input, output, key, keyLength, MakeStartValue());
    } else {
        DecryptDirection(input, output, key, keyLength);
    }
}

void EncryptStreamCbc(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, bool encrypt, const StartValue& startValue) {
    if (encrypt) {
        EncryptDirection(input, output, key, keyLength, startValue);
    } else {
        DecryptDirection(input, output, key, keyLength);
    }
}

}  // namespace vorlix
