#pragma once

// Memory that holds a secret (a key, a passphrase copy, a plaintext working buffer, the
// cryptographic library's contexts) is kept out of swap and out of core dumps while the secret
// lives there: its pages are locked in memory (mlock) and marked to be left out of a core dump
// (MADV_DONTDUMP). Several secrets may share a page; a page stays locked until the last of them
// is released.
//
// Locking is bounded by the limit of locked memory (RLIMIT_MEMLOCK, 8 MiB by default on current
// Linux systems, 64 KiB on older ones). A small block (at most kSmallSecret bytes: keys,
// passphrases, contexts, one chunk of a strong vault) is always tried; when it cannot be locked,
// the program says so once on standard error and goes on with the block unlocked. A larger working
// buffer is locked only while it fits the room the limit leaves, keeping kSmallSecretRoom free
// for small blocks; one that does not fit (scrypt's 256 MiB, the buffers of a large document) goes
// unlocked without a word, as it must under the limit, its own pages only left out of core dumps:
// it is wiped when released all the same (the cryptographic library wipes scrypt's buffer).

#include <cstddef>
#include <functional>
#include <string_view>

namespace vorlix {

inline constexpr std::size_t kSmallSecret = 64 * 1024;
inline constexpr std::size_t kSmallSecretRoom = 1024 * 1024;

// Locks the pages of [data, data + size), as far as the limit allows. Every call is paired with
// UnlockSecretMemory on the same block before the memory is released. Thread-safe.
void LockSecretMemory(void* data, std::size_t size) noexcept;
void UnlockSecretMemory(void* data, std::size_t size) noexcept;

// The bytes of the pages locked by LockSecretMemory now.
std::size_t LockedSecretBytes() noexcept;

// Where the one report of a failure to lock goes: standard error, as "PROGRAM: MESSAGE", unless a
// test gives a receiver of its own. The report is made once per process, whichever receiver.
void SetSecretMemoryReport(std::function<void(std::string_view message)> receiver);

// Makes the C library's heap overwrite every block when it is freed (glibc's M_PERTURB). The
// toolkit holds the document's text in strings and buffers of its own, which it frees without
// wiping: so their bytes do not stay behind in freed memory, where a core or a swapped page would
// keep them. Large blocks are mapped for themselves and go back to the system whole when freed,
// so the cost is a fill of each small block. False when the heap offers no such thing (another C
// library, or a sanitizer's heap).
bool OverwriteFreedHeapBlocks() noexcept;

// Locks a block that lives as long as this object (a key held in a larger object, say).
class SecretMemoryLock {
public:
    SecretMemoryLock(void* data, std::size_t size) noexcept : data_(data), size_(size) {
        LockSecretMemory(data_, size_);
    }
    ~SecretMemoryLock() { UnlockSecretMemory(data_, size_); }
    SecretMemoryLock(const SecretMemoryLock&) = delete;
    SecretMemoryLock& operator=(const SecretMemoryLock&) = delete;

private:
    void* data_;
    std::size_t size_;
};

}  // namespace vorlix
