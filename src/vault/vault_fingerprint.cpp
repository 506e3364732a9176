#include "vault/vault_fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorlix {

namespace {

// Odd 64-bit constants with well-spread bits (those of a widely used non-cryptographic hash);
// multiplying by an odd number is one-to-one modulo 2^64.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;

std::uint64_t LoadLittleEndian(const unsigned char* bytes) noexcept {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

std::uint64_t MixWord(std::uint64_t lane, std::uint64_t word) noexcept {
    return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

// Spreads every bit of value over the whole word.
std::uint64_t Avalanche(std::uint64_t value) noexcept {
    value ^= value >> 33;
    value *= kPrime2;
    value ^= value >> 29;
    value *= kPrime3;
    value ^= value >> 32;
    return value;
}

std::uint64_t FoldLanes(const std::uint64_t* lanes, std::size_t count,
                        std::uint64_t start) noexcept {
    std::uint64_t folded = start;
    for (std::size_t i = 0; i < count; ++i) {
        folded = (folded ^ MixWord(0, lanes[i])) * kPrime1 + kPrime4;
        folded = std::rotl(folded, 27);
    }
    return Avalanche(folded);
}

constexpr std::array<std::uint64_t, 8> kStartLanes = {
    kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1, kPrime3, kPrime4, kPrime3 ^ kPrime4, 0 - kPrime2};

}  // namespace

FingerprintBuilder::FingerprintBuilder() noexcept : lanes_(kStartLanes) {}

void FingerprintBuilder::MixStripes(const unsigned char* stripes, std::size_t count) noexcept {
    // The lanes are worked on in a local copy: the bytes could alias the member, which would make
    // the compiler store and reload every lane after each word.
    std::array<std::uint64_t, kLanes> lanes = lanes_;
    for (; count > 0; --count, stripes += kStripeSize) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = MixWord(lanes[lane], LoadLittleEndian(stripes + 8 * lane));
        }
    }
    lanes_ = lanes;
}

void FingerprintBuilder::Add(std::string_view bytes) noexcept {
    size_ += bytes.size();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    if (stripeFill_ > 0) {
        const std::size_t take = std::min(left, kStripeSize - stripeFill_);
        std::memcpy(stripe_.data() + stripeFill_, in, take);
        stripeFill_ += take;
        in += take;
        left -= take;
        if (stripeFill_ < kStripeSize) {
            return;
        }
        MixStripes(stripe_.data(), 1);
        stripeFill_ = 0;
    }
    const std::size_t wholeStripes = left / kStripeSize;
    MixStripes(in, wholeStripes);
    in += wholeStripes * kStripeSize;
    left -= wholeStripes * kStripeSize;
    std::memcpy(stripe_.data(), in, left);
    stripeFill_ = left;
}

VaultFingerprint FingerprintBuilder::Finish() noexcept {
    // The last, short stripe is filled with zeros; the size folded in below tells such zeros from
    // zeros that belong to the file.
    if (stripeFill_ > 0) {
        std::memset(stripe_.data() + stripeFill_, 0, kStripeSize - stripeFill_);
        MixStripes(stripe_.data(), 1);
    }
    VaultFingerprint fingerprint;
    fingerprint.present_ = true;
    fingerprint.size_ = size_;
    const std::uint64_t low = FoldLanes(lanes_.data(), kLanes / 2, size_ * kPrime3);
    fingerprint.digest_ = {low, FoldLanes(lanes_.data() + kLanes / 2, kLanes / 2, low ^ size_)};

    lanes_ = kStartLanes;
    stripeFill_ = 0;
    size_ = 0;
    return fingerprint;
}

}  // namespace vorlix
