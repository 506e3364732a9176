#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/secure_wipe.h"
#include "vault/byte_stream.h"

namespace vorlix::cli {

// The allocator of SecretText. Every block is wiped as it is released (WipingAllocator); a large
// block is asked for large pages before anything touches it; and growing leaves the new bytes
// uninitialised, since a text grows only to be read into at once: filling them first would cost a
// pass over the whole buffer for nothing.
template <class T>
struct SecretTextAllocator : WipingAllocator<T> {
    SecretTextAllocator() noexcept = default;
    template <class U>
    SecretTextAllocator(const SecretTextAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        T* block = WipingAllocator<T>::allocate(count);
        PreferLargePages(block, count * sizeof(T));
        return block;
    }

    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

// Bytes that may hold a passphrase or a document: every buffer is wiped when it is released or
// outgrown, so growing while reading leaves no stale copy behind. Bytes added by resize are
// indeterminate until written.
using SecretText = std::vector<char, SecretTextAllocator<char>>;

inline std::string_view View(const SecretText& text) noexcept {
    return {text.data(), text.size()};
}

}  // namespace vorlix::cli
