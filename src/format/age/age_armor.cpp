/*
 * Turns bytes into strict Base64 and back, and carries an age file as armored text on top of that.
 * ArmorDecoder gathers text in line_ until a line feed comes, then Line checks the line against
 * the current stage and appends its bytes to the caller's string. ArmorEncoder goes the other way,
 * holding bytes back until they fill a line. Both keep state between calls, so pieces go to Add in
 * order and Finish comes once at the end.
 */
#include "format/age/age_armor.h"

#include <array>

#include "format/exceptions.h"
#include "format/vault_format.h"

namespace vorlix::age {

namespace {

// 30 bytes of whitespace and the 34 characters of the BEGIN line make 64; changing one of the
// constants alone stops the build.
static_assert(kArmorMaxLeadingWhitespace + kArmorBeginLine.size() == kVaultFormatProbeLength,
              "the BEGIN line after the most leading whitespace must lie within the probe");

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A data line with its CR: one longer than this cannot be part of a sound armor.
constexpr std::size_t kLongestLine = kArmorColumns + 1;

// Bytes outside the alphabet, "=" among them, map to -1, so one lookup both decodes and rejects.
constexpr std::array<std::int8_t, 256> DecodingTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> kDecoding = DecodingTable();

}  // namespace

bool IsArmorWhitespace(char byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes, bool padded) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (const int shift : {18, 12, 6, 0}) {
            text += kAlphabet[(group >> shift) & 63];
        }
    }
    // One byte left gives two characters, two bytes give three: 0x41 becomes "QQ==" padded and
    // "QQ" unpadded. The unused low bits stay zero, as DecodeBase64 demands.
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2) {
            group |= bytes[i + 1] << 8;
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        if (rest == 2) {
            text += kAlphabet[(group >> 6) & 63];
        }
        if (padded) {
            text.append(3 - rest, '=');
        }
    }
    return text;
}

bool DecodeBase64(std::string_view text, bool padded, std::string& out) {
    if (padded) {
        if (text.size() % 4 != 0) {
            return false;
        }
        std::size_t padding = 0;
        // A third "=" stays in the text and fails the table lookup below, so "A===" is refused.
        while (padding < 2 && !text.empty() && text.back() == '=') {
            text.remove_suffix(1);
            ++padding;
        }
        // Two "=" leave 2 characters of the last group, one leaves 3; none, a whole group.
        if ((text.size() + padding) % 4 != 0) {
            return false;
        }
    }
    // One character left over carries 6 bits, too few for a byte. Empty text passes and appends
    // nothing.
    const std::size_t rest = text.size() % 4;
    if (rest == 1) {
        return false;
    }
    // Bytes are appended as groups complete, so a later failure cuts out back to this length and
    // keeps what the caller had in it.
    const std::size_t start = out.size();
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int8_t value = kDecoding[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            out.resize(start);
            return false;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
        }
    }
    // The bits of the last character that no byte uses must be zero: only then is the text the
    // one encoding of its bytes.
    if (rest == 2) {
        // Two characters hold 12 bits, 8 for the byte and 4 spare: "QQ" gives 0x410 and decodes to
        // 0x41, while "QR" gives 0x411 and is refused.
        if ((group & 0xF) != 0) {
            out.resize(start);
            return false;
        }
        out += static_cast<char>(group >> 4);
    } else if (rest == 3) {
        if ((group & 0x3) != 0) {
            out.resize(start);
            return false;
        }
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    }
    return true;
}

void ArmorDecoder::Add(std::string_view text, std::string& decoded) {
    while (!text.empty()) {
        if (stage_ == Stage::Leading || stage_ == Stage::Trailing) {
            const bool leading = stage_ == Stage::Leading;
            const std::size_t allowed =
                leading ? kArmorMaxLeadingWhitespace : kArmorMaxTrailingWhitespace;
            while (!text.empty() && IsArmorWhitespace(text.front())) {
                // The count carries over between calls, so whitespace split over several pieces
                // meets the same limit; the 31st leading byte throws.
                if (++whitespace_ > allowed) {
                    throw AgeFormatError(leading ? "too much whitespace before the armor"
                                                 : "too much whitespace after the armor");
                }
                text.remove_prefix(1);
            }
            if (text.empty()) {
                return;
            }
            if (!leading) {
                throw AgeFormatError("data after the armor's end line");
            }
            stage_ = Stage::Begin;
        }
        const std::size_t end = text.find('\n');
        const std::string_view part = text.substr(0, end);
        // Checked before appending, so line_ stays within 65 bytes even when no line feed arrives.
        if (line_.size() + part.size() > kLongestLine) {
            throw AgeFormatError("armor line too long");
        }
        line_.append(part);
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
        Line(decoded);
    }
}

void ArmorDecoder::Finish(std::string& decoded) {
    // The END line may end the file without a line feed.
    if ((stage_ == Stage::Begin || stage_ == Stage::Lines) && !line_.empty()) {
        Line(decoded);
    }
    // A BEGIN or data line without its line feed also goes through Line above, but leaves the
    // stage short of Trailing and so throws here.
    if (stage_ != Stage::Trailing) {
        throw AgeFormatError(stage_ == Stage::Leading ? "no armor" : "armor without its end line");
    }
}

void ArmorDecoder::Line(std::string& decoded) {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (stage_ == Stage::Begin) {
        if (line != kArmorBeginLine) {
            throw AgeFormatError("not an armored age file");
        }
        stage_ = Stage::Lines;
    } else if (line == kArmorEndLine) {
        stage_ = Stage::Trailing;
        // The same counter served the leading whitespace. The line feed ending the END line is
        // consumed with that line and not counted.
        whitespace_ = 0;
    } else {
        if (lastLineSeen_) {
            throw AgeFormatError("armor line after the short last line");
        }
        if (line.empty() || line.size() > kArmorColumns) {
            throw AgeFormatError("armor line of the wrong length");
        }
        const std::size_t before = decoded.size();
        if (!DecodeBase64(line, /*padded=*/true, decoded)) {
            throw AgeFormatError("armor line is not canonical Base64");
        }
        // Decoded bytes are compared, not columns: 64 characters ending in "=" give only 47 bytes,
        // so such a line must be the last one too.
        lastLineSeen_ = decoded.size() - before < kArmorLineBytes;
    }
    line_.clear();
}

void ArmorEncoder::Add(std::string_view bytes, std::string& text) {
    if (!begun_) {
        text.append(kArmorBeginLine).append("\n");
        begun_ = true;
    }
    while (!bytes.empty()) {
        // Tops pending_ up to 48 bytes at most: 100 bytes given to a new encoder write two lines
        // and leave 4 waiting.
        const std::size_t take = std::min(bytes.size(), kArmorLineBytes - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() == kArmorLineBytes) {
            text.append(EncodeBase64(pending_, /*padded=*/true)).append("\n");
            pending_.clear();
        }
    }
}

void ArmorEncoder::Finish(std::string& text) {
    // Writes the BEGIN line if no bytes ever came, so empty input still gives both marker lines.
    // begun_ is not reset, so one encoder writes one armor.
    Add({}, text);
    if (!pending_.empty()) {
        text.append(EncodeBase64(pending_, /*padded=*/true)).append("\n");
        pending_.clear();
    }
    text.append(kArmorEndLine).append("\n");
}

}  // namespace vorlix::age
