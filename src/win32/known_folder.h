#pragma once

// The user's folders as Windows names them (the profile, the roaming application data): wherever
// the user or an administrator moved them, never guessed from environment variables.

#include <windows.h>
// After windows.h, which it builds on.
#include <shtypes.h>

#include <filesystem>

namespace vorlix::win32 {

// The folder Windows knows as id; empty when Windows cannot say.
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id);

}  // namespace vorlix::win32
