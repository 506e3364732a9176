#pragma once

// The textual header of an age file (version 1), inside the vault layer: read line by line as it
// arrives, by the grammar of the format, and written for the one stanza a strong vault has. Not for
// use outside the age reader and writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::age {

inline constexpr std::string_view kVersionLinePrefix = "age-encryption.org/";
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1";
// Far more than any header of a few stanzas needs; a file that goes on longer is not read on.
inline constexpr std::size_t kMaxHeaderLength = 64 * 1024;

struct Stanza {
    std::vector<std::string> arguments;  // the type first; at least one
    std::string body;                    // decoded
};

struct Header {
    std::vector<Stanza> stanzas;  // at least one
    std::string macInput;         // the header from its start up to and including "---"
    std::array<std::uint8_t, 32> mac{};
};

// Takes the file's bytes from its start until the header is complete: the version line, one or
// more stanzas (an argument line "-> " with arguments of visible ASCII separated by single spaces,
// then body lines of canonical unpadded Base64, 64 columns but the last, which is shorter and may
// be empty), and the MAC line "--- " with 43 characters. Each line ends with LF. Anything else
// throws AgeFormatError.
class HeaderReader {
public:
    // How many of bytes belong to the header: all of them while it is incomplete, fewer once its
    // MAC line has ended (the rest is the payload).
    std::size_t Add(std::string_view bytes);
    bool Complete() const noexcept { return expect_ == Expect::Nothing; }
    const Header& Result() const noexcept { return header_; }

private:
    enum class Expect { Version, StanzaOrMac, Body, Nothing };
    void Line(std::string_view line);

    Expect expect_ = Expect::Version;
    std::string text_;      // the header so far, up to the line being read
    std::string line_;      // the line being read
    std::string bodyText_;  // the Base64 of the stanza being read
    Header header_;
};

// The one scrypt stanza of a strong vault's header, its arguments judged.
struct ScryptStanza {
    std::array<std::uint8_t, 16> salt{};
    int workFactor = 0;     // a decimal from 1 up, not yet held against any bound
    std::string_view body;  // the file key as wrapped (32 bytes), within the header given
};

// Reads the stanza of a complete header: a header without an scrypt stanza has an unsupported
// recipient, an scrypt stanza must stand alone (a passphrase file is authenticated only when
// nobody else could have made it), and its salt, work factor and body must have the format's
// shape. Anything else throws AgeFormatError. The work factor's bound is the caller's, checked
// before anything is derived.
ScryptStanza ReadScryptStanza(const Header& header);

// The header of a strong vault: one scrypt stanza with salt and work factor and body (the file key
// as wrapped), up to and including "---"; the MAC line's rest (" ", the MAC, LF) is the writer's.
std::string ScryptHeaderMacInput(const std::array<std::uint8_t, 16>& salt, int workFactor,
                                 std::string_view wrappedFileKey);

}  // namespace vorlix::age
