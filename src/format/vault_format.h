#pragma once

// Which of the two vault formats a file holds, told from its first bytes.

#include <cstddef>
#include <string_view>

namespace vorlix {

enum class VaultFormat { Classic, Age };

// How many first bytes of a file DetectVaultFormat needs (fewer when the file is shorter).
inline constexpr std::size_t kVaultFormatProbeLength = 64;

// The format of a vault file told from its first bytes: the armor's BEGIN line (after at most 30
// bytes of whitespace, as much as the opener accepts) or the start of the age version line
// ("age-encryption.org/", so that a later version is refused as such) make it an age vault (a
// classic vault text is Base64, which holds neither "-" nor "age-" at its start, so no classic
// vault is taken for one); anything else is a classic vault, read exactly as before.
VaultFormat DetectVaultFormat(std::string_view firstBytes);

}  // namespace vorlix
