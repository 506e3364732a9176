#pragma once

// Where the cryptographic library (OpenSSL's libcrypto) takes its memory. scrypt's working buffer
// is large (256 MiB at the work factor of new strong vaults) and read in random order: in the
// kernel's ordinary 4 KiB pages it costs some 65,000 page faults and a TLB miss on nearly every
// access, about as much time as the derivation itself. Taken in memory that the kernel may back
// with 2 MiB pages (transparent huge pages, where the system allows them on request), the same
// derivation takes about half the time.
//
// Every block the library takes is kept out of swap as far as the limit of locked memory allows
// (secret_memory.h): its contexts hold keys. scrypt's 256 MiB cannot be locked under the usual
// limit; the library wipes it when the derivation ends.

namespace vorlix {

// Has the library take every buffer of kLargeCryptoBuffer bytes or more from a mapping of its own
// that asks for huge pages, and the rest from malloc as before. Must run before the library's
// first allocation, at the start of main: once the library has allocated from its own allocator
// it refuses another, and this throws std::logic_error.
void UseHugePagesForLargeCryptoBuffers();

inline constexpr unsigned long kLargeCryptoBuffer = 16ul * 1024 * 1024;

}  // namespace vorlix
