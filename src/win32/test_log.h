#pragma once

// The window layer's account of what it shows, for tests that drive the program from outside:
// when the environment variable VORLIX_TEST_LOG names a file, each prompt, box and caption the
// program shows is appended to it as one line ("prompt TEXT", "message TEXT", "error TEXT",
// "confirm TEXT", "title TEXT"). Without the variable nothing is written. Only texts the program
// shows go there, never what the user typed.

#include <string_view>

namespace vorlix::win32 {

// Appends "what text" as a line to the test log, if one is named; a log that cannot be written
// is left alone, since the program must run the same with or without it.
void LogForTests(std::string_view what, std::string_view text) noexcept;

}  // namespace vorlix::win32
