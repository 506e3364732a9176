/*
 * Converts between UTF-8 and UTF-16 by calling the Windows conversion twice, first without a
 * buffer to learn the length, then into a string of that length. Empty text returns early, since
 * those calls reject a length of zero.
 */
#include "win32/wide_text.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

#include "crypto/secure_wipe.h"

namespace vorlix::win32 {

namespace {

int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("The text is too long for the window system");
    }
    return static_cast<int>(size);
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = CheckedLength(utf8.size());
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wide <= 0) {
        throw std::runtime_error("The text cannot be shown");
    }
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), wide);
    return text;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = CheckedLength(text.size());
    // With this flag a lone surrogate yields 0 bytes and so reaches the throw below; without it,
    // U+FFFD would silently take its place.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        throw std::runtime_error("The text holds a character that UTF-8 cannot carry");
    }
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), bytes,
                        nullptr, nullptr);
    return utf8;
}

void WipeWide(std::wstring& text) noexcept {
    // Growing to the capacity does not reallocate, and it brings characters left behind by a
    // longer earlier text into the range that is wiped.
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

}  // namespace vorlix::win32
