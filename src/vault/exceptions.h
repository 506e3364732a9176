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

// Raised by the cipher stream, and by the verdict on a decryption whose tag line is right but whose
// final block is not a true one (JudgeDecryption), always with kInvalidFileFormatMessage.
class ECipherException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace vorlix
