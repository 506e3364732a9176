#pragma once

#include <string>
#include <string_view>

#include "cli/outcome.h"
#include "cli/secret_text.h"

namespace vorlix::cli {

// Shows prompt on the controlling terminal (/dev/tty, whatever standard input and output are) and
// reads one line with echo off; the answer is the line without its line end, byte for byte. What
// was typed before the prompt appeared is dropped. The line is edited as the terminal's own line
// editing would (Backspace removes a whole UTF-8 character, Ctrl+U the line, Ctrl+D on an empty
// line ends the input), but read with that editing off, so that a line may be as long as
// kMaxPassphraseLine rather than the terminal's own limit of 4,095 bytes.
//
// The terminal's mode comes back when the line is read, on every failure, and on SIGINT, SIGTERM,
// SIGHUP and SIGQUIT, which then end the program as they would have. The prompt takes part in job
// control as a shell expects: on SIGTSTP (Ctrl+Z), SIGTTIN or SIGTTOU the terminal gets its mode
// back and what was typed of the line is dropped before the program stops; once continued
// (SIGCONT) echo is turned off again and the prompt shown again. Started in the background, it
// stops as the terminal's SIGTTOU would stop it and asks once brought to the foreground. Signals
// the caller ignores stay ignored.
//
// Failures: no terminal (UsageError, naming fileOption as the way around it), input ended before
// the line did (UsageError), a line longer than kMaxPassphraseLine (UsageError), the terminal
// cannot be read or set (FileError).
StepResult AskOnTerminal(std::string_view prompt, std::string_view fileOption, SecretText& answer);

// The prompt's failures that say the same on every system.
inline Failure NoTerminal(std::string_view fileOption) {
    return {ExitStatus::UsageError, "no terminal to ask for the passphrase on; name a file with " +
                                        std::string(fileOption) + " FILE"};
}
inline Failure PassphraseLineTooLong() {
    return {ExitStatus::UsageError, "no line end within the first 1 MiB; a passphrase is one line"};
}
inline Failure PassphraseEntryCancelled() {
    return {ExitStatus::UsageError, "passphrase entry cancelled"};
}

}  // namespace vorlix::cli
