#pragma once

// Paths as Windows' wide calls take them.

#include <filesystem>
#include <string>

namespace vorlix {

// The path absolute, with backslashes, and with the \\?\ prefix (\\?\UNC\ for a share) that lifts
// the limit of 260 characters; a path already in that form is kept as it is.
std::wstring WidePath(const std::filesystem::path& path);

}  // namespace vorlix
