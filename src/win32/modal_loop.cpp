/*
 * Keeps input away from the program's other windows by disabling them, and runs a nested message
 * loop for one dialog on top of that. RunModal holds a ProgramModalScope while its loop runs, and
 * the destructor enables just the windows the constructor listed. A window that was disabled
 * before is not on that list, so scopes can nest without an inner one enabling what an outer one
 * disabled.
 */
#include "win32/modal_loop.h"

#include "win32/test_log.h"

namespace vorlix::win32 {

ProgramModalScope::ProgramModalScope(HWND except) {
    struct State {
        HWND except;
        HWND* windows;
        int* count;
        int capacity;
    } state{except, disabled_, &count_, static_cast<int>(sizeof disabled_ / sizeof *disabled_)};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& found = *reinterpret_cast<State*>(parameter);
            if (window != found.except && IsWindowVisible(window) && IsWindowEnabled(window) &&
                *found.count < found.capacity) {
                found.windows[(*found.count)++] = window;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&state));
    for (int i = 0; i < count_; ++i) {
        EnableWindow(disabled_[i], FALSE);
    }
}

ProgramModalScope::~ProgramModalScope() {
    for (int i = 0; i < count_; ++i) {
        EnableWindow(disabled_[i], TRUE);
    }
}

void RunModal(HWND dialog, const std::function<bool()>& done) {
    {
        const ProgramModalScope modal(dialog);
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        MSG message;
        bool quit = false;
        int quitCode = 0;
        const bool announce = TestLogWanted();
        // done() is asked only between messages, so whatever makes it true has to happen while a
        // message is handled.
        while (!done()) {
            if (announce && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
                AnnounceFocusForTests();
            }
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            // GetMessageW gives 0 for WM_QUIT and has then taken it from the queue; if it were not
            // posted again after the loop, the outer loop would go on waiting.
            if (got == 0) {
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                break;
            }
            if (got == -1) {
                break;
            }
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        // The other windows are enabled again before the dialog hides, so the activation passes to
        // one of them instead of to another program.
        if (quit) {
            PostQuitMessage(quitCode);
        }
    }
    ShowWindow(dialog, SW_HIDE);
}

}  // namespace vorlix::win32
