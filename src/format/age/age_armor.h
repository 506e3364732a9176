#pragma once

// The text forms of the age format, inside the vault layer: strict Base64 (canonical, with or
// without "=" padding) and the ASCII armor, the strict PEM form (RFC 7468) that keeps a strong
// vault a text file. Not for use outside the age reader and writer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorlix::age {

inline constexpr std::string_view kArmorBeginLine = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEndLine = "-----END AGE ENCRYPTED FILE-----";
// An armor line holds 48 bytes as 64 characters; only the last line may be shorter.
inline constexpr std::size_t kArmorColumns = 64;
inline constexpr std::size_t kArmorLineBytes = 48;
// Whitespace before the BEGIN line: at most as much as lets the line still be seen among the
// first bytes that tell a vault's format, so every armored file the reader accepts is also told
// apart as one. (age writes none; a little, from an editor or a mail client, is tolerated.)
inline constexpr std::size_t kArmorMaxLeadingWhitespace = 30;
// Whitespace after the END line.
inline constexpr std::size_t kArmorMaxTrailingWhitespace = 1024;

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool IsArmorWhitespace(char byte) noexcept;

// Standard Base64 (RFC 4648, section 4) of bytes, with "=" padding when padded is true.
std::string EncodeBase64(std::span<const std::uint8_t> bytes, bool padded);
inline std::string EncodeBase64(std::string_view bytes, bool padded) {
    return EncodeBase64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                        padded);
}
// Decodes canonical standard Base64 and appends the bytes to out: padded text must be a whole
// number of four-character groups with exactly the padding its length needs; unpadded text must
// have none. Any other character, a length no encoding gives, or unused bits that are not zero
// (RFC 4648, section 3.5) make it false, with out as it was.
bool DecodeBase64(std::string_view text, bool padded, std::string& out);

// Reads the armor as it arrives, in pieces of any length, and appends the age file it holds to
// the string given: up to kArmorMaxLeadingWhitespace bytes of whitespace, the BEGIN line, lines of
// 64 characters of padded Base64 and a last one of 1 to 64, the END line, then at most
// kArmorMaxTrailingWhitespace bytes of whitespace. Lines end with LF or CR LF (the END line may
// also end the file). Anything else throws AgeFormatError when the byte that shows it arrives.
class ArmorDecoder {
public:
    void Add(std::string_view text, std::string& decoded);
    // The end of the text: throws AgeFormatError when the END line has not come.
    void Finish(std::string& decoded);

private:
    enum class Stage { Leading, Begin, Lines, Trailing };
    void Line(std::string& decoded);

    Stage stage_ = Stage::Leading;
    std::size_t whitespace_ = 0;
    bool lastLineSeen_ = false;
    std::string line_;
};

// Writes the armor: Add the age file's bytes in order, then Finish; each call appends the text
// it completes to the string given, the BEGIN line with the first. Lines end with LF.
class ArmorEncoder {
public:
    void Add(std::string_view bytes, std::string& text);
    void Finish(std::string& text);

private:
    bool begun_ = false;
    std::string pending_;  // fewer than kArmorLineBytes bytes not yet on a line
};

}  // namespace vorlix::age
