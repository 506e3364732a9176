#pragma once

// The window layer's account of what it shows, for tests that drive the program from outside:
// when the environment variable VORLIX_TEST_LOG names a file, each prompt, box and caption the
// program shows is appended to it as one line ("prompt TEXT", "message TEXT", "error TEXT",
// "confirm TEXT", "title TEXT", and "hint TEXT" when the grey hint of the empty editor changes,
// "hint " when it goes). Without the variable nothing is written. Only texts the program
// shows go there, never what the user typed.
//
// A driving test must also know when a key it sends will land where it means: "ready NAME" is
// written when the program has run out of messages and waits for input with the keyboard focus
// in a control other than the one named last (or in any control after a new prompt or box was
// logged), NAME being what the window layer calls the window with the focus ("editor", "prompt",
// "box", ...). Keys sent after that line reach that control.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace vorlix::win32 {

// Appends "what text" as a line to the test log, if one is named; a log that cannot be written
// is left alone, since the program must run the same with or without it.
void LogForTests(std::string_view what, std::string_view text) noexcept;

// Whether a test log is named: the message loops only look for their idle moments then.
bool TestLogWanted() noexcept;

// The window layer's names for the window holding the keyboard focus, for the "ready" lines.
void SetFocusNamesForTests(std::function<std::string(HWND focus)> name);

// Called by a message loop whose queue is empty: writes "ready NAME" when the focus is in this
// program's foreground window and is not the control last announced.
void AnnounceFocusForTests() noexcept;

}  // namespace vorlix::win32
