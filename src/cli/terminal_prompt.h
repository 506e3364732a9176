#pragma once

#include <string_view>

#include "cli/outcome.h"
#include "cli/secret_text.h"

namespace vorlix::cli {

// Shows prompt on the controlling terminal (/dev/tty, whatever standard input and output are) and
// reads one line with echo off; the answer is the line without its line feed.
//
// Echo comes back when the line is read, on every failure, and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, which then end the program as they would have. The prompt takes part in job control as
// a shell expects: on SIGTSTP (Ctrl+Z), SIGTTIN or SIGTTOU the terminal gets its echo back and
// what was typed of the line is dropped before the program stops; once continued (SIGCONT) echo
// is turned off again and the prompt shown again. Started in the background, it stops as the
// terminal's SIGTTOU would stop it and asks once brought to the foreground. Signals the caller
// ignores stay ignored.
//
// Failures: no terminal (UsageError, naming fileOption as the way around it), input ended before
// the line did (UsageError), a line longer than kMaxPassphraseLine (UsageError), the terminal
// cannot be read or set (FileError).
StepResult AskOnTerminal(std::string_view prompt, std::string_view fileOption, SecretText& answer);

}  // namespace vorlix::cli
