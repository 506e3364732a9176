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
#include <cstdint>
#include <string_view>

// libxxhash's streaming state, XXH3_state_t.
struct XXH3_state_s;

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

// Makes the fingerprint of a file's bytes handed over in order, a piece at a time: the size, and
// the 128-bit XXH3 digest of the bytes (libxxhash's streaming form, so the pieces may be of any
// size and the result depends on the bytes alone).
class FingerprintBuilder {
public:
    // Throws std::bad_alloc when the digest's state cannot be had.
    FingerprintBuilder();
    FingerprintBuilder(const FingerprintBuilder&) = delete;
    FingerprintBuilder& operator=(const FingerprintBuilder&) = delete;
    ~FingerprintBuilder();

    void Add(std::string_view bytes) noexcept;
    // Adds count zero bytes, as a hole in a sparse file reads, without a buffer of that size.
    void AddZeros(std::uint64_t count) noexcept;
    // The fingerprint of everything added; the builder starts over afterwards.
    VaultFingerprint Finish() noexcept;

private:
    XXH3_state_s* state_;
    std::uint64_t size_ = 0;
};

}  // namespace vorlix
