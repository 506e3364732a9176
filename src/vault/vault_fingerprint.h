#pragma once

// What a vault file held when this program last read or wrote it: the file's size and a 128-bit
// digest of its bytes, or the fact that there was no file. A save compares it with what is on the
// disk just before replacing the vault, so a change made meanwhile by another program (a second
// window, the command-line companion, a sync tool) is seen, even one within the same second and
// of the same size, which time stamps and file identity alone would miss.
//
// The digest tells apart versions of one file written by cooperating programs; it is not a
// cryptographic hash (whoever can write the vault can replace it anyway). It must be fast: a save
// digests what it reads and what is on the disk before the rename, tens of megabytes each time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlix {

class VaultFingerprint {
public:
    // No vault file: what a save that creates the vault expects to find.
    VaultFingerprint() = default;

    bool Present() const noexcept { return present_; }
    std::uint64_t Size() const noexcept { return size_; }
    const std::array<std::uint64_t, 2>& Digest() const noexcept { return digest_; }

    bool operator==(const VaultFingerprint&) const = default;

private:
    friend class FingerprintBuilder;

    bool present_ = false;
    std::uint64_t size_ = 0;
    std::array<std::uint64_t, 2> digest_{};
};

// Makes the fingerprint of a file's bytes handed over in order, a piece at a time. The bytes are
// taken in stripes of eight 64-bit words, each word mixed into its own lane by a multiply and a
// rotation. Each step is a one-to-one map of a lane's state for a given word, so a change to any
// word of the file always reaches the end of its lane; the lanes and the size are then folded
// into two 64-bit halves.
class FingerprintBuilder {
public:
    FingerprintBuilder() noexcept;

    void Add(std::string_view bytes) noexcept;
    // The fingerprint of everything added; the builder starts over afterwards.
    VaultFingerprint Finish() noexcept;

private:
    static constexpr std::size_t kLanes = 8;
    static constexpr std::size_t kStripeSize = kLanes * sizeof(std::uint64_t);

    void MixStripes(const unsigned char* stripes, std::size_t count) noexcept;

    std::array<std::uint64_t, kLanes> lanes_{};
    std::array<unsigned char, kStripeSize> stripe_{};
    std::size_t stripeFill_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace vorlix
