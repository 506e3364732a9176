/*
 * Looks for the age version line first, then for the armor line behind bounded whitespace; the
 * rest is classic.
 */
#include "format/vault_format.h"

#include "format/age/age_armor.h"
#include "format/age/age_header.h"

namespace vorlix {

VaultFormat DetectVaultFormat(std::string_view firstBytes) {
    if (firstBytes.starts_with(age::kVersionLinePrefix)) {
        return VaultFormat::Age;
    }
    std::size_t whitespace = 0;
    // May count one past the bound: 31 blanks stop at 31 and fail the test below.
    while (whitespace < firstBytes.size() && whitespace <= age::kArmorMaxLeadingWhitespace &&
           age::IsArmorWhitespace(firstBytes[whitespace])) {
        ++whitespace;
    }
    if (whitespace <= age::kArmorMaxLeadingWhitespace &&
        firstBytes.substr(whitespace).starts_with(age::kArmorBeginLine)) {
        return VaultFormat::Age;
    }
    return VaultFormat::Classic;
}

}  // namespace vorlix
