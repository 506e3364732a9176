// The digest of the other-writer fingerprint in a Windows build, which has no libxxhash to link:
// the library's one-file implementation, from its headers.
#define XXH_IMPLEMENTATION
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
