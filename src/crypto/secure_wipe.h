#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "crypto/secret_memory.h"

namespace vorlix {

// Overwrites size bytes at data with zeros; the compiler may not drop the writes even when the
// memory is never read again. Used for keys, passphrase copies and plaintext buffers.
void SecureWipe(void* data, std::size_t size) noexcept;

// Wipes the whole buffer of a string, up to its capacity, and leaves the string empty.
void SecureWipe(std::string& text) noexcept;

// Wipes a string that holds a secret when the scope ends, whichever way it ends, unless the string
// was handed on with Keep first.
class ScopedWipe {
public:
    explicit ScopedWipe(std::string& text) noexcept : text_(text) {}
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;
    ~ScopedWipe() {
        if (!kept_) {
            SecureWipe(text_);
        }
    }

    // The string now belongs to someone else (it is returned, say): leave it as it is.
    void Keep() noexcept { kept_ = true; }

private:
    std::string& text_;
    bool kept_ = false;
};

// An allocator that wipes every block before it returns it to the heap, so a growing or shrinking
// container never leaves a stale copy of its contents behind, and keeps each block out of swap
// while it lives, as far as the limit of locked memory allows (secret_memory.h).
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        T* block = static_cast<T*>(::operator new(count * sizeof(T)));
        LockSecretMemory(block, count * sizeof(T));
        return block;
    }
    void deallocate(T* pointer, std::size_t count) noexcept {
        SecureWipe(pointer, count * sizeof(T));
        UnlockSecretMemory(pointer, count * sizeof(T));
        ::operator delete(pointer);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// Bytes that may hold a secret: wiped whenever the buffer is released.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace vorlix
