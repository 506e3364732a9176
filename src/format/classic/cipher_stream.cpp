#include "format/classic/cipher_stream.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <system_error>

#include "crypto/aes.h"
#include "format/classic/cipher_stream_framing.h"
#include "format/exceptions.h"

#if defined(__linux__)
#include <sys/random.h>

#include <cerrno>
#else
#include <random>
#endif

namespace vorlix {

namespace {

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

// Reads run straight from the stream's memory. A read that would come up short consumes what is
// left, as a short read of the stream would, and raises: the stream is not a whole one.
[[noreturn]] void RaiseShortRead(ByteStream& input) {
    input.SetPosition(input.Size());
    throw ECipherException(kInvalidFileFormatMessage);
}

// The block counts come from the input's whole size, the reads from its position.
void EncryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength, const StartValue& startValue) {
    framing::EncryptingChain chain(key, keyLength);
    const auto write = [&output](const std::uint8_t* bytes, std::size_t count) {
        output.Write(bytes, count);
    };
    const std::size_t wholeBlocks = input.Size() / kAesBlockSize;
    const std::size_t remainder = input.Size() % kAesBlockSize;
    const std::size_t start = input.Position();
    const std::uint8_t* in = input.Data() + start;
    const std::size_t available = input.Size() - start;
    output.Reserve(output.Position() + kAesBlockSize * (wholeBlocks + 2));

    chain.Start(startValue);
    const std::size_t readable = std::min(wholeBlocks, available / kAesBlockSize);
    chain.Add(in, kAesBlockSize * readable, write);
    const std::size_t dataBytes = wholeBlocks * kAesBlockSize;
    if (readable < wholeBlocks || available - dataBytes < remainder) {
        chain.Flush(write);
        RaiseShortRead(input);
    }
    chain.Add(in + dataBytes, remainder, write);
    chain.Finish(write);
    input.SetPosition(start + dataBytes + remainder);
}

void DecryptDirection(ByteStream& input, ByteStream& output, const std::uint8_t* key,
                      std::int32_t keyLength) {
    framing::DecryptingChain chain(key, keyLength);
    const auto write = [&output](const std::uint8_t* bytes, std::size_t count) {
        output.Write(bytes, count);
    };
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

    chain.Start(in);
    chain.DataBlocks(in + kAesBlockSize, std::min(dataBlocks, readable - 1), write);
    if (readable < dataBlocks + 2) {
        RaiseShortRead(input);
    }
    chain.FinalBlock(in + kAesBlockSize * (dataBlocks + 1), write);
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
    // Decrypting needs no start value, so the random source is asked only when encrypting.
    EncryptStreamCbc(input, output, key, keyLength, encrypt,
                     encrypt ? MakeStartValue() : StartValue{});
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
