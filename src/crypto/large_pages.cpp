// Large pages for large plain buffers: the one part of crypto_memory.h that needs no cryptographic
// library, so it is built with either.

#include "crypto/crypto_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace vorlix {

void PreferLargePages(void* data, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;
    constexpr std::uintptr_t kPage = 4096;
    if (data == nullptr || size < kLargeBuffer) {
        return;
    }
    // Only whole pages inside the buffer: the pages at its ends may hold other data.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    // Advice only: a system that declines it simply keeps small pages.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace vorlix
