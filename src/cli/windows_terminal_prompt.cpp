#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "cli/terminal_prompt.h"
#include "crypto/secure_wipe.h"

namespace vorlix::cli {

namespace {

// The console input's mode while the prompt has changed it, for the control handler that puts it
// back when Ctrl+C or the console's closing ends the program.
HANDLE gConsoleInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;
volatile LONG gModeIsSet = 0;

BOOL WINAPI RestoreModeAndGoOn(DWORD /*event*/) {
    if (::InterlockedExchange(&gModeIsSet, 0) != 0) {
        ::SetConsoleMode(gConsoleInput, gSavedMode);
    }
    return FALSE;  // the next handler, and in the end Windows, ends the program
}

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

class ConsoleHandle {
public:
    explicit ConsoleHandle(const wchar_t* name)
        : handle_(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr)) {}
    ConsoleHandle(const ConsoleHandle&) = delete;
    ConsoleHandle& operator=(const ConsoleHandle&) = delete;
    ~ConsoleHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

std::error_code WriteConsoleText(HANDLE output, std::string_view text) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              size);
    }
    DWORD written = 0;
    if (!wide.empty() &&
        !::WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
        return LastError();
    }
    return {};
}

// The console's mode for the prompt's lifetime: echo and the console's own line editing off (the
// prompt edits the line itself, so a line may be as long as kMaxPassphraseLine); Ctrl+C still
// raises its event. What was typed ahead is dropped.
class PromptMode {
public:
    explicit PromptMode(HANDLE input) : input_(input) {}
    PromptMode(const PromptMode&) = delete;
    PromptMode& operator=(const PromptMode&) = delete;
    ~PromptMode() { Restore(); }

    std::error_code Begin() {
        if (!::GetConsoleMode(input_, &gSavedMode)) {
            return LastError();
        }
        gConsoleInput = input_;
        ::SetConsoleCtrlHandler(RestoreModeAndGoOn, TRUE);
        const DWORD quiet =
            (gSavedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) |
            ENABLE_PROCESSED_INPUT;
        ::InterlockedExchange(&gModeIsSet, 1);
        if (!::SetConsoleMode(input_, quiet)) {
            return LastError();
        }
        ::FlushConsoleInputBuffer(input_);
        return {};
    }

    void Restore() {
        if (::InterlockedExchange(&gModeIsSet, 0) != 0) {
            ::SetConsoleMode(input_, gSavedMode);
        }
        ::SetConsoleCtrlHandler(RestoreModeAndGoOn, FALSE);
    }

private:
    HANDLE input_;
};

enum class Reading { Complete, Ended, TooLong };

// The bytes a UTF-16 unit adds to the line's UTF-8 form (a surrogate pair's two units: 2 each).
std::size_t Utf8Length(wchar_t unit) {
    if (unit < 0x80) {
        return 1;
    }
    if (unit < 0x800) {
        return 2;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return 2;
    }
    return 3;
}

using WideSecret = std::vector<wchar_t, WipingAllocator<wchar_t>>;

// Reads one line, editing it as a console line is edited: Backspace removes a character (both
// halves of a surrogate pair), Ctrl+U the line; Enter ends it; Ctrl+Z on an empty line ends the
// input.
std::error_code ReadLine(HANDLE input, WideSecret& line, Reading& reading) {
    std::size_t bytes = 0;
    for (;;) {
        wchar_t unit = 0;
        DWORD got = 0;
        if (!::ReadConsoleW(input, &unit, 1, &got, nullptr)) {
            return LastError();
        }
        if (got == 0) {
            reading = Reading::Ended;
            return {};
        }
        if (unit == L'\r' || unit == L'\n') {
            reading = Reading::Complete;
            return {};
        }
        if (unit == 0x1A && line.empty()) {
            reading = Reading::Ended;
            return {};
        }
        if (unit == L'\b') {
            if (!line.empty()) {
                const bool pair = line.size() >= 2 && line.back() >= 0xDC00 &&
                                  line.back() <= 0xDFFF && line[line.size() - 2] >= 0xD800 &&
                                  line[line.size() - 2] <= 0xDBFF;
                for (int drop = pair ? 2 : 1; drop > 0; --drop) {
                    bytes -= Utf8Length(line.back());
                    line.back() = 0;
                    line.pop_back();
                }
            }
            continue;
        }
        if (unit == 0x15) {  // Ctrl+U
            SecureWipe(line.data(), line.size() * sizeof(wchar_t));
            line.clear();
            bytes = 0;
            continue;
        }
        bytes += Utf8Length(unit);
        if (bytes > kMaxPassphraseLine) {
            reading = Reading::TooLong;
            return {};
        }
        line.push_back(unit);
    }
}

}  // namespace

StepResult AskOnTerminal(std::string_view prompt, std::string_view fileOption, SecretText& answer) {
    const ConsoleHandle input(L"CONIN$");
    const ConsoleHandle output(L"CONOUT$");
    DWORD mode = 0;
    if (input.Get() == INVALID_HANDLE_VALUE || output.Get() == INVALID_HANDLE_VALUE ||
        !::GetConsoleMode(input.Get(), &mode)) {
        return NoTerminal(fileOption);
    }
    const auto terminalFailure = [](const std::error_code& error) {
        return Failure{ExitStatus::FileError, "cannot use the terminal: " + error.message()};
    };
    WideSecret line;
    Reading reading = Reading::Ended;
    {
        PromptMode quiet(input.Get());
        if (const std::error_code error = quiet.Begin()) {
            return terminalFailure(error);
        }
        // The prompt appears only once echo is off, so nothing typed after it can be shown.
        if (const std::error_code error = WriteConsoleText(output.Get(), prompt)) {
            return terminalFailure(error);
        }
        if (const std::error_code error = ReadLine(input.Get(), line, reading)) {
            return terminalFailure(error);
        }
        if (reading != Reading::Complete) {
            ::FlushConsoleInputBuffer(input.Get());
        }
    }
    // The Enter typed was not echoed; end the prompt's line for the next output.
    if (const std::error_code error = WriteConsoleText(output.Get(), "\r\n")) {
        return terminalFailure(error);
    }
    switch (reading) {
        case Reading::Complete: {
            SecretText utf8;
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                      nullptr, 0, nullptr, nullptr);
            utf8.resize(static_cast<std::size_t>(std::max(size, 0)));
            if (size > 0) {
                ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                      utf8.data(), size, nullptr, nullptr);
            }
            answer = std::move(utf8);
            return std::nullopt;
        }
        case Reading::TooLong:
            return PassphraseLineTooLong();
        default:
            return PassphraseEntryCancelled();
    }
}

}  // namespace vorlix::cli
