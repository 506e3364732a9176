#pragma once

// Showing a window modally over the whole program: every other window of the program takes no
// input until it is done, as in the message loop of a modal dialog box, but the window itself
// lives on after it (the passphrase and About dialogs keep their state between showings).

#include <windows.h>

#include <functional>

namespace vorlix::win32 {

// Every enabled top-level window of this thread but except is disabled for the lifetime of the
// scope, and enabled again at its end.
class ProgramModalScope {
public:
    explicit ProgramModalScope(HWND except);
    ~ProgramModalScope();
    ProgramModalScope(const ProgramModalScope&) = delete;
    ProgramModalScope& operator=(const ProgramModalScope&) = delete;

private:
    HWND disabled_[16] = {};
    int count_ = 0;
};

// Shows dialog, runs the messages until done() holds (or WM_QUIT arrives, which is posted again
// for the outer loop), then hides it.
void RunModal(HWND dialog, const std::function<bool()>& done);

}  // namespace vorlix::win32
