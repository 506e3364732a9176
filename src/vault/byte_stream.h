#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/secure_wipe.h"

namespace vorlix {

// A growable in-memory byte stream with a position. Writing puts bytes at the position (growing the
// stream as needed) and advances it; reading returns up to the asked count from the position, fewer
// only at the end of the data. Functions that take a stream neither own nor rewind it.
//
// The stream carries plaintext on its way to and from the cipher, so its buffer is wiped whenever
// it is released or outgrown.
class ByteStream {
public:
    ByteStream() = default;

    void Write(const std::uint8_t* data, std::size_t count);
    std::size_t Read(std::uint8_t* data, std::size_t count);

    std::size_t Size() const noexcept { return bytes_.size(); }
    std::size_t Position() const noexcept { return position_; }
    // Moves the position; a position beyond the end throws std::out_of_range.
    void SetPosition(std::size_t position);

    // Makes room for capacity bytes without changing size or position.
    void Reserve(std::size_t capacity) { bytes_.reserve(capacity); }

    // The stream's bytes, 0 to Size() - 1.
    const std::uint8_t* Data() const noexcept { return bytes_.data(); }

private:
    SecretBytes bytes_;
    std::size_t position_ = 0;
};

}  // namespace vorlix
