#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vorlix {

// A growable in-memory byte stream with a position. Writing puts bytes at the position (growing the
// stream as needed) and advances it; reading returns up to the asked count from the position, fewer
// only at the end of the data. Functions that take a stream neither own nor rewind it.
//
// The stream carries plaintext on its way to and from the cipher, so its buffer is wiped whenever
// it is released or outgrown.
//
// Large texts pass between the stages of the vault pipeline without copies: a stream can adopt a
// buffer, hand its buffer over, or read bytes it borrows.
class ByteStream {
public:
    ByteStream() = default;

    // Adopts bytes as the stream's content, at position 0.
    explicit ByteStream(SecretBytes bytes) noexcept : bytes_(std::move(bytes)) {}

    // A stream at position 0 that reads bytes it does not own; they must outlive it and stay
    // unchanged while it reads them. The first write copies them into a buffer of the stream's own.
    static ByteStream Borrowing(std::string_view bytes) noexcept;

    void Write(const std::uint8_t* data, std::size_t count);
    std::size_t Read(std::uint8_t* data, std::size_t count);

    std::size_t Size() const noexcept {
        return borrowed_ != nullptr ? borrowedSize_ : bytes_.size();
    }
    std::size_t Position() const noexcept { return position_; }
    // Moves the position; a position beyond the end throws std::out_of_range.
    void SetPosition(std::size_t position);

    // Makes room for capacity bytes without changing size or position (a borrowing stream takes
    // its copy first). A large buffer is asked for large pages.
    void Reserve(std::size_t capacity);

    // The stream's bytes, 0 to Size() - 1.
    const std::uint8_t* Data() const noexcept {
        return borrowed_ != nullptr ? borrowed_ : bytes_.data();
    }

    // Hands the content over (a copy when the stream only borrows it) and leaves the stream empty
    // at position 0.
    SecretBytes Release();

private:
    // Copies borrowed bytes into the stream's own buffer, before it is changed.
    void Own(std::size_t capacity);

    SecretBytes bytes_;
    const std::uint8_t* borrowed_ = nullptr;
    std::size_t borrowedSize_ = 0;
    std::size_t position_ = 0;
};

}  // namespace vorlix
