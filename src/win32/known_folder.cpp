#include "win32/known_folder.h"

// After windows.h, which they build on.
#include <shlobj.h>

namespace vorlix::win32 {

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    std::filesystem::path path;
    if (SUCCEEDED(result)) {
        path = folder;
    }
    // Freed whether or not the call succeeded, as the call asks.
    CoTaskMemFree(folder);
    return path;
}

}  // namespace vorlix::win32
