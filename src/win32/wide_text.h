#pragma once

// Texts between the program's UTF-8 bytes and the UTF-16 of Windows' wide functions.

#include <string>
#include <string_view>

namespace vorlix::win32 {

// For showing: a byte sequence that is not UTF-8 shows as U+FFFD where it breaks, so a message
// naming a file of any name still reaches the user.
std::wstring Widen(std::string_view utf8);

// For what the user typed (a passphrase, a search text): the exact UTF-8 of text. Throws
// std::runtime_error for a lone surrogate, which no UTF-8 can carry. Every intermediate copy is
// wiped.
std::string Narrow(std::wstring_view text);

// Overwrites the whole buffer of a wide string and leaves it empty.
void WipeWide(std::wstring& text) noexcept;

}  // namespace vorlix::win32
