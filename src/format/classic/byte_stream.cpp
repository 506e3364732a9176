/*
 * Keeps a byte sequence with one read and write position, either viewing a caller's memory or
 * holding its own buffer. Reading leaves a view in place; writing, reserving or releasing first
 * copies it through Own. The position never passes the size, so the subtractions of it cannot
 * wrap.
 */
#include "format/classic/byte_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "crypto/crypto_memory.h"

namespace vorlix {

// Copies nothing, so the viewed memory must outlive the stream or its first Own.
ByteStream ByteStream::Borrowing(std::string_view bytes) noexcept {
    ByteStream stream;
    // A borrowed empty text needs no pointer: an empty stream of its own reads the same.
    if (!bytes.empty()) {
        stream.borrowed_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
        stream.borrowedSize_ = bytes.size();
    }
    return stream;
}

void ByteStream::Own(std::size_t capacity) {
    if (borrowed_ == nullptr) {
        return;
    }
    // Filled before any member changes: if allocation throws, the stream still views the old
    // bytes.
    SecretBytes own;
    own.reserve(std::max(capacity, borrowedSize_));
    own.assign(borrowed_, borrowed_ + borrowedSize_);
    bytes_ = std::move(own);
    borrowed_ = nullptr;
    borrowedSize_ = 0;
}

void ByteStream::Write(const std::uint8_t* data, std::size_t count) {
    if (count == 0) {
        return;
    }
    // With 10 borrowed bytes, position 8 and count 5, this reserves 13; two bytes are then
    // overwritten, three appended, and the position becomes 13.
    Own(position_ + count);
    // Bytes at the position are overwritten; whatever runs past the end extends the stream.
    const std::size_t overwritten = std::min(count, bytes_.size() - position_);
    if (overwritten > 0) {
        std::memcpy(bytes_.data() + position_, data, overwritten);
    }
    bytes_.insert(bytes_.end(), data + overwritten, data + count);
    position_ += count;
}

std::size_t ByteStream::Read(std::uint8_t* data, std::size_t count) {
    const std::size_t available = std::min(count, Size() - position_);
    if (available > 0) {
        std::memcpy(data, Data() + position_, available);
        position_ += available;
    }
    return available;
}

void ByteStream::SetPosition(std::size_t position) {
    if (position > Size()) {
        throw std::out_of_range("ByteStream position beyond the end");
    }
    position_ = position;
}

void ByteStream::Reserve(std::size_t capacity) {
    Own(capacity);
    if (capacity > bytes_.capacity()) {
        bytes_.reserve(capacity);
        PreferLargePages(bytes_.data() + bytes_.size(), bytes_.capacity() - bytes_.size());
    }
}

SecretBytes ByteStream::Release() {
    Own(0);
    SecretBytes released = std::move(bytes_);
    // A moved-from container has unspecified contents, so it is emptied explicitly to match
    // position 0.
    bytes_.clear();
    position_ = 0;
    return released;
}

}  // namespace vorlix
