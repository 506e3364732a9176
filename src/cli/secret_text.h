#pragma once

#include <string_view>
#include <vector>

#include "crypto/secure_wipe.h"

namespace vorlix::cli {

// Bytes that may hold a passphrase or a document: every buffer is wiped when it is released or
// outgrown, so growing while reading leaves no stale copy behind.
using SecretText = std::vector<char, WipingAllocator<char>>;

inline std::string_view View(const SecretText& text) noexcept {
    return {text.data(), text.size()};
}

}  // namespace vorlix::cli
