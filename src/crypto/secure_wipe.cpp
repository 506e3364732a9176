#include "crypto/secure_wipe.h"

#include <cstring>

namespace vorlix {

void SecureWipe(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) {
        return;
    }
#if defined(__GNUC__) || defined(__clang__)
    // The empty assembly statement claims to read the memory, so the stores cannot be dropped.
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
#else
    // Calling memset through a volatile pointer keeps the compiler from proving the call dead.
    static void* (*volatile const wipe)(void*, int, std::size_t) = std::memset;
    wipe(data, 0, size);
#endif
}

void SecureWipe(std::string& text) noexcept {
    // Growing to the capacity never reallocates, and makes the whole buffer addressable.
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size());
    text.clear();
}

}  // namespace vorlix
