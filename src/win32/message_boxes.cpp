#include "win32/message_boxes.h"

#include <string>

#include "editor/texts.h"
#include "win32/modal_loop.h"
#include "win32/test_log.h"
#include "win32/wide_text.h"

namespace vorlix::win32 {

namespace {

// How often a box waiting for input is looked at for the test log.
constexpr UINT kIdleLookMilliseconds = 100;

// A timer's tick inside the box's own message loop: when nothing else waits in the queue, the box
// waits for input, and the test log hears where the keyboard focus is.
void CALLBACK AnnounceIdleBox(HWND, UINT, UINT_PTR, DWORD) {
    MSG waiting;
    if (!PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
        AnnounceFocusForTests();
    }
}

// Looks at the box for the test log while it is up: the system's box tells its owner nothing when
// it goes idle (Wine's sends no WM_ENTERIDLE), so a thread timer asks instead; only when a test
// log is wanted.
class IdleBoxAnnouncer {
public:
    IdleBoxAnnouncer()
        : timer_(TestLogWanted() ? SetTimer(nullptr, 0, kIdleLookMilliseconds, &AnnounceIdleBox)
                                 : 0) {}
    ~IdleBoxAnnouncer() {
        if (timer_ != 0) {
            KillTimer(nullptr, timer_);
        }
    }
    IdleBoxAnnouncer(const IdleBoxAnnouncer&) = delete;
    IdleBoxAnnouncer& operator=(const IdleBoxAnnouncer&) = delete;

private:
    UINT_PTR timer_;
};

int Show(HWND owner, std::string_view title, std::string_view text, UINT style) {
    const std::wstring wideTitle = Widen(title);
    const std::wstring wideText = Widen(text);
    // The box disables its owner; the scope disables the program's other windows too (the find
    // dialog), so nothing else takes input while it is up.
    const ProgramModalScope modal(owner);
    const IdleBoxAnnouncer announcer;
    return MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), style | MB_APPLMODAL);
}

}  // namespace

void ShowMessageBox(HWND owner, std::string_view title, std::string_view text) {
    Show(owner, title, text, MB_OK);
}

bool AskConfirmation(HWND owner, std::string_view text, bool yesIsDefault) {
    const UINT defaultButton = yesIsDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return Show(owner, texts::kConfirmCaption, text, MB_YESNO | MB_ICONQUESTION | defaultButton) ==
           IDYES;
}

void ShowErrorBox(HWND owner, std::string_view title, std::string_view text) {
    Show(owner, title, text, MB_OK | MB_ICONERROR);
}

}  // namespace vorlix::win32
