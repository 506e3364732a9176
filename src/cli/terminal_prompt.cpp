#include "cli/terminal_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <system_error>

#include "cli/descriptor_io.h"

namespace vorlix::cli {

namespace {

// What the signal handlers share with the prompt. Only one prompt is ever open.
volatile std::sig_atomic_t gModeIsSet = 0;   // the terminal is in the prompt's mode
volatile std::sig_atomic_t gStopSignal = 0;  // a job-control stop signal came
volatile std::sig_atomic_t gContinued = 0;   // SIGCONT came
int gTerminal = -1;
termios gSavedMode{};

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kStopSignals{SIGTSTP, SIGTTIN, SIGTTOU};

extern "C" void RestoreModeAndEnd(int signal) {
    if (gModeIsSet != 0) {
        ::tcsetattr(gTerminal, TCSANOW, &gSavedMode);
    }
    // SA_RESETHAND has put the default action back; the signal stays blocked until this handler
    // returns and then ends the program as it would have without us.
    std::raise(signal);
}

extern "C" void NoteJobSignal(int signal) {
    if (signal == SIGCONT) {
        gContinued = 1;
    } else {
        gStopSignal = signal;
    }
}

std::error_code LastError() {
    return {errno, std::generic_category()};
}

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

// The signal handling of one prompt, undone when it goes out of scope. The ending signals put the
// terminal's mode back and end the program. The job-control signals (the three stop signals and
// SIGCONT) are blocked except while the prompt waits for a key, so each one is seen exactly there,
// without a race against the wait; meanwhile the terminal may be set from the background without
// the kernel stopping us, which the prompt handles itself (ForegroundOrStop).
class PromptSignals {
public:
    PromptSignals() {
        sigemptyset(&jobSignals_);
        for (const int signal : kStopSignals) {
            sigaddset(&jobSignals_, signal);
        }
        sigaddset(&jobSignals_, SIGCONT);
        ::sigprocmask(SIG_BLOCK, &jobSignals_, &previousMask_);
        waitMask_ = previousMask_;
        for (const int signal : kStopSignals) {
            sigdelset(&waitMask_, signal);
        }
        sigdelset(&waitMask_, SIGCONT);

        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            Install(kEndingSignals[i], RestoreModeAndEnd, SA_RESETHAND, previousEnding_[i]);
        }
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            Install(kStopSignals[i], NoteJobSignal, 0, previousStop_[i]);
        }
        Install(SIGCONT, NoteJobSignal, 0, previousContinue_);
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

    ~PromptSignals() {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], &previousEnding_[i], nullptr);
        }
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            ::sigaction(kStopSignals[i], &previousStop_[i], nullptr);
        }
        ::sigaction(SIGCONT, &previousContinue_, nullptr);
        // A stop signal still pending now takes its ordinary course.
        ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }

    // The mask to wait under: the caller's, with the job-control signals let through.
    const sigset_t& WaitMask() const { return waitMask_; }

    // Whether the caller ignored this stop signal: then it never stops the prompt either.
    bool Ignored(int signal) const {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            if (kStopSignals[i] == signal) {
                return previousStop_[i].sa_handler == SIG_IGN;
            }
        }
        return false;
    }

    // Stops the program as signal would have without us, and returns once it is continued; true
    // then. Where the kernel does not stop a program for it (a process group without a shell to
    // continue it), this returns false at once.
    bool StopFor(int signal) {
        struct sigaction ordinary {};
        ordinary.sa_handler = SIG_DFL;
        sigemptyset(&ordinary.sa_mask);
        ::sigaction(signal, &ordinary, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        std::raise(signal);  // pending while blocked; taken as the mask opens
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::sigprocmask(SIG_BLOCK, &only, nullptr);
        struct sigaction noting {};
        noting.sa_handler = NoteJobSignal;
        sigemptyset(&noting.sa_mask);
        ::sigaction(signal, &noting, nullptr);
        // The SIGCONT that continued us is part of this stop, not a new one.
        sigset_t continuing;
        sigemptyset(&continuing);
        sigaddset(&continuing, SIGCONT);
        const timespec now{};
        bool continued = gContinued != 0;
        while (::sigtimedwait(&continuing, nullptr, &now) == SIGCONT) {
            continued = true;
        }
        gContinued = 0;
        return continued;
    }

private:
    static void Install(int signal, void (*handler)(int), int flags, struct sigaction& previous) {
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }

    sigset_t jobSignals_{};
    sigset_t previousMask_{};
    sigset_t waitMask_{};
    std::array<struct sigaction, kEndingSignals.size()> previousEnding_{};
    std::array<struct sigaction, kStopSignals.size()> previousStop_{};
    struct sigaction previousContinue_ {};
};

// The prompt's mode on the terminal for its lifetime: echo off, and the terminal's own line editing
// (canonical mode) off, since it cuts a line at 4,095 bytes while a passphrase line may be up to
// kMaxPassphraseLine long; the prompt edits the line itself (LineEditor). ISIG stays as the
// terminal has it, so that Ctrl+C, Ctrl+\ and Ctrl+Z still raise their signals. Flushing drops
// anything typed ahead (or typed before a stop), which would otherwise be read as the passphrase
// after having been shown. The saved mode, which the ending signals' handler puts back too, has
// canonical mode and echo as the user had them.
class PromptMode {
public:
    explicit PromptMode(int terminal) : terminal_(terminal) {}
    PromptMode(const PromptMode&) = delete;
    PromptMode& operator=(const PromptMode&) = delete;
    ~PromptMode() { Restore(TCSANOW); }

    std::error_code Begin() {
        if (::tcgetattr(terminal_, &gSavedMode) != 0) {
            return LastError();
        }
        gTerminal = terminal_;
        termios quiet = gSavedMode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        gModeIsSet = 1;
        if (::tcsetattr(terminal_, TCSAFLUSH, &quiet) != 0) {
            return LastError();
        }
        return {};
    }

    // The keys of the terminal's line editing, as the user had them.
    static const termios& SavedMode() { return gSavedMode; }

    // The user's mode back, now or (TCSAFLUSH) dropping what was typed and not yet read.
    void Restore(int when) {
        if (gModeIsSet != 0) {
            ::tcsetattr(terminal_, when, &gSavedMode);
            gModeIsSet = 0;
        }
    }

private:
    int terminal_;
};

// How reading the line ended.
enum class Reading { Complete, Ended, TooLong, Stopped, Continued };

// Whether byte is the terminal's key of that name; a key set to _POSIX_VDISABLE is none.
bool IsKey(const termios& mode, int key, char byte) {
    return mode.c_cc[key] != _POSIX_VDISABLE && static_cast<unsigned char>(byte) == mode.c_cc[key];
}

// Drops the last count bytes of line, wiping them first.
void DropLast(SecretText& line, std::size_t count) {
    if (count == 0) {
        return;
    }
    SecureWipe(line.data() + line.size() - count, count);
    line.resize(line.size() - count);
}

// The length of the line's last character: a UTF-8 lead byte with as many continuation bytes as it
// announces, or else the one last byte.
std::size_t LastCharacterLength(const SecretText& line) {
    constexpr std::size_t kLongestCharacter = 4;
    for (std::size_t length = 1; length <= kLongestCharacter && length <= line.size(); ++length) {
        const auto byte = static_cast<unsigned char>(line[line.size() - length]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: the character starts further back
        }
        const std::size_t announced = byte >= 0xF8   ? 1
                                      : byte >= 0xF0 ? 4
                                      : byte >= 0xE0 ? 3
                                      : byte >= 0xC0 ? 2
                                                     : 1;
        return announced == length ? length : 1;
    }
    return 1;
}

// The length of the line's last word, with the blanks after it.
std::size_t LastWordLength(const SecretText& line) {
    const auto blank = [](char byte) { return byte == ' ' || byte == '\t'; };
    std::size_t end = line.size();
    while (end > 0 && blank(line[end - 1])) {
        --end;
    }
    while (end > 0 && !blank(line[end - 1])) {
        --end;
    }
    return line.size() - end;
}

// Edits the line by one typed byte, with the terminal's keys as canonical mode would take them:
// Enter (CR or LF, or the terminal's extra line ends) completes it; Backspace (the terminal's erase
// key, DEL or BS) removes the last character, all its bytes; the kill key (Ctrl+U) drops the line;
// with the extended keys on, the word-erase key (Ctrl+W) removes the last word and the
// literal-next key (Ctrl+V) takes the next byte as it is. The end-of-input key (Ctrl+D) on an empty
// line ends the input. On a line with something typed, canonical mode hands what was typed to the
// reader, and only a second Ctrl+D (nothing typed since) reads as the end of input; the prompt does
// the same, keeping the typed bytes in the line. With ISIG off, Ctrl+C and the other signal keys
// arrive as bytes and are part of the line, as in canonical mode.
class LineEditor {
public:
    explicit LineEditor(const termios& mode)
        : mode_(mode), extended_((mode.c_lflag & IEXTEN) != 0) {}

    // Returns whether the line ended; reading says how.
    bool Take(char byte, SecretText& line, Reading& reading) {
        if (literalNext_) {
            literalNext_ = false;
            return Add(byte, line, reading);
        }
        if (byte == '\n' || byte == '\r' || IsKey(mode_, VEOL, byte) || IsKey(mode_, VEOL2, byte)) {
            reading = Reading::Complete;
            return true;
        }
        if (IsKey(mode_, VEOF, byte)) {
            if (line.empty() || endOfInputPressed_) {
                reading = Reading::Ended;
                return true;
            }
            endOfInputPressed_ = true;
            return false;
        }
        if (IsKey(mode_, VERASE, byte) || byte == '\x7f' || byte == '\b') {
            DropLast(line, line.empty() ? 0 : LastCharacterLength(line));
        } else if (IsKey(mode_, VKILL, byte)) {
            DropLast(line, line.size());
        } else if (extended_ && IsKey(mode_, VWERASE, byte)) {
            DropLast(line, LastWordLength(line));
        } else if (extended_ && IsKey(mode_, VLNEXT, byte)) {
            literalNext_ = true;
        } else {
            return Add(byte, line, reading);
        }
        return false;
    }

private:
    bool Add(char byte, SecretText& line, Reading& reading) {
        if (line.size() == kMaxPassphraseLine) {
            reading = Reading::TooLong;
            return true;
        }
        line.push_back(byte);
        endOfInputPressed_ = false;
        return false;
    }

    const termios& mode_;
    bool extended_;
    bool literalNext_ = false;
    bool endOfInputPressed_ = false;  // Ctrl+D with nothing typed since
};

// Waits for the line and reads it one byte at a time, so that nothing after it is taken from the
// terminal. A job-control signal ends the wait.
std::error_code ReadLine(int terminal, const PromptSignals& signals, SecretText& line,
                         Reading& reading) {
    LineEditor editor(PromptMode::SavedMode());
    int waiting = 0;  // bytes typed and not yet read, which a read takes without waiting
    for (;;) {
        if (gStopSignal != 0) {
            reading = Reading::Stopped;
            return {};
        }
        if (gContinued != 0) {
            reading = Reading::Continued;
            return {};
        }
        if (waiting == 0) {
            pollfd ready{terminal, POLLIN, 0};
            if (::ppoll(&ready, 1, nullptr, &signals.WaitMask()) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return LastError();
            }
            if (::ioctl(terminal, FIONREAD, &waiting) != 0 || waiting < 1) {
                waiting = 1;
            }
        }
        char byte = 0;
        const ssize_t count = ::read(terminal, &byte, 1);
        waiting = count > 0 ? waiting - 1 : 0;
        if (count < 0) {
            const std::error_code error = LastError();
            if (error == std::errc::interrupted) {
                continue;
            }
            // Read from the background while SIGTTIN is blocked: stop as the signal would.
            if (error == std::errc::io_error && ::tcgetpgrp(terminal) != ::getpgrp()) {
                gStopSignal = SIGTTIN;
                continue;
            }
            return error;
        }
        if (count == 0) {
            reading = Reading::Ended;  // the terminal hung up
            return {};
        }
        const bool ended = editor.Take(byte, line, reading);
        SecureWipe(&byte, 1);
        if (ended) {
            return {};
        }
    }
}

// In the background, setting the terminal would change it under the shell's feet (SIGTTOU is
// blocked, so the kernel would allow it): stop until brought to the foreground, as SIGTTOU would
// have stopped us. Not when the caller ignores SIGTTOU, which asks for the prompt to go ahead.
void ForegroundOrStop(int terminal, PromptSignals& signals) {
    while (!signals.Ignored(SIGTTOU) && ::tcgetpgrp(terminal) != ::getpgrp()) {
        if (!signals.StopFor(SIGTTOU)) {
            return;  // not stopped (no shell to continue us): ask all the same
        }
    }
}

}  // namespace

StepResult AskOnTerminal(std::string_view prompt, std::string_view fileOption, SecretText& answer) {
    const Descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.Get() < 0) {
        return NoTerminal(fileOption);
    }
    const auto terminalFailure = [](const std::error_code& error) {
        return Failure{ExitStatus::FileError, "cannot use the terminal: " + error.message()};
    };

    SecretText line;
    Reading reading = Reading::Ended;
    {
        PromptSignals signals;
        for (;;) {
            gStopSignal = 0;
            gContinued = 0;
            line.clear();
            ForegroundOrStop(terminal.Get(), signals);
            PromptMode mode(terminal.Get());
            if (const std::error_code error = mode.Begin()) {
                return terminalFailure(error);
            }
            // The prompt appears only once echo is off, so nothing typed after it can be shown.
            if (const std::error_code error = WriteToDescriptor(terminal.Get(), prompt)) {
                return terminalFailure(error);
            }
            if (const std::error_code error = ReadLine(terminal.Get(), signals, line, reading)) {
                return terminalFailure(error);
            }
            if (reading != Reading::Stopped && reading != Reading::Continued) {
                // After a line that did not complete, what else was typed (the rest of an
                // overlong line) is dropped rather than left for the next program to read.
                mode.Restore(reading == Reading::Complete ? TCSANOW : TCSAFLUSH);
                break;
            }
            // What was typed of the line is dropped: it is asked again in full, on a line of its
            // own.
            SecureWipe(line.data(), line.size());
            mode.Restore(TCSAFLUSH);
            if (const std::error_code error = WriteToDescriptor(terminal.Get(), "\n")) {
                return terminalFailure(error);
            }
            if (reading == Reading::Stopped) {
                signals.StopFor(gStopSignal);
            }
        }
    }
    // The line feed typed was not echoed; end the prompt's line for the next output.
    if (const std::error_code error = WriteToDescriptor(terminal.Get(), "\n")) {
        return terminalFailure(error);
    }
    switch (reading) {
        case Reading::Complete:
            answer = std::move(line);
            return std::nullopt;
        case Reading::TooLong:
            return PassphraseLineTooLong();
        default:
            return PassphraseEntryCancelled();
    }
}

}  // namespace vorlix::cli
