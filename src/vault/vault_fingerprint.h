#pragma once

// What a vault file held when this program last read or wrote it: the file's size and the SHA-256
// digest of its bytes, or the fact that there was no file. A save compares it with what is on the
// disk just before replacing the vault, so a change made meanwhile by another program (a second
// window, the command-line companion, a sync tool) is seen, even one within the same second and
// of the same size, which time stamps and file identity alone would miss.

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlix {

class VaultFingerprint {
public:
    // No vault file: what a save that creates the vault expects to find.
    VaultFingerprint() = default;

    bool Present() const noexcept { return present_; }
    std::uint64_t Size() const noexcept { return size_; }
    const std::array<std::uint8_t, 32>& Digest() const noexcept { return digest_; }

    bool operator==(const VaultFingerprint&) const = default;

private:
    friend class FingerprintBuilder;

    bool present_ = false;
    std::uint64_t size_ = 0;
    std::array<std::uint8_t, 32> digest_{};
};

// Makes the fingerprint of a file's bytes handed over in order, a piece at a time.
class FingerprintBuilder {
public:
    FingerprintBuilder();

    void Add(std::string_view bytes) noexcept;
    // The fingerprint of everything added; the builder starts over afterwards.
    VaultFingerprint Finish() noexcept;

private:
    void Compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockFill_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace vorlix
