#include "vault/cipher_stream.h"

#include <algorithm>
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

// Blocks go through the cipher this many at a time, in a buffer that stays in the first-level
// cache.
constexpr std::size_t kPieceBlocks = 1024;

// The working state of one call, wiped on every way out, an exception included.
struct CipherWork {
    AesContext context{};
    Block block{};
    Block chain{};
    std::array<std::uint8_t, kPieceBlocks * kAesBlockSize> piece;

    CipherWork() = default;
    CipherWork(const CipherWork&) = delete;
    CipherWork& operator=(const CipherWork&) = delete;
    ~CipherWork() {
        SecureWipe(&context, sizeof context);
        SecureWipe(block.data(), block.size());
        SecureWipe(chain.data(), chain.size());
        SecureWipe(piece.data(), piece.size());
    }
};

// Reads run straight from the stream's memory. A read that would come up short consumes what is
// left, as a short read of the stream would, and raises: the stream is not a whole one.
[[noreturn]] void RaiseShortRead(ByteStream& input) {
    input.SetPosition(input.Size());
    throw ECipherException(kInvalidFileFormatMessage);
}

// CBC over blockCount whole blocks from in, written to output piece by piece; the chain value is
// carried in work.chain.
void ChainBlocks(CipherWork& work, const std::uint8_t* in, std::size_t blockCount,
                 ByteStream& output) {
    while (blockCount > 0) {
        const std::size_t blocks = std::min(blockCount, kPieceBlocks);
        AesCbcBlocks(work.context, work.chain.data(), in, work.piece.data(), blocks);
        output.Write(work.piece.data(), blocks * kAesBlockSize);
        in += blocks * kAesBlockSize;
        blockCount -= blocks;
    }
}

void EncryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, const StartValue& startValue) {
    CipherWork work;
    InitAes(key, keyLength, work.context, true);
    const std::size_t wholeBlocks = input.Size() / kAesBlockSize;
    const std::size_t remainder = input.Size() % kAesBlockSize;
    const std::size_t start = input.Position();
    const std::uint8_t* in = input.Data() + start;
    const std::size_t available = input.Size() - start;
    output.Reserve(output.Position() + kAesBlockSize * (wholeBlocks + 2));

    work.block = startValue;
    AesBlock(work.context, work.block.data());
    output.Write(work.block.data(), work.block.size());
    work.chain = work.block;

    const std::size_t readable = std::min(wholeBlocks, available / kAesBlockSize);
    ChainBlocks(work, in, readable, output);
    const std::size_t dataBytes = wholeBlocks * kAesBlockSize;
    if (readable < wholeBlocks || available - dataBytes < remainder) {
        RaiseShortRead(input);
    }

    // The final block carries the remaining bytes, zero filler and their count in its last byte.
    work.block.fill(0);
    std::copy_n(in + dataBytes, remainder, work.block.data());
    work.block[kAesBlockSize - 1] = static_cast<std::uint8_t>(remainder);
    AesCbcBlock(work.context, work.chain.data(), work.block.data());
    output.Write(work.block.data(), work.block.size());
    input.SetPosition(start + dataBytes + remainder);
}

void DecryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength) {
    CipherWork work;
    InitAes(key, keyLength, work.context, false);
    // Bytes after the last whole block are never read. Fewer than two blocks leave no data blocks,
    // and the read of the final block then fails before anything is written.
    const std::size_t blocks = input.Size() / kAesBlockSize;
    const std::size_t dataBlocks = blocks >= 2 ? blocks - 2 : 0;
    const std::size_t start = input.Position();
    const std::uint8_t* in = input.Data() + start;
    const std::size_t readable = (input.Size() - start) / kAesBlockSize;
    if (readable == 0) {
        RaiseShortRead(input);
    }
    output.Reserve(output.Position() + kAesBlockSize * (dataBlocks + 1));

    // The chain starts from the encrypted start block itself, so the start value is never needed.
    std::copy_n(in, kAesBlockSize, work.chain.data());
    const std::size_t readableData = std::min(dataBlocks, readable - 1);
    ChainBlocks(work, in + kAesBlockSize, readableData, output);
    if (readable < dataBlocks + 2) {
        RaiseShortRead(input);
    }

    std::copy_n(in + kAesBlockSize * (dataBlocks + 1), kAesBlockSize, work.block.data());
    AesCbcBlock(work.context, work.chain.data(), work.block.data());
    // Only a wrong key gives a count above 16; the whole block is then written and the tag check of
    // the caller reports the wrong passphrase.
    const std::size_t count = work.block[kAesBlockSize - 1];
    output.Write(work.block.data(), count <= kAesBlockSize ? count : kAesBlockSize);
    input.SetPosition(start + kAesBlockSize * (dataBlocks + 2));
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
