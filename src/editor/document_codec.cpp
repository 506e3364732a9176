#include "editor/document_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "crypto/secure_wipe.h"

namespace vorlix {

namespace {

using Byte = unsigned char;

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same value, so every byte has a
// character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The character of every byte: the bytes outside 0x80 to 0x9F are the characters of their value.
constexpr std::array<char16_t, 256> kWindows1252 = [] {
    std::array<char16_t, 256> characters{};
    for (std::size_t byte = 0; byte < characters.size(); ++byte) {
        characters[byte] = byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80]
                                                        : static_cast<char16_t>(byte);
    }
    return characters;
}();

std::optional<char> CharToWindows1252(char16_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<char>(code);
    }
    const auto* found = std::find(kWindows1252High.begin(), kWindows1252High.end(), code);
    if (found == kWindows1252High.end()) {
        return std::nullopt;
    }
    return static_cast<char>(0x80 + (found - kWindows1252High.begin()));
}

// Plain ASCII, the bulk of most documents, is read a machine word at a time: eight bytes, or
// four UTF-16 characters.
constexpr std::uint64_t kByteOnes = 0x0101010101010101;
constexpr std::uint64_t kByteHighBits = 0x8080808080808080;
constexpr std::uint64_t kUnitOnes = 0x0001000100010001;
constexpr std::uint64_t kUnitHighBits = 0x8000800080008000;

template <class T>
std::uint64_t LoadWord(const T* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of each byte of word that is value. A byte that differs has a bit set in match:
// its low seven bits carry into its high bit, never into the next byte.
std::uint64_t ByteMatches(std::uint64_t word, Byte value) {
    const std::uint64_t match = word ^ (kByteOnes * value);
    return ~(((match & ~kByteHighBits) + ~kByteHighBits) | match) & kByteHighBits;
}

// The high bit of each of the four UTF-16 characters of word that is value, the same way.
std::uint64_t UnitMatches(std::uint64_t word, char16_t value) {
    const std::uint64_t match = word ^ (kUnitOnes * value);
    return ~(((match & ~kUnitHighBits) + ~kUnitHighBits) | match) & kUnitHighBits;
}

// The high bit of each of the four UTF-16 characters of word that is not ASCII: bits 7 to 14 of a
// character carry into its bit 15, never into the next character.
std::uint64_t UnitsAboveAscii(std::uint64_t word) {
    return (word | ((word & 0x7F807F807F807F80) + 0x7FFF7FFF7FFF7FFF)) & kUnitHighBits;
}

// How many bytes of a word, in memory order, lie before the first one whose bit is set in stops.
int BytesBefore(std::uint64_t stops) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::countr_zero(stops) / 8;
    } else {
        return std::countl_zero(stops) / 8;
    }
}

bool IsContinuation(Byte byte) {
    return (byte & 0xC0) == 0x80;
}

bool IsSurrogate(char16_t code) {
    return (code & 0xF800) == 0xD800;
}

// The length of the strict UTF-8 sequence at in, whose first byte is above 0x7F, or 0 when no
// valid sequence starts there. The second byte's range rules out overlong forms, encoded
// surrogates and code points above U+10FFFF.
std::size_t SequenceLength(const Byte* in, const Byte* end) {
    const Byte lead = in[0];
    const auto left = static_cast<std::size_t>(end - in);
    if (lead < 0xC2) {
        return 0;  // a continuation byte, or an overlong form of ASCII
    }
    if (lead < 0xE0) {
        return left >= 2 && IsContinuation(in[1]) ? 2 : 0;
    }
    if (lead < 0xF0) {
        if (left < 3 || !IsContinuation(in[2])) {
            return 0;
        }
        const Byte low = lead == 0xE0 ? 0xA0 : 0x80;
        const Byte high = lead == 0xED ? 0x9F : 0xBF;
        return in[1] >= low && in[1] <= high ? 3 : 0;
    }
    if (lead < 0xF5) {
        if (left < 4 || !IsContinuation(in[2]) || !IsContinuation(in[3])) {
            return 0;
        }
        const Byte low = lead == 0xF0 ? 0x90 : 0x80;
        const Byte high = lead == 0xF4 ? 0x8F : 0xBF;
        return in[1] >= low && in[1] <= high ? 4 : 0;
    }
    return 0;
}

// Puts the line break at in, a CR, as one '\n' and steps over it and an LF behind it.
void JoinLineBreak(const Byte*& in, const Byte* end, char16_t*& out) {
    *out++ = u'\n';
    ++in;
    if (in != end && *in == '\n') {
        ++in;
    }
}

struct Utf8Pass {
    char16_t* end;  // of what was written
    bool valid;
};

// Decodes strict UTF-8 and joins its line breaks in the same pass; stops at the first byte that
// is not part of a valid sequence.
Utf8Pass DecodeUtf8(const Byte* in, const Byte* const end, char16_t* out) {
    while (true) {
        while (end - in >= 8) {
            const std::uint64_t word = LoadWord(in);
            const std::uint64_t stops = (word & kByteHighBits) | ByteMatches(word, '\r');
            if (stops == 0) {
                for (int i = 0; i < 8; ++i) {
                    out[i] = in[i];
                }
                in += 8;
                out += 8;
                continue;
            }
            // The ASCII before a CR or a byte above 0x7F is taken with the word.
            const int run = BytesBefore(stops);
            for (int i = 0; i < run; ++i) {
                out[i] = in[i];
            }
            in += run;
            out += run;
            break;
        }
        if (in == end) {
            return {out, true};
        }
        const Byte lead = *in;
        if (lead == '\r') {
            JoinLineBreak(in, end, out);
            continue;
        }
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
            continue;
        }
        switch (SequenceLength(in, end)) {
            case 2:
                *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[1] & 0x3F));
                in += 2;
                break;
            case 3:
                *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) |
                                               (in[2] & 0x3F));
                in += 3;
                break;
            case 4: {
                const std::uint32_t code = (((lead & 0x07U) << 18) | ((in[1] & 0x3FU) << 12) |
                                            ((in[2] & 0x3FU) << 6) | (in[3] & 0x3FU)) -
                                           0x10000;
                *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
                *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
                in += 4;
                break;
            }
            default:
                return {out, false};
        }
    }
}

// Every byte as its Windows-1252 character, line breaks joined.
char16_t* DecodeWindows1252(const Byte* in, const Byte* const end, char16_t* out) {
    while (in != end) {
        if (*in == '\r') {
            JoinLineBreak(in, end, out);
        } else {
            *out++ = kWindows1252[*in++];
        }
    }
    return out;
}

std::optional<std::string> EncodeWindows1252(std::u16string_view text) {
    std::string bytes(
        text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')), '\0');
    char* out = bytes.data();
    for (const char16_t character : text) {
        if (character == u'\n') {
            *out++ = '\r';
            *out++ = '\n';
            continue;
        }
        const std::optional<char> byte = CharToWindows1252(character);
        if (!byte) {
            SecureWipe(bytes);
            return std::nullopt;
        }
        *out++ = *byte;
    }
    return bytes;
}

std::string EncodeUtf8(std::u16string_view text) {
    // The exact size first, so the bytes are written once into a buffer of their own size: one
    // to three bytes a character, one more for each LF's CR, and four for a surrogate pair.
    // Counted in pieces small enough for 32-bit sums, which the compiler keeps in vector lanes.
    constexpr std::size_t kCountPiece = std::size_t{1} << 28;
    std::size_t size = 0;
    std::size_t surrogates = 0;
    for (std::size_t start = 0; start < text.size(); start += kCountPiece) {
        std::uint32_t pieceSize = 0;
        std::uint32_t pieceSurrogates = 0;
        for (const char16_t code : text.substr(start, kCountPiece)) {
            pieceSize += 1 + std::uint32_t{code >= 0x80} + std::uint32_t{code >= 0x800} +
                         std::uint32_t{code == u'\n'};
            pieceSurrogates += std::uint32_t{IsSurrogate(code)};
        }
        size += pieceSize;
        surrogates += pieceSurrogates;
    }
    // Counted as if every surrogate were half of a pair; a lone one ends the writing before it.
    size -= surrogates;
    std::string bytes(size, '\0');
    auto* out = reinterpret_cast<Byte*>(bytes.data());
    const char16_t* in = text.data();
    const char16_t* const end = in + text.size();
    while (in != end) {
        while (end - in >= 4) {
            const std::uint64_t word = LoadWord(in);
            const std::uint64_t stops = UnitsAboveAscii(word) | UnitMatches(word, u'\n');
            // The ASCII before an LF or a character above 0x7F is taken with the word.
            if (stops == 0) {
                for (int i = 0; i < 4; ++i) {
                    out[i] = static_cast<Byte>(in[i]);
                }
                in += 4;
                out += 4;
                continue;
            }
            const int run = BytesBefore(stops) / 2;
            for (int i = 0; i < run; ++i) {
                out[i] = static_cast<Byte>(in[i]);
            }
            in += run;
            out += run;
            break;
        }
        if (in == end) {
            break;
        }
        const char16_t code = *in++;
        if (code < 0x80) {
            if (code == u'\n') {
                *out++ = '\r';
            }
            *out++ = static_cast<Byte>(code);
        } else if (code < 0x800) {
            *out++ = static_cast<Byte>(0xC0 | (code >> 6));
            *out++ = static_cast<Byte>(0x80 | (code & 0x3F));
        } else if (!IsSurrogate(code)) {
            *out++ = static_cast<Byte>(0xE0 | (code >> 12));
            *out++ = static_cast<Byte>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<Byte>(0x80 | (code & 0x3F));
        } else {
            if (code >= 0xDC00 || in == end || *in < 0xDC00 || *in > 0xDFFF) {
                SecureWipe(bytes);
                throw std::runtime_error("The document holds a character that cannot be saved");
            }
            const std::uint32_t point =
                0x10000 + ((std::uint32_t{code} - 0xD800) << 10) + (std::uint32_t{*in++} - 0xDC00);
            *out++ = static_cast<Byte>(0xF0 | (point >> 18));
            *out++ = static_cast<Byte>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<Byte>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<Byte>(0x80 | (point & 0x3F));
        }
    }
    return bytes;
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* in = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = in + bytes.size();
    while (in != end) {
        while (end - in >= 8 && (LoadWord(in) & kByteHighBits) == 0) {
            in += 8;
        }
        if (in == end) {
            break;
        }
        if (*in < 0x80) {
            ++in;
            continue;
        }
        const std::size_t length = SequenceLength(in, end);
        if (length == 0) {
            return false;
        }
        in += length;
    }
    return true;
}

DecodedLength DecodeDocumentInto(std::string_view bytes, std::span<char16_t> buffer) {
    if (buffer.size() < bytes.size()) {
        throw std::length_error("The buffer is too small for the document");
    }
    const auto* in = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = in + bytes.size();
    char16_t* const begin = buffer.data();
    const Utf8Pass utf8 = DecodeUtf8(in, end, begin);
    if (utf8.valid) {
        return {static_cast<std::size_t>(utf8.end - begin), DocumentEncoding::Utf8};
    }
    char16_t* const decoded = DecodeWindows1252(in, end, begin);
    // The UTF-8 pass gives at most one character for each byte it read, so the Windows-1252 one
    // wrote over all of it; what lies behind either held characters of the document.
    std::fill(decoded, std::max(decoded, utf8.end), u'\0');
    return {static_cast<std::size_t>(decoded - begin), DocumentEncoding::Windows1252};
}

DecodedDocument DecodeDocument(std::string_view bytes) {
    DecodedDocument decoded;
    decoded.text.resize(bytes.size());
    const DecodedLength length = DecodeDocumentInto(bytes, decoded.text);
    decoded.text.resize(length.length);
    decoded.encoding = length.encoding;
    return decoded;
}

std::string EncodeDocument(std::u16string_view text, DocumentEncoding& encoding) {
    if (encoding == DocumentEncoding::Windows1252) {
        std::optional<std::string> bytes = EncodeWindows1252(text);
        // Bytes that are valid UTF-8 would open as UTF-8 next time and show other characters;
        // pure ASCII reads the same either way.
        if (bytes && (IsAscii(*bytes) || !IsValidUtf8(*bytes))) {
            return std::move(*bytes);
        }
        if (bytes) {
            SecureWipe(*bytes);
        }
        encoding = DocumentEncoding::Utf8;
    }
    return EncodeUtf8(text);
}

}  // namespace vorlix
