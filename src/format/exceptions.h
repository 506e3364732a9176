#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vorlix {

// The two decoding errors of a damaged vault text. They are exceptions that the program's commands
// do not catch: they reach the application's error report.
inline constexpr std::string_view kInvalidBase64CharacterMessage = "Invalid Base64 Character";
inline constexpr std::string_view kInvalidFileFormatMessage = "Invalid file format";

// The base exception class: carries a message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string_view message) : message_(message) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Raised only by the cipher stream, always with kInvalidFileFormatMessage.
class ECipherException : public Exception {
public:
    using Exception::Exception;
};

// A file that is not a sound strong vault: its armor, header or header MAC is wrong, its payload
// changed or cut, or its recipients are not one scrypt stanza. Message() is the damaged vault's
// kInvalidFileFormatMessage, as for a classic vault; Reason() says what was found, for the
// tool's report.
class AgeFormatError : public ECipherException {
public:
    explicit AgeFormatError(std::string_view reason);
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// A strong vault whose stanza asks for a work factor above the bound: it is not opened, and
// nothing is derived. The message names the work factor and the bound. (A work factor that is not
// a decimal number from 1 up, "0" included, makes the stanza malformed: AgeFormatError.)
class AgeWorkFactorError : public Exception {
public:
    AgeWorkFactorError(int workFactor, int bound);
    int WorkFactor() const noexcept { return workFactor_; }

private:
    int workFactor_;
};

// The cryptographic library failed (scrypt could not have its memory, the random source failed).
class CryptoLibraryError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace vorlix
