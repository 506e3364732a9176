/*
 * Reads the text header at the start of an age file and composes the header of a passphrase file.
 * HeaderReader::Add cuts the incoming bytes at line feeds and gives each line to Line, where
 * expect_ decides what may come next, until the MAC line completes the header. ReadScryptStanza
 * then takes the finished Header and extracts what is needed to unwrap the file key.
 * ScryptHeaderMacInput builds the same bytes that the reader would collect in macInput for such a
 * header, so both sides can compute the MAC over identical text.
 */
#include "format/age/age_header.h"

#include <algorithm>
#include <optional>

#include "format/age/age_armor.h"
#include "format/exceptions.h"

namespace vorlix::age {

namespace {

constexpr std::string_view kStanzaPrefix = "-> ";
constexpr std::string_view kMacPrefix = "---";
// A 32-byte MAC without padding: 30 bytes make 40 characters and the 2 left make 3.
constexpr std::size_t kMacBase64Length = 43;
// A stanza body line holds 48 bytes as 64 characters; the last line is shorter.
constexpr std::size_t kBodyColumns = 64;

constexpr std::string_view kScryptType = "scrypt";
// The longest work factor text that still fits an int: nine digits.
constexpr std::size_t kMaxWorkFactorDigits = 9;
// The wrapped file key: 16 bytes and the 16-byte tag.
constexpr std::size_t kWrappedFileKeyLength = 32;

// The work factor of an scrypt stanza: a decimal without leading zeros ("0" included), short
// enough to be an int.
std::optional<int> ParseWorkFactor(std::string_view text) {
    // The first digit must be 1 to 9, so "0", "018" and signs are refused. Nine digits reach at
    // most 999999999, which keeps the sum below from overflowing a 32-bit int.
    if (text.empty() || text.size() > kMaxWorkFactorDigits || text.front() < '1' ||
        text.front() > '9' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
    }
    return value;
}

bool IsVisible(char byte) {
    return byte >= 0x21 && byte <= 0x7E;
}

// Splits at single spaces. A doubled, leading or trailing space leaves an empty argument and
// throws, as does empty text, so the list returned has at least one entry and callers may read the
// first unchecked.
std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    for (;;) {
        const std::size_t space = text.find(' ');
        const std::string_view argument = text.substr(0, space);
        if (argument.empty() || !std::all_of(argument.begin(), argument.end(), IsVisible)) {
            throw AgeFormatError("malformed stanza argument");
        }
        arguments.emplace_back(argument);
        if (space == std::string_view::npos) {
            return arguments;
        }
        text.remove_prefix(space + 1);
    }
}

}  // namespace

std::size_t HeaderReader::Add(std::string_view bytes) {
    std::size_t taken = 0;
    while (!Complete() && taken < bytes.size()) {
        const std::string_view rest = bytes.substr(taken);
        const std::size_t end = rest.find('\n');
        const std::string_view part = rest.substr(0, end);
        // Counts finished lines, the line being read and the new part together, before anything is
        // stored. Reaching the limit already throws, which leaves room for the line feed appended
        // below.
        if (text_.size() + line_.size() + part.size() >= kMaxHeaderLength) {
            throw AgeFormatError("header too long");
        }
        line_.append(part);
        if (end == std::string_view::npos) {
            return bytes.size();
        }
        taken += end + 1;
        // Line runs before the line joins text_, so at the MAC line text_ holds just the lines
        // before it, as macInput needs. line_ is cleared last because Line works on a view of it.
        Line(line_);
        text_.append(line_).append("\n");
        line_.clear();
    }
    // The index of the first payload byte once the header is complete; a call after that takes
    // nothing and returns 0.
    return taken;
}

void HeaderReader::Line(std::string_view line) {
    switch (expect_) {
        case Expect::Version:
            if (!line.starts_with(kVersionLinePrefix)) {
                throw AgeFormatError("not an age file");
            }
            if (line != kVersionLine) {
                throw AgeFormatError("unsupported age version");
            }
            expect_ = Expect::StanzaOrMac;
            return;
        case Expect::StanzaOrMac:
            if (line.starts_with(kMacPrefix)) {
                if (header_.stanzas.empty()) {
                    throw AgeFormatError("header without a recipient stanza");
                }
                std::string mac;
                // The length is tested first, so the index and substr that follow stay within the
                // line. The decoded size must match too, since the copy below writes into a fixed
                // array.
                if (line.size() != kMacPrefix.size() + 1 + kMacBase64Length ||
                    line[kMacPrefix.size()] != ' ' ||
                    !DecodeBase64(line.substr(kMacPrefix.size() + 1), /*padded=*/false, mac) ||
                    mac.size() != header_.mac.size()) {
                    throw AgeFormatError("malformed header MAC line");
                }
                std::copy(mac.begin(), mac.end(), header_.mac.begin());
                header_.macInput = text_;
                header_.macInput.append(kMacPrefix);
                expect_ = Expect::Nothing;
                return;
            }
            if (!line.starts_with(kStanzaPrefix)) {
                throw AgeFormatError("malformed header line");
            }
            header_.stanzas.push_back({SplitArguments(line.substr(kStanzaPrefix.size())), {}});
            expect_ = Expect::Body;
            return;
        case Expect::Body:
            if (line.size() > kBodyColumns) {
                throw AgeFormatError("stanza body line too long");
            }
            bodyText_.append(line);
            // A full line means another must follow, so a body that is a multiple of 48 bytes ends
            // with an empty line: 48 bytes are one line of 64 characters and then an empty one.
            if (line.size() == kBodyColumns) {
                return;
            }
            // Every line before the last holds 48 bytes whole, so the body decodes as one text.
            if (!DecodeBase64(bodyText_, /*padded=*/false, header_.stanzas.back().body)) {
                throw AgeFormatError("stanza body is not canonical Base64");
            }
            bodyText_.clear();
            expect_ = Expect::StanzaOrMac;
            return;
        // Not reached through Add, whose loop stops once the header is complete.
        case Expect::Nothing:
            return;
    }
}

ScryptStanza ReadScryptStanza(const Header& header) {
    // Looks through all stanzas, not just the first, so that an scrypt stanza mixed with others
    // gets its own error instead of passing for an unsupported recipient.
    const bool scrypt =
        std::any_of(header.stanzas.begin(), header.stanzas.end(),
                    [](const Stanza& s) { return s.arguments[0] == kScryptType; });
    if (!scrypt) {
        throw AgeFormatError("unsupported recipient");
    }
    if (header.stanzas.size() != 1) {
        throw AgeFormatError("an scrypt stanza with other stanzas");
    }
    const Stanza& stanza = header.stanzas.front();
    // The type, the salt and the work factor.
    if (stanza.arguments.size() != 3) {
        throw AgeFormatError("malformed scrypt stanza");
    }
    ScryptStanza result;
    std::string saltBytes;
    if (!DecodeBase64(stanza.arguments[1], /*padded=*/false, saltBytes) ||
        saltBytes.size() != result.salt.size()) {
        throw AgeFormatError("malformed scrypt salt");
    }
    std::copy(saltBytes.begin(), saltBytes.end(), result.salt.begin());
    const std::optional<int> workFactor = ParseWorkFactor(stanza.arguments[2]);
    if (!workFactor) {
        throw AgeFormatError("malformed scrypt work factor");
    }
    // Checked before decrypting, so a body of another length tells nothing by how it fails.
    if (stanza.body.size() != kWrappedFileKeyLength) {
        throw AgeFormatError("scrypt stanza body of the wrong length");
    }
    result.workFactor = *workFactor;
    // A view into the header's stanza, not a copy: the Header must outlive the result and stay
    // unchanged while it is used.
    result.body = stanza.body;
    return result;
}

std::string ScryptHeaderMacInput(const std::array<std::uint8_t, 16>& salt, int workFactor,
                                 std::string_view wrappedFileKey) {
    std::string header(kVersionLine);
    header.append("\n").append(kStanzaPrefix).append("scrypt ");
    // The 16 salt bytes become 22 characters without padding, the form ReadScryptStanza decodes.
    header.append(EncodeBase64(salt, /*padded=*/false));
    header.append(" ").append(std::to_string(workFactor)).append("\n");
    // 32 bytes are 43 characters: the body's one line is its short last line.
    header.append(EncodeBase64(wrappedFileKey, /*padded=*/false)).append("\n");
    header.append(kMacPrefix);
    return header;
}

}  // namespace vorlix::age
