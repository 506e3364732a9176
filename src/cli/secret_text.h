#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "crypto/secure_wipe.h"

namespace vorlix::cli {

// Bytes that may hold a passphrase or a document: every buffer is wiped when it is released or
// outgrown, so growing while reading leaves no stale copy behind.
using SecretText = std::vector<char, WipingAllocator<char>>;

// The longest passphrase line taken, from a file or the terminal; a longer one (an endless source,
// a file that holds no line feed) is refused as soon as it is seen, so memory stays bounded.
inline constexpr std::size_t kMaxPassphraseLine = 1024 * 1024;

inline std::string_view View(const SecretText& text) noexcept {
    return {text.data(), text.size()};
}

}  // namespace vorlix::cli
