#include "storage/vault_fingerprint.h"

#include <xxhash.h>
#if defined(__x86_64__) && !defined(_WIN32)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <array>
#include <new>

namespace vorlix {

namespace {

// On x86-64 libxxhash picks the widest vector instructions the processor has when it runs (AVX2,
// AVX-512); its plain entry point keeps to those every x86-64 processor has, at half the speed.
// The Windows build has the plain entry only (its implementation unit, xxhash.cpp).
XXH_errorcode UpdateDigest(XXH3_state_t* state, std::string_view bytes) noexcept {
#if defined(__x86_64__) && !defined(_WIN32)
    return XXH3_128bits_update_dispatch(state, bytes.data(), bytes.size());
#else
    return XXH3_128bits_update(state, bytes.data(), bytes.size());
#endif
}

// Zeros handed to the digest a stretch at a time; small enough to stay in the nearest cache.
constexpr std::size_t kZeroStretch = 16384;
constexpr std::array<char, kZeroStretch> kZeros{};

}  // namespace

FingerprintBuilder::FingerprintBuilder() : state_(XXH3_createState()) {
    if (state_ == nullptr) {
        throw std::bad_alloc();
    }
    XXH3_128bits_reset(state_);
}

FingerprintBuilder::~FingerprintBuilder() {
    XXH3_freeState(state_);
}

void FingerprintBuilder::Add(std::string_view bytes) noexcept {
    size_ += bytes.size();
    // Fails only for a missing state or input, which the constructor rules out.
    (void)UpdateDigest(state_, bytes);
}

void FingerprintBuilder::AddZeros(std::uint64_t count) noexcept {
    while (count > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeroStretch));
        Add({kZeros.data(), take});
        count -= take;
    }
}

VaultFingerprint FingerprintBuilder::Finish() noexcept {
    const XXH128_hash_t digest = XXH3_128bits_digest(state_);
    VaultFingerprint fingerprint;
    fingerprint.present_ = true;
    fingerprint.size_ = size_;
    fingerprint.digest_ = {digest.low64, digest.high64};

    XXH3_128bits_reset(state_);
    size_ = 0;
    return fingerprint;
}

}  // namespace vorlix
