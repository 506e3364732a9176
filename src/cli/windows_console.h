#pragma once

// What vorlix-vault.exe sets up on Windows before it runs a command: its arguments as UTF-8,
// binary standard streams, and messages that show right on the console.

#include <string>
#include <vector>

namespace vorlix::cli {

// The program's arguments (without the program's name) as UTF-8, read from the UTF-16 command
// line, so that a path the user's code page cannot hold arrives whole.
std::vector<std::string> Utf8Arguments();

// Puts standard input, output and error in binary mode, so that a document's bytes pass
// unchanged (text mode ends a read at 0x1A and turns LF into CR LF), and sends std::cerr to the
// console as UTF-16 when standard error is a console (UTF-8 bytes when it is redirected).
void PrepareStandardStreams();

}  // namespace vorlix::cli
