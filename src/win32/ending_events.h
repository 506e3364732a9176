#pragma once

// The editor's ending events from the console: Ctrl+C, Ctrl+Break, the console closing, log-off
// and shutdown end the editor at once with no question, as they always have; but first the
// unsaved text goes to the recovery copy. The console's handler runs on a thread of its own, so it
// asks the main window's thread to do the work and waits for it a bounded time (the system ends
// the process soon after these events anyway); a second event ends it at once.

#include <windows.h>

namespace vorlix::win32 {

class ConsoleEndingEvents {
public:
    // window receives message when an event has come, and must call Done() when it has kept the
    // unsaved text.
    ConsoleEndingEvents(HWND window, UINT message);
    ~ConsoleEndingEvents();
    ConsoleEndingEvents(const ConsoleEndingEvents&) = delete;
    ConsoleEndingEvents& operator=(const ConsoleEndingEvents&) = delete;

    static void Done() noexcept;
};

}  // namespace vorlix::win32
