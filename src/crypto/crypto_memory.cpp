#include "crypto/crypto_memory.h"

#include <openssl/crypto.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "crypto/secret_memory.h"

namespace vorlix {

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Every block handed to the library starts kHeaderSize bytes after a header that says where it
// came from; the size keeps malloc's 16-byte alignment for what follows.
struct Header {
    void* mapping;              // the mapping's start, or nullptr for a block from malloc
    std::size_t mappingLength;  // 0 for a block from malloc
    std::size_t size;           // what the library asked for
    std::size_t unused;
};
constexpr std::size_t kHeaderSize = sizeof(Header);
static_assert(kHeaderSize % 16 == 0);

Header* HeaderOf(void* block) {
    return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderSize);
}

void* Allocate(std::size_t size, const char* /*file*/, int /*line*/) {
    if (size > SIZE_MAX - kHeaderSize - kHugePage) {
        return nullptr;
    }
    if (size < kLargeCryptoBuffer) {
        auto* header = static_cast<Header*>(std::malloc(kHeaderSize + size));
        if (header == nullptr) {
            return nullptr;
        }
        *header = {nullptr, 0, size, 0};
        void* block = reinterpret_cast<char*>(header) + kHeaderSize;
        LockSecretMemory(block, size);
        return block;
    }
    // One huge page more than needed, so that the block can start on a huge page's boundary
    // (less the header), where the kernel can back it with huge pages from its first byte.
    const std::size_t length = kHeaderSize + size + kHugePage;
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + kHeaderSize + kHugePage - 1) / kHugePage * kHugePage;
    // A request the kernel may decline (huge pages off, or none free): the block works all the
    // same, in ordinary pages.
    ::madvise(reinterpret_cast<void*>(aligned), start + length - aligned, MADV_HUGEPAGE);
    auto* header = reinterpret_cast<Header*>(aligned - kHeaderSize);
    *header = {mapping, length, size, 0};
    LockSecretMemory(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<void*>(aligned);
}

void Release(void* block, const char* /*file*/, int /*line*/) {
    if (block == nullptr) {
        return;
    }
    Header* header = HeaderOf(block);
    UnlockSecretMemory(block, header->size);
    if (header->mapping == nullptr) {
        std::free(header);
        return;
    }
    ::munmap(header->mapping, header->mappingLength);
}

void* Reallocate(void* block, std::size_t size, const char* file, int line) {
    if (block == nullptr) {
        return Allocate(size, file, line);
    }
    Header* header = HeaderOf(block);
    if (header->mapping == nullptr && size < kLargeCryptoBuffer) {
        const std::size_t oldSize = header->size;
        UnlockSecretMemory(block, oldSize);
        auto* moved = static_cast<Header*>(std::realloc(header, kHeaderSize + size));
        if (moved == nullptr) {
            LockSecretMemory(block, oldSize);  // the block stays as it was
            return nullptr;
        }
        moved->size = size;
        void* movedBlock = reinterpret_cast<char*>(moved) + kHeaderSize;
        LockSecretMemory(movedBlock, size);
        return movedBlock;
    }
    void* fresh = Allocate(size, file, line);
    if (fresh == nullptr) {
        return nullptr;
    }
    std::memcpy(fresh, block, std::min(size, header->size));
    Release(block, file, line);
    return fresh;
}

}  // namespace

bool KeepCryptoLibraryToTheEnd() noexcept {
    return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

void UseHugePagesForLargeCryptoBuffers() {
    if (CRYPTO_set_mem_functions(Allocate, Reallocate, Release) != 1) {
        throw std::logic_error(
            "UseHugePagesForLargeCryptoBuffers: the cryptographic library has allocated already");
    }
}

}  // namespace vorlix
