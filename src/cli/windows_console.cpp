/*
 * Bridges the UTF-16 of Windows and the UTF-8 used by the rest of the program, in both directions.
 * Arguments are split from the wide command line and converted one by one. For messages, a stream
 * buffer put under std::cerr gathers bytes, and its sync converts and writes those that form
 * complete characters.
 */
#include "cli/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <iostream>
#include <streambuf>

namespace vorlix::cli {

namespace {

// The first call only measures and the second fills the string; a size of 0, from empty text or a
// failed conversion, gives an empty string.
std::string Utf8(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    }
    return bytes;
}

// std::cerr's buffer when standard error is a console: whole lines go out through WriteConsoleW,
// turned from UTF-8 into UTF-16 (a character split across two writes waits for its end).
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { sync(); }

protected:
    // No put area is ever set, so single characters arrive here; not_eof keeps the result from
    // reading as a failure.
    int_type overflow(int_type character) override {
        if (character != traits_type::eof()) {
            pending_ += traits_type::to_char_type(character);
            if (character == '\n') {
                sync();
            }
        }
        return traits_type::not_eof(character);
    }

    // One newline anywhere sends all that is pending: "a\nb" goes out with its "b" too.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        pending_.append(data, static_cast<std::size_t>(count));
        if (pending_.find('\n') != std::string::npos) {
            sync();
        }
        return count;
    }

    int sync() override {
        // Only complete UTF-8 characters: a lead byte without all its continuation bytes stays.
        std::size_t complete = pending_.size();
        // Looks back for the last lead byte. With E2 82 at the end, back reaches 2, the length 3
        // exceeds it, and both bytes wait; once AC follows, back is 3 and nothing is held. Three
        // steps suffice, since a four-byte character whose lead is four back is complete.
        for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
            const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
            if ((byte & 0xC0) == 0x80) {
                continue;
            }
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) {
                complete = pending_.size() - back;
            }
            break;
        }
        if (complete == 0) {
            return 0;
        }
        const int size = ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(),
                                               static_cast<int>(complete), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
        if (size > 0) {
            ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(complete),
                                  wide.data(), size);
        }
        // Removed before the write, so a failed write does not bring the same text out again
        // later.
        pending_.erase(0, complete);
        DWORD written = 0;
        return ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr)
                   ? 0
                   : -1;
    }

private:
    // Borrowed from the caller and not closed here.
    HANDLE console_;
    std::string pending_;
};

}  // namespace

std::vector<std::string> Utf8Arguments() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        return arguments;
    }
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8(wide[i], static_cast<int>(wcslen(wide[i]))));
    }
    ::LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams() {
    for (const int fd : {0, 1, 2}) {
        _setmode(fd, _O_BINARY);
    }
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected std::cerr keeps its own
    // buffer and its UTF-8 bytes.
    if (error != INVALID_HANDLE_VALUE && error != nullptr && ::GetConsoleMode(error, &mode)) {
        // Lives as long as the program: std::cerr writes through it to the end.
        static ConsoleBuffer buffer(error);
        std::cerr.rdbuf(&buffer);
    }
}

}  // namespace vorlix::cli
