#include "win32/test_log.h"

#include <windows.h>

#include <string>

namespace vorlix::win32 {

namespace {

// The log file named by VORLIX_TEST_LOG, opened for appending on first use; INVALID_HANDLE_VALUE
// when none is named.
HANDLE TestLogFile() {
    static const HANDLE file = [] {
        wchar_t name[MAX_PATH * 4];
        const DWORD length = GetEnvironmentVariableW(L"VORLIX_TEST_LOG", name, MAX_PATH * 4);
        if (length == 0 || length >= MAX_PATH * 4) {
            return INVALID_HANDLE_VALUE;
        }
        return CreateFileW(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

// The control named in the last "ready" line; none after a prompt or box was logged, so that
// the same field shown again is announced again.
HWND announcedFocus = nullptr;

std::function<std::string(HWND)>& FocusNames() {
    static std::function<std::string(HWND)> names;
    return names;
}

}  // namespace

bool TestLogWanted() noexcept {
    return TestLogFile() != INVALID_HANDLE_VALUE;
}

void SetFocusNamesForTests(std::function<std::string(HWND focus)> name) {
    FocusNames() = std::move(name);
}

void AnnounceFocusForTests() noexcept {
    if (!TestLogWanted()) {
        return;
    }
    const HWND focus = GetFocus();
    if (focus == nullptr || focus == announcedFocus ||
        GetAncestor(focus, GA_ROOT) != GetForegroundWindow()) {
        return;
    }
    announcedFocus = focus;
    try {
        LogForTests("ready", FocusNames() ? FocusNames()(focus) : std::string("other"));
    } catch (const std::exception&) {
        // Naming the window failed (no memory): the test waiting for the line runs out of time.
    }
}

void LogForTests(std::string_view what, std::string_view text) noexcept {
    const HANDLE file = TestLogFile();
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (what != "ready" && what != "title" && what != "hint" && what != "warning") {
        announcedFocus = nullptr;
    }
    try {
        std::string line(what);
        line.append(" ").append(text).append("\n");
        DWORD written = 0;
        // A failed write changes nothing for the user; the test that reads the log sees the gap.
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (const std::bad_alloc&) {
        // No memory for a line of the log: the test reading it sees the line missing.
    }
}

}  // namespace vorlix::win32
