#pragma once

// Where the cryptographic library (OpenSSL's libcrypto) takes its memory. scrypt's working buffer
// is large (256 MiB at the work factor of new strong vaults) and read in random order: in the
// kernel's ordinary 4 KiB pages it costs some 65,000 page faults and a TLB miss on nearly every
// access, about as much time as the derivation itself. Taken in memory that the kernel may back
// with 2 MiB pages (transparent huge pages, where the system allows them on request), the same
// derivation takes about half the time. The large plain buffers of a vault text ask for large
// pages here too, so that one place asks the kernel for them.

#include <cstddef>

namespace vorlix {

// Has the library take every buffer of kLargeCryptoBuffer bytes or more from a mapping of its own
// that asks for huge pages, and the rest from malloc as before. Must run before the library's
// first allocation, at the start of main: once the library has allocated from its own allocator
// it refuses another, and this throws std::logic_error.
void UseHugePagesForLargeCryptoBuffers();

// Keeps the library's own state until the process is gone, instead of having exit() tear it down:
// a key derivation that an ending program no longer waits for may still be running on a thread
// of its own then, and the library must not be dismantled under it. Must run before the library
// is first used, right after UseHugePagesForLargeCryptoBuffers; false when the library cannot
// start.
[[nodiscard]] bool KeepCryptoLibraryToTheEnd() noexcept;

inline constexpr unsigned long kLargeCryptoBuffer = 16ul * 1024 * 1024;

// Asks the system to back a large buffer with large memory pages before it is first written. Where
// the first touch of each small page is costly (as in virtual machines), this makes a fresh buffer
// of many megabytes cheap to fill. Buffers below a few megabytes, and systems without the feature,
// are left as they are.
void PreferLargePages(void* data, std::size_t size) noexcept;

}  // namespace vorlix
