#pragma once

// Inputs shared by the benchmark programs.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlix::bench {

inline constexpr std::int64_t kKiB = 1024;
inline constexpr std::int64_t kMiB = 1024 * kKiB;

// size bytes of reproducible noise: the worst case for nothing, the typical case for ciphertext.
inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed = 1) {
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes(size);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        for (int k = 0; k < 8; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    for (; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

inline std::string RandomText(std::size_t size, std::uint32_t seed = 1) {
    const std::vector<std::uint8_t> bytes = RandomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vorlix::bench
