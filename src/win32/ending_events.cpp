#include "win32/ending_events.h"

#include <atomic>
#include <stdexcept>

namespace vorlix::win32 {

namespace {

// How long the handler waits for the recovery copy: the system gives a closing console 5 s.
constexpr DWORD kWaitMilliseconds = 4000;

HWND gWindow = nullptr;
UINT gMessage = 0;
HANDLE gKept = nullptr;
std::atomic<bool> gArrived{false};

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    if (gArrived.exchange(true)) {
        return FALSE;  // a second event: end at once
    }
    if (PostMessageW(gWindow, gMessage, 0, 0)) {
        WaitForSingleObject(gKept, kWaitMilliseconds);
    }
    // The next handler, and at last the system's, ends the process.
    return FALSE;
}

}  // namespace

ConsoleEndingEvents::ConsoleEndingEvents(HWND window, UINT message) {
    gWindow = window;
    gMessage = message;
    gKept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (gKept == nullptr || !SetConsoleCtrlHandler(&OnConsoleEvent, TRUE)) {
        throw std::runtime_error("The console's ending events cannot be watched");
    }
}

ConsoleEndingEvents::~ConsoleEndingEvents() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    CloseHandle(gKept);
    gKept = nullptr;
}

void ConsoleEndingEvents::Done() noexcept {
    if (gKept != nullptr) {
        SetEvent(gKept);
    }
}

}  // namespace vorlix::win32
