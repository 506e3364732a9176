#include "cli/terminal_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

#include "cli/descriptor_io.h"

namespace vorlix::cli {

namespace {

// What the signal handler needs to give the terminal its echo back. Only one prompt is ever open.
volatile std::sig_atomic_t gEchoIsOff = 0;
int gTerminal = -1;
termios gSavedMode{};

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreEchoAndEnd(int signal) {
    if (gEchoIsOff != 0) {
        ::tcsetattr(gTerminal, TCSANOW, &gSavedMode);
    }
    // SA_RESETHAND has put the default action back; the signal stays blocked until this handler
    // returns and then ends the program as it would have without us.
    std::raise(signal);
}

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Turns echo off on the terminal for its lifetime, with the ending signals caught so that they put
// it back. Signals the caller ignores stay ignored.
class EchoOff {
public:
    explicit EchoOff(int terminal) : terminal_(terminal) {}
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    std::error_code Begin() {
        if (::tcgetattr(terminal_, &gSavedMode) != 0) {
            return LastError();
        }
        gTerminal = terminal_;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = RestoreEchoAndEnd;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) {
                ::sigaction(kEndingSignals[i], &action, nullptr);
            }
        }
        handlersInstalled_ = true;

        termios quiet = gSavedMode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        gEchoIsOff = 1;
        // Flushing drops anything typed ahead, which would otherwise be read as the passphrase
        // after having been shown.
        if (::tcsetattr(terminal_, TCSAFLUSH, &quiet) != 0) {
            return LastError();
        }
        return {};
    }

    ~EchoOff() {
        if (gEchoIsOff != 0) {
            ::tcsetattr(terminal_, TCSANOW, &gSavedMode);
            gEchoIsOff = 0;
        }
        if (handlersInstalled_) {
            for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
                ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
            }
        }
    }

private:
    int terminal_;
    bool handlersInstalled_ = false;
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads up to the line feed, one byte at a time so that nothing after the line is taken from the
// terminal; complete tells whether the line feed came before the input ended.
std::error_code ReadLine(int terminal, SecretText& line, bool& complete) {
    complete = false;
    for (;;) {
        char byte = 0;
        const ssize_t count = ::read(terminal, &byte, 1);
        if (count < 0) {
            const std::error_code error = LastError();
            if (error == std::errc::interrupted) {
                continue;
            }
            return error;
        }
        if (count == 0) {
            return {};
        }
        if (byte == '\n') {
            complete = true;
            return {};
        }
        line.push_back(byte);
    }
}

}  // namespace

StepResult AskOnTerminal(std::string_view prompt, std::string_view fileOption, SecretText& answer) {
    const Descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.Get() < 0) {
        return Failure{ExitStatus::UsageError,
                       "no terminal to ask for the passphrase on; name a file with " +
                           std::string(fileOption) + " FILE"};
    }
    const auto terminalFailure = [](const std::error_code& error) {
        return Failure{ExitStatus::FileError, "cannot use the terminal: " + error.message()};
    };

    SecretText line;
    bool complete = false;
    {
        EchoOff echoOff(terminal.Get());
        if (const std::error_code error = echoOff.Begin()) {
            return terminalFailure(error);
        }
        // The prompt appears only once echo is off, so nothing typed after it can be shown.
        if (const std::error_code error = WriteToDescriptor(terminal.Get(), prompt)) {
            return terminalFailure(error);
        }
        if (const std::error_code error = ReadLine(terminal.Get(), line, complete)) {
            return terminalFailure(error);
        }
    }
    // The line feed typed was not echoed; end the prompt's line for the next output.
    if (const std::error_code error = WriteToDescriptor(terminal.Get(), "\n")) {
        return terminalFailure(error);
    }
    if (!complete) {
        return Failure{ExitStatus::UsageError, "passphrase entry cancelled"};
    }
    answer = std::move(line);
    return std::nullopt;
}

}  // namespace vorlix::cli
