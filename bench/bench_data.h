#pragma once

// Inputs shared by the benchmark programs.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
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

// documentBytes of plain text: lines of 4 to 14 words from a small vocabulary (about 55
// characters), CR LF line ends, and one line "find MARKER" in the middle.
inline std::string TextDocument(std::size_t documentBytes, std::string_view marker) {
    static constexpr std::string_view kWords[] = {
        "vault",  "the",   "document", "of",     "private", "notes", "and",  "a",
        "line",   "with",  "several",  "words",  "key",     "text",  "open", "save",
        "cipher", "block", "editor",   "window", "search",  "find",  "next", "in"};
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> lineWords(4, 14);
    std::string text;
    text.reserve(documentBytes + 128);
    bool marked = false;
    while (text.size() < documentBytes) {
        if (!marked && text.size() >= documentBytes / 2) {
            text += "find ";
            text += marker;
            text += "\r\n";
            marked = true;
        }
        for (int w = lineWords(random); w > 0; --w) {
            text += kWords[word(random)];
            text += w > 1 ? " " : "\r\n";
        }
    }
    text.resize(documentBytes - 2);
    text += "\r\n";
    return text;
}

}  // namespace vorlix::bench
