#pragma once

// What can be told of a strong vault (age_vault.h) without its passphrase: the armor from end to
// end, when the file is armored, the header up to its MAC line, with its one scrypt stanza and
// the work factor that stanza asks for, and the payload's length (CheckAgePayloadLength). The MAC
// and the payload's bytes are authenticated with the key, so only a passphrase can check them.

#include <memory>
#include <string_view>

namespace vorlix {

class AgeLayoutChecker {
public:
    AgeLayoutChecker();
    AgeLayoutChecker(const AgeLayoutChecker&) = delete;
    AgeLayoutChecker& operator=(const AgeLayoutChecker&) = delete;
    ~AgeLayoutChecker();

    // The file's bytes, in pieces of any length. A damaged armor or header, or a payload of a
    // length no sound vault has, throws AgeFormatError as opening would, from the Add that brings
    // it or from Finish; a work factor above kAgeMaxWorkFactor throws AgeWorkFactorError.
    void Add(std::string_view fileBytes);
    void Finish();

    bool Armored() const noexcept;
    // The work factor the stanza asks for, once the header has come; 0 before.
    int WorkFactor() const noexcept;

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace vorlix
