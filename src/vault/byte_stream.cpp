/*
 * Copies bytes into and out of one buffer at a single position that Write and Read both advance,
 * so reading back what was just written needs SetPosition first.
 */
#include "vault/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vorlix {

void ByteStream::Write(const std::uint8_t* data, std::size_t count) {
    if (count == 0) {
        return;
    }
    // Bytes at the position are overwritten; whatever runs past the end extends the stream.
    const std::size_t overwritten = std::min(count, bytes_.size() - position_);
    if (overwritten > 0) {
        std::memcpy(bytes_.data() + position_, data, overwritten);
    }
    // With 10 bytes, position 8 and count 5, 2 bytes are overwritten and 3 appended: size and
    // position become 13.
    bytes_.insert(bytes_.end(), data + overwritten, data + count);
    position_ += count;
}

std::size_t ByteStream::Read(std::uint8_t* data, std::size_t count) {
    const std::size_t available = std::min(count, bytes_.size() - position_);
    if (available > 0) {
        std::memcpy(data, bytes_.data() + position_, available);
        position_ += available;
    }
    return available;
}

void ByteStream::SetPosition(std::size_t position) {
    // The end itself is allowed; past it, the unsigned size minus position in Write and Read would
    // wrap around.
    if (position > bytes_.size()) {
        throw std::out_of_range("ByteStream position beyond the end");
    }
    position_ = position;
}

}  // namespace vorlix
