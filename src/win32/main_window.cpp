#include "win32/main_window.h"

#include <richedit.h>
#include <windowsx.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "editor/error_report.h"
#include "win32/about_dialog.h"
#include "win32/app_pointer.h"
#include "win32/change_passphrase_dialog.h"
#include "win32/ending_events.h"
#include "win32/message_boxes.h"
#include "win32/password_dialog.h"
#include "win32/preferences_dialog.h"
#include "win32/resource_ids.h"
#include "win32/settings_file.h"
#include "win32/test_log.h"
#include "win32/wide_text.h"
#include "win32/window_placement.h"

namespace vorlix::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VorlixMainForm";
constexpr int kWidth = 702;
constexpr int kHeight = 649;
constexpr UINT kTimerInterval = 10;  // milliseconds
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kRecoveryTimer = 2;
constexpr UINT_PTR kIdleTimer = 3;
constexpr UINT_PTR kClipboardTimer = 4;
constexpr int kEditorId = 10;
// The editor's text is never shown smaller than this, in points.
constexpr double kSmallestTextSize = 4;
constexpr double kPointsPerInch = 72;

// Command identifiers: the menu items and accelerators of a command carry its identifier.
enum CommandId : WORD {
    kDoLoadAndDecrypt = 1001,
    kDoEncryptAndSave,
    kDoChangePassphrase,
    kDoFind,
    kDoExit,
    kDoCut,
    kDoCopy,
    kDoPaste,
    kDoSelectAll,
    kDoClear,
    kDoUndo,
    kDoRedo,
    kDoFindNext,
    kDoAbout,
    kDoLock,
    kDoPreferences,
    kZoomIn,
    kZoomOut,
    kZoomNormal,
    kPopupAtCaret,  // Shift+F10 and the Menu key
    kIgnoredKey,    // keys the control would act on by itself, which the program has no command for
};

struct CommandEntry {
    WORD id;
    const wchar_t* caption;  // with the shortcut's text behind a tab, as the menus show it
    void (FormEvents::*handler)();  // null for the window's own commands
};

constexpr CommandEntry kCommands[] = {
    {kDoLoadAndDecrypt, L"Load\tCtrl+L", &FormEvents::DoLoadAndDecryptExecute},
    {kDoEncryptAndSave, L"Save\tCtrl+S", &FormEvents::DoEncryptAndSaveExecute},
    {kDoChangePassphrase, L"Change Passphrase...", &FormEvents::DoChangePassphraseExecute},
    {kDoLock, L"Lock\tCtrl+Shift+L", &FormEvents::DoLockExecute},
    {kDoFind, L"Find\tCtrl+F", &FormEvents::DoFindExecute},
    {kDoExit, L"Exit\tCtrl+F4", &FormEvents::DoExitExecute},
    {kDoCut, L"Cut\tCtrl+X", &FormEvents::DoCutExecute},
    {kDoCopy, L"Copy\tCtrl+C", &FormEvents::DoCopyExecute},
    {kDoPaste, L"Paste\tCtrl+V", &FormEvents::DoPasteExecute},
    {kDoSelectAll, L"Select All\tCtrl+A", &FormEvents::DoSelectAllExecute},
    {kDoClear, L"Clear", &FormEvents::DoClearExecute},
    {kDoUndo, L"Undo\tCtrl+Z", &FormEvents::DoUndoExecute},
    {kDoRedo, L"Redo\tCtrl+Y", &FormEvents::DoRedoExecute},
    // F3 has no menu item.
    {kDoFindNext, nullptr, &FormEvents::DoFindNextExecute},
    // "&About": Alt+A runs it from the menu bar, as Alt+F and Alt+E open the two menus.
    {kDoAbout, L"&About", &FormEvents::DoAboutExecute},
    {kDoPreferences, L"Preferences...", nullptr},
};

const CommandEntry& EntryOf(WORD id) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.id == id) {
            return entry;
        }
    }
    throw std::invalid_argument("Unknown command");
}

WORD IdOf(Command command) {
    switch (command) {
        case Command::LoadAndDecrypt:
            return kDoLoadAndDecrypt;
        case Command::EncryptAndSave:
            return kDoEncryptAndSave;
        case Command::ChangePassphrase:
            return kDoChangePassphrase;
        case Command::Find:
            return kDoFind;
        case Command::Lock:
            return kDoLock;
    }
    throw std::invalid_argument("Unknown command");
}

// The shortcuts; they work wherever the keyboard focus is in the main window.
constexpr ACCEL kAccelerators[] = {
    {FCONTROL | FVIRTKEY, 'L', kDoLoadAndDecrypt},
    {FCONTROL | FVIRTKEY, 'S', kDoEncryptAndSave},
    {FCONTROL | FVIRTKEY, 'F', kDoFind},
    {FCONTROL | FSHIFT | FVIRTKEY, 'L', kDoLock},
    {FCONTROL | FVIRTKEY, VK_F4, kDoExit},
    {FCONTROL | FVIRTKEY, 'X', kDoCut},
    {FCONTROL | FVIRTKEY, 'C', kDoCopy},
    {FCONTROL | FVIRTKEY, 'V', kDoPaste},
    {FCONTROL | FVIRTKEY, 'A', kDoSelectAll},
    {FCONTROL | FVIRTKEY, 'Z', kDoUndo},
    {FCONTROL | FVIRTKEY, 'Y', kDoRedo},
    {FCONTROL | FSHIFT | FVIRTKEY, 'Z', kDoRedo},
    {FVIRTKEY, VK_F3, kDoFindNext},
    // The system's other keys for the editing commands reach the commands too, so every edit goes
    // through the controller and the clipboard always gets the private formats.
    {FSHIFT | FVIRTKEY, VK_DELETE, kDoCut},
    {FCONTROL | FVIRTKEY, VK_INSERT, kDoCopy},
    {FSHIFT | FVIRTKEY, VK_INSERT, kDoPaste},
    {FALT | FVIRTKEY, VK_BACK, kDoUndo},
    {FSHIFT | FVIRTKEY, VK_F10, kPopupAtCaret},
    {FVIRTKEY, VK_APPS, kPopupAtCaret},
    // The control's keys for paragraph and character formats do nothing: a plain text has none.
    {FCONTROL | FVIRTKEY, 'E', kIgnoredKey},
    {FCONTROL | FVIRTKEY, 'R', kIgnoredKey},
    {FCONTROL | FVIRTKEY, 'J', kIgnoredKey},
    {FCONTROL | FVIRTKEY, '1', kIgnoredKey},
    {FCONTROL | FVIRTKEY, '2', kIgnoredKey},
    {FCONTROL | FVIRTKEY, '5', kIgnoredKey},
    // The zoom has no menu items. Ctrl+= is Ctrl++ without Shift on keyboards that put + above =
    // (the key is VK_OEM_PLUS either way); the number pad's keys zoom too.
    {FCONTROL | FVIRTKEY, VK_OEM_PLUS, kZoomIn},
    {FCONTROL | FSHIFT | FVIRTKEY, VK_OEM_PLUS, kZoomIn},
    {FCONTROL | FVIRTKEY, VK_ADD, kZoomIn},
    {FCONTROL | FVIRTKEY, VK_OEM_MINUS, kZoomOut},
    {FCONTROL | FVIRTKEY, VK_SUBTRACT, kZoomOut},
    {FCONTROL | FVIRTKEY, '0', kZoomNormal},
    {FCONTROL | FVIRTKEY, VK_NUMPAD0, kZoomNormal},
};

// Key and mouse input, the messages that start the idle timer's wait again.
bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// The one main window of the thread, for the input hook.
MainWindow* hookedWindow = nullptr;

HMENU MakeMenu(std::initializer_list<WORD> items) {
    HMENU menu = CreatePopupMenu();
    for (const WORD id : items) {
        if (id == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, id, EntryOf(id).caption);
        }
    }
    return menu;
}

}  // namespace

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
    if (inputHook_ != nullptr) {
        UnhookWindowsHookEx(inputHook_);
        hookedWindow = nullptr;
    }
    if (followsSession_) {
        WTSUnRegisterSessionNotification(window_);
    }
    // The dialogs before the window that owns them.
    preferencesDlg_.reset();
    changePassphraseDlg_.reset();
    aboutDlg_.reset();
    passwordDlg_.reset();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    if (popupMenu_ != nullptr) {
        DestroyMenu(popupMenu_);
    }
    if (accelerators_ != nullptr) {
        DestroyAcceleratorTable(accelerators_);
    }
    if (editorFont_ != nullptr) {
        DeleteObject(editorFont_);
    }
}

template <class Handler>
void MainWindow::RunHandler(Handler&& handler) {
    RunReportingErrors(*this, [this, &handler] {
        const std::function<void()> run = std::forward<Handler>(handler);
        events_->RunHandler(run);
    });
    // Every change of the modified flag happens in a handler of the form.
    ShowModifiedMark();
}

void MainWindow::ShowModifiedMark() {
    if (events_ == nullptr || window_ == nullptr) {
        return;
    }
    std::string caption = events_->Modified() ? "*" + title_ : title_;
    if (caption != caption_) {
        SetWindowTextW(window_, Widen(caption).c_str());
        LogForTests("title", caption);
        caption_ = std::move(caption);
    }
}

void MainWindow::Create(FormEvents& events) {
    events_ = &events;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_VORLIX));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_VORLIX), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0) {
        throw std::runtime_error("The main window's class cannot be registered");
    }
    BuildMenus();
    try {
        settingsFile_ = SettingsFilePath();
        LoadedSettings loaded = LoadSettingsFile(settingsFile_);
        if (!loaded.problem.empty()) {
            Warn(loaded.problem);
        }
        settings_ = loaded.settings;
    } catch (const std::exception& error) {
        settingsFile_.clear();
        Warn(std::string("the settings cannot be kept: ") + error.what());
    }
    keptSettings_ = settings_;
    // The window made where it was at the last run's end, moved onto a monitor there is now: made
    // there, it takes that monitor's dpi from the start.
    std::optional<RECT> frame;
    if (settings_.frame) {
        const WindowFrame& kept = *settings_.frame;
        frame = InsideNearestWorkArea(
            RECT{kept.left, kept.top, kept.left + kept.width, kept.top + kept.height});
    }
    window_ = CreateWindowExW(
        0, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        frame ? frame->left : CW_USEDEFAULT, frame ? frame->top : CW_USEDEFAULT,
        frame ? frame->right - frame->left : CW_USEDEFAULT,
        frame ? frame->bottom - frame->top : CW_USEDEFAULT, nullptr, mainMenu_, instance, this);
    if (window_ == nullptr) {
        throw std::runtime_error("The main window cannot be made");
    }
    editor_.Create(window_, kEditorId);
    editor_.SetZoomWheel([this](int delta) { ZoomByWheel(delta); });
    // The document locks with the session's screen: the session tells its window of the lock.
    // Without it the program still runs, and says so to a debugger and the test log.
    followsSession_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
    if (!followsSession_) {
        constexpr char kNotFollowed[] =
            "the session's screen lock cannot be followed, so the document does not lock with it";
        OutputDebugStringA(kNotFollowed);
        LogForTests("warning", kNotFollowed);
    }
    UseFontsForDpi();
    BuildAccelerators();
    if (!frame) {
        const UINT dpi = DpiOf(window_);
        CentreInWorkArea(window_, nullptr, SIZE{Scale(kWidth, dpi), Scale(kHeight, dpi)});
    }

    RunHandler([this] { UseLockAndClipboardSettings(); });
    RunHandler([this] { events_->FormCreate(); });
    passwordDlg_ = std::make_unique<TPasswordDlg>(window_);
    aboutDlg_ = std::make_unique<TQelAboutDialog>(window_);
    SetFocusNamesForTests([this](HWND focus) { return FocusNameForTests(focus); });
}

std::string MainWindow::FocusNameForTests(HWND focus) const {
    const HWND root = GetAncestor(focus, GA_ROOT);
    if (focus == editor_.Handle()) {
        return "editor";
    }
    if (root == window_) {
        return "main";
    }
    // The dialogs' own Handle(message, ...) hides the window's handle: asked of the base.
    const auto isDialog = [root](const DialogWindow* dialog) {
        return dialog != nullptr && dialog->Handle() == root;
    };
    if (isDialog(passwordDlg_.get())) {
        return "prompt";
    }
    if (isDialog(changePassphraseDlg_.get())) {
        return "change passphrase";
    }
    if (isDialog(aboutDlg_.get())) {
        return "about";
    }
    if (find_.IsOpen() && root == find_.Handle()) {
        return "find";
    }
    wchar_t className[16] = {};
    GetClassNameW(root, className, 16);
    return std::wstring_view(className) == L"#32770" ? "box" : "other";
}

int MainWindow::Run() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG message;
    BOOL got;
    const bool announce = TestLogWanted();
    while (true) {
        if (announce && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            AnnounceFocusForTests();
        }
        got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            break;
        }
        if (got == -1) {
            return 1;
        }
        // The find dialog is modeless: it gets its Tab, Enter and Escape here.
        if (find_.IsOpen() && IsDialogMessageW(find_.Handle(), &message)) {
            continue;
        }
        const bool forMainWindow = message.hwnd == window_ || IsChild(window_, message.hwnd);
        if (forMainWindow && TranslateAcceleratorW(window_, accelerators_, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // However the program ends: the document's text does not stay behind on the clipboard.
    KillTimer(window_, kClipboardTimer);
    RunReportingErrors(*this, [this] { editor_.ClearOwnClipboardText(); });
    return static_cast<int>(message.wParam);
}

void MainWindow::BuildMenus() {
    mainMenu_ = CreateMenu();
    AppendMenuW(mainMenu_, MF_POPUP,
                reinterpret_cast<UINT_PTR>(
                    MakeMenu({kDoLoadAndDecrypt, kDoEncryptAndSave, kDoChangePassphrase, kDoLock, 0,
                              kDoExit})),
                L"&File");
    AppendMenuW(mainMenu_, MF_POPUP,
                reinterpret_cast<UINT_PTR>(MakeMenu({kDoUndo, kDoRedo, 0, kDoFind, 0, kDoCut,
                                                     kDoCopy, kDoPaste, kDoSelectAll, kDoClear, 0,
                                                     kDoPreferences})),
                L"&Edit");
    // An item of its own on the menu bar runs on one click, with no menu to open.
    AppendMenuW(mainMenu_, MF_STRING, kDoAbout, EntryOf(kDoAbout).caption);
    // The pop-up menu lists Copy before Cut, and has no Clear.
    popupMenu_ = MakeMenu({kDoUndo, 0, kDoFind, 0, kDoCopy, kDoCut, kDoPaste, kDoSelectAll});
}

void MainWindow::BuildAccelerators() {
    ACCEL table[std::size(kAccelerators)];
    std::copy(std::begin(kAccelerators), std::end(kAccelerators), table);
    accelerators_ = CreateAcceleratorTableW(table, static_cast<int>(std::size(table)));
    if (accelerators_ == nullptr) {
        throw std::runtime_error("The shortcuts cannot be set up");
    }
}

void MainWindow::UseFontsForDpi() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                    DpiOf(window_))) {
        throw std::runtime_error("The system's font cannot be read");
    }
    LOGFONTW shown = metrics.lfMessageFont;
    // Only the size follows the zoom, a point a step; the font's height is in pixels (negative:
    // of its characters, without the leading above them).
    const double dpi = DpiOf(window_);
    const double normalPoints = std::abs(shown.lfHeight) * kPointsPerInch / dpi;
    settings_.zoom = std::max(settings_.zoom,
                              static_cast<int>(std::ceil(kSmallestTextSize - normalPoints)));
    if (settings_.zoom != 0) {
        shown.lfHeight =
            -static_cast<LONG>(std::lround((normalPoints + settings_.zoom) * dpi / kPointsPerInch));
    }
    HFONT font = CreateFontIndirectW(&shown);
    if (font == nullptr) {
        throw std::runtime_error("The editor's font cannot be made");
    }
    // A new font is no edit of the text.
    placing_ = true;
    try {
        editor_.SetFont(font);
    } catch (...) {
        placing_ = false;
        DeleteObject(font);
        throw;
    }
    placing_ = false;
    if (editorFont_ != nullptr) {
        DeleteObject(editorFont_);
    }
    editorFont_ = font;
}

void MainWindow::RunCommand(int id) {
    if (id == kPopupAtCaret) {
        PopupAtCaret();
        return;
    }
    if (id == kIgnoredKey) {
        return;
    }
    switch (id) {
        case kZoomIn:
            RunHandler([this] { Zoom(settings_.zoom + 1); });
            return;
        case kZoomOut:
            RunHandler([this] { Zoom(settings_.zoom - 1); });
            return;
        case kZoomNormal:
            RunHandler([this] { Zoom(0); });
            return;
        case kDoPreferences:
            RunHandler([this] { ShowPreferences(); });
            return;
        default:
            break;
    }
    // A disabled command ignores its menu items and its shortcut.
    const UINT state = GetMenuState(mainMenu_, static_cast<UINT>(id), MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1) && (state & (MF_DISABLED | MF_GRAYED)) != 0) {
        return;
    }
    const CommandEntry& entry = EntryOf(static_cast<WORD>(id));
    RunHandler([this, &entry] { (events_->*entry.handler)(); });
    // Load and Save may leave the keyboard focus nowhere while the editor was locked: the
    // document, once open, takes it.
    if (id == kDoLoadAndDecrypt || id == kDoEncryptAndSave || id == kDoChangePassphrase) {
        FocusOpenDocument();
    }
    // After the command's own handler has put the text on the clipboard; a later copy starts the
    // wait anew.
    if ((id == kDoCopy || id == kDoCut) && clearClipboardDelay_ != 0) {
        SetTimer(window_, kClipboardTimer, clearClipboardDelay_, nullptr);
    }
}

void MainWindow::PopupAt(POINT screenPoint) {
    TrackPopupMenu(popupMenu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screenPoint.x,
                   screenPoint.y, 0, window_, nullptr);
}

void MainWindow::PopupAtCaret() {
    // The keyboard's ways to the pop-up menu open it just below the caret, not where the mouse
    // happens to be.
    POINT point = editor_.CaretPoint();
    ClientToScreen(editor_.Handle(), &point);
    PopupAt(point);
}

void MainWindow::TryClose() {
    bool canClose = true;
    bool answered = false;
    RunHandler([&] {
        events_->FormCloseQuery(canClose);
        answered = true;
    });
    // An error in the close query keeps the window, and the document, open.
    if (!answered || !canClose || ending_) {
        return;
    }
    ending_ = true;
    if (find_.IsOpen()) {
        DestroyWindow(find_.Handle());
    }
    // A maximised or minimised window keeps the frame it had before.
    RECT frame{};
    if (!IsZoomed(window_) && !IsIconic(window_) && GetWindowRect(window_, &frame)) {
        settings_.frame =
            WindowFrame{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    }
    // Written only when something changed, so a run that changes nothing writes nothing.
    KeepSettings();
    ShowWindow(window_, SW_HIDE);
    PostQuitMessage(0);
}

void MainWindow::KeepUnsavedTextBeforeTheEnd() noexcept {
    if (events_ != nullptr) {
        events_->KeepUnsavedTextBeforeTheEnd();
    }
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == FindDialog::Message()) {
        switch (find_.Interpret(lParam)) {
            case FindDialog::Event::FindNext:
                findNextRunning_ = true;
                RunHandler([this] { events_->FindDialog1Find(); });
                findNextRunning_ = false;
                break;
            case FindDialog::Event::Closed:
                // Closing the find dialog hands the keyboard back to the document.
                FocusOpenDocument();
                break;
            case FindDialog::Event::None:
                break;
        }
        return 0;
    }
    switch (message) {
        case WM_SIZE: {
            RECT client{};
            GetClientRect(window_, &client);
            MoveWindow(editor_.Handle(), 0, 0, client.right, client.bottom, TRUE);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && IsWindowEnabled(editor_.Handle())) {
                SetFocus(editor_.Handle());
                return 0;
            }
            break;
        case WM_SETFOCUS:
            if (IsWindowEnabled(editor_.Handle())) {
                SetFocus(editor_.Handle());
            }
            return 0;
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == editor_.Handle()) {
                if (HIWORD(wParam) == EN_CHANGE) {
                    editor_.TextChanged();
                    if (!placing_) {
                        RunHandler([this] { events_->EditorChange(); });
                    }
                }
                return 0;
            }
            if (lParam == 0) {  // a menu item or a shortcut
                RunCommand(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) == editor_.Handle()) {
                // (-1, -1): the keyboard asked for the menu.
                if (lParam == -1) {
                    PopupAtCaret();
                } else {
                    PopupAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                }
                return 0;
            }
            break;
        case WM_TIMER:
            // Every timer ticks once per start.
            KillTimer(window_, wParam);
            if (wParam == kTimer1) {
                RunHandler([this] { events_->Timer1Timer(); });
            } else if (wParam == kRecoveryTimer) {
                RunHandler([this] { events_->RecoveryTimerTimer(); });
            } else if (wParam == kIdleTimer) {
                RunHandler([this] { events_->IdleTimerTimer(); });
            } else if (wParam == kClipboardTimer) {
                RunHandler([this] { editor_.ClearOwnClipboardText(); });
            }
            return 0;
        case WM_CLOSE:
            TryClose();
            return 0;
        case WM_WTSSESSION_CHANGE:
            if (wParam == WTS_SESSION_LOCK) {
                RunHandler([this] { events_->ScreenLocked(); });
            }
            return 0;
        case WM_QUERYENDSESSION:
            // The session ends without a question, as on an ending signal: the unsaved text goes
            // to the recovery copy now, while there is still time for it.
            KeepUnsavedTextBeforeTheEnd();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != 0) {
                KeepUnsavedTextBeforeTheEnd();
                ClearClipboardBeforeTheEnd();
            }
            return 0;
        case kEndingMessage:
            KeepUnsavedTextBeforeTheEnd();
            ClearClipboardBeforeTheEnd();
            ConsoleEndingEvents::Done();
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            RunHandler([this] { UseFontsForDpi(); });
            return 0;
        }
        case WM_SETCURSOR:
            if (ApplyApplicationPointer(lParam)) {
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

template <class Show>
auto MainWindow::ShowModal(Show&& show) {
    struct ReturnFocus {
        MainWindow& window;
        ~ReturnFocus() {
            // "not found" came from a Find Next in the find dialog: the next letters are meant
            // for its search text.
            if (window.findNextRunning_ && window.find_.IsOpen()) {
                window.find_.FocusSearchText();
            } else {
                window.FocusOpenDocument();
            }
        }
    } returnFocus{*this};
    // A handler run inside the one asking (the editor's change event while a loaded text is
    // placed) may have marked the caption for a flag set back since: behind the box or dialog
    // the caption says what holds now.
    ShowModifiedMark();
    return show();
}

void MainWindow::FocusOpenDocument() {
    if (IsWindowVisible(window_)) {
        SetActiveWindow(window_);
        if (IsWindowEnabled(editor_.Handle())) {
            SetFocus(editor_.Handle());
        }
    }
}

TPasswordDlg& MainWindow::PasswordDialog() const {
    if (!passwordDlg_) {
        throw std::logic_error("The passphrase dialog does not exist yet");
    }
    return *passwordDlg_;
}

TQelAboutDialog& MainWindow::AboutDialog() const {
    if (!aboutDlg_) {
        throw std::logic_error("The About dialog does not exist yet");
    }
    return *aboutDlg_;
}

TChangePassphraseDlg& MainWindow::ChangePassphraseDialog() {
    if (!changePassphraseDlg_) {
        changePassphraseDlg_ = std::make_unique<TChangePassphraseDlg>(window_);
    }
    return *changePassphraseDlg_;
}

// Main window.

void MainWindow::SetTitle(std::string_view title) {
    title_ = std::string(title);
    ShowModifiedMark();
}

bool MainWindow::FileExists(std::string_view name) {
    const DWORD attributes = GetFileAttributesW(Widen(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void MainWindow::SetCommandEnabled(Command command, bool enabled) {
    const UINT state = MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(mainMenu_, IdOf(command), state);
    EnableMenuItem(popupMenu_, IdOf(command), state);
}

void MainWindow::SetTimerEnabled(bool enabled) {
    if (enabled) {
        SetTimer(window_, kTimer1, kTimerInterval, nullptr);
    } else {
        KillTimer(window_, kTimer1);
    }
}

void MainWindow::SetRecoveryTimer(std::chrono::milliseconds delay) {
    if (delay > std::chrono::milliseconds::zero()) {
        const auto interval = static_cast<UINT>(
            std::min<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MAXIMUM));
        SetTimer(window_, kRecoveryTimer, interval, nullptr);
    } else {
        KillTimer(window_, kRecoveryTimer);
    }
}

void MainWindow::SetIdleTimer(std::chrono::milliseconds delay) {
    idleDelay_ = delay > std::chrono::milliseconds::zero()
                     ? static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(
                           delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM))
                     : 0;
    if (idleDelay_ == 0) {
        KillTimer(window_, kIdleTimer);
        return;
    }
    if (inputHook_ == nullptr) {
        inputHook_ = SetWindowsHookExW(WH_GETMESSAGE, &MainWindow::InputHook, nullptr,
                                       GetCurrentThreadId());
        if (inputHook_ == nullptr) {
            idleDelay_ = 0;
            throw std::runtime_error("The program's input cannot be watched for the idle lock");
        }
        hookedWindow = this;
    }
    SetTimer(window_, kIdleTimer, idleDelay_, nullptr);
}

LRESULT CALLBACK MainWindow::InputHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && hookedWindow != nullptr &&
        hookedWindow->idleDelay_ != 0 && IsInput(reinterpret_cast<const MSG*>(lParam)->message)) {
        // The same timer set again: its wait starts anew.
        SetTimer(hookedWindow->window_, kIdleTimer, hookedWindow->idleDelay_, nullptr);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainWindow::CloseDialogs() {
    // An open menu first: its own loop would hold the handler that waits in a dialog.
    EndMenu();
    // The program's own dialogs close as cancelled; their modal loop ends at its next message.
    const auto handleOf = [](const DialogWindow* dialog) {
        return dialog != nullptr ? dialog->Handle() : nullptr;
    };
    struct Known {
        HWND find;
        HWND own[4];
    } known{find_.Handle(),
            {handleOf(passwordDlg_.get()), handleOf(changePassphraseDlg_.get()),
             handleOf(aboutDlg_.get()), handleOf(preferencesDlg_.get())}};
    for (HWND dialog : known.own) {
        if (dialog != nullptr && IsWindowVisible(dialog)) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            PostMessageW(dialog, WM_NULL, 0, 0);
        }
    }
    // A message box is a system dialog of the thread: it ends as cancelled, which a question
    // takes as No.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            const auto& skip = *reinterpret_cast<const Known*>(parameter);
            wchar_t className[16] = {};
            GetClassNameW(window, className, static_cast<int>(std::size(className)));
            const bool ours = window == skip.find ||
                              std::find(std::begin(skip.own), std::end(skip.own), window) !=
                                  std::end(skip.own);
            if (!ours && IsWindowVisible(window) && std::wstring_view(className) == L"#32770") {
                EndDialog(window, IDCANCEL);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&known));
    // The find dialog closes as by its Cancel button, which tells its owner it is gone.
    if (find_.IsOpen()) {
        SendMessageW(find_.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

void MainWindow::CloseMainWindow() {
    TryClose();
}

// Editor.

void MainWindow::SetEditorEnabled(bool enabled) {
    EnableWindow(editor_.Handle(), enabled ? TRUE : FALSE);
}

bool MainWindow::IsEditorEnabled() {
    return IsWindowEnabled(editor_.Handle()) != FALSE;
}

void MainWindow::FocusEditor() {
    SetActiveWindow(window_);
    SetFocus(editor_.Handle());
}

std::string MainWindow::EditorText() {
    return editor_.Document();
}

void MainWindow::SetEditorText(std::string text) {
    placing_ = true;
    try {
        editor_.SetDocument(std::move(text));
    } catch (...) {
        placing_ = false;
        throw;
    }
    placing_ = false;
    RunHandler([this] { events_->EditorChange(); });
}

void MainWindow::EditorCut() {
    editor_.CutSelection();
}

void MainWindow::EditorCopy() {
    editor_.CopySelection();
}

void MainWindow::EditorPaste() {
    editor_.PasteClipboard();
}

void MainWindow::EditorSelectAll() {
    editor_.SelectWholeText();
}

void MainWindow::EditorClear() {
    editor_.ClearSelection();
}

void MainWindow::EditorUndo() {
    editor_.UndoLastEdit();
}

void MainWindow::EditorRedo() {
    editor_.RedoLastEdit();
}

void MainWindow::WipeEditor() {
    placing_ = true;
    try {
        editor_.WipeDocument();
    } catch (...) {
        placing_ = false;
        throw;
    }
    placing_ = false;
}

EditorView MainWindow::CurrentEditorView() {
    return editor_.View();
}

void MainWindow::ShowEditorView(const EditorView& view) {
    editor_.ShowView(view);
}

void MainWindow::ClearOwnClipboardText() {
    editor_.ClearOwnClipboardText();
}

void MainWindow::SetEditorHint(std::string_view hint) {
    if (editor_.SetHint(Widen(hint))) {
        LogForTests("hint", hint);
    }
}

std::int64_t MainWindow::SelectionStart() {
    return editor_.SelectionStart();
}

std::int64_t MainWindow::SelectionLength() {
    return editor_.SelectionLength();
}

void MainWindow::SetSelectionStart(std::int64_t start) {
    editor_.SetSelectionStart(start);
}

void MainWindow::SetSelectionLength(std::int64_t length) {
    editor_.SetSelectionLength(length);
}

std::int64_t MainWindow::EditorTextLength() {
    return editor_.TextLength();
}

std::int64_t MainWindow::PositionLength(std::string_view text) {
    return RichEditor::PositionLength(text);
}

std::int64_t MainWindow::FindInEditor(std::string_view text, std::int64_t start,
                                      std::int64_t length) {
    return editor_.Find(text, start, length);
}

void MainWindow::ScrollCaretIntoView() {
    editor_.ScrollCaretIntoView();
}

EditorBounds MainWindow::EditorGeometry() {
    // The editor fills the client area below the menu bar.
    RECT client{};
    GetClientRect(window_, &client);
    return EditorBounds{0, 0, client.right};
}

// Passphrase dialog.

void MainWindow::SetPromptCaption(std::string_view caption) {
    PasswordDialog().SetCaption(caption);
}

void MainWindow::SetPromptLine(std::string_view line) {
    PasswordDialog().SetPrompt(line);
}

PromptResult MainWindow::ShowPrompt() {
    LogForTests("prompt", PasswordDialog().Prompt());
    return ShowModal([this] { return PasswordDialog().Ask(); });
}

std::string MainWindow::PromptPassphrase() {
    return PasswordDialog().Passphrase();
}

void MainWindow::ClearPromptPassphrase() {
    PasswordDialog().ClearPassphrase();
}

// Change Passphrase dialog.

PromptResult MainWindow::ShowChangePassphrase(PassphraseChange& change) {
    TChangePassphraseDlg& dialog = ChangePassphraseDialog();
    const PromptResult result = ShowModal([&] { return dialog.Ask(change.strong); });
    try {
        if (result == PromptResult::Ok) {
            change.passphrase = dialog.Passphrase();
            change.repeated = dialog.Repeated();
            change.strong = dialog.Strong();
        }
    } catch (...) {
        dialog.ClearFields();
        throw;
    }
    // What was typed stays nowhere but in change.
    dialog.ClearFields();
    return result;
}

// Find dialog.

bool MainWindow::IsFindDialogOpen() {
    return find_.IsOpen();
}

void MainWindow::SetFindDialogPosition(ScreenPoint topLeft) {
    find_.SetPosition(POINT{topLeft.x, topLeft.y});
}

void MainWindow::ShowFindDialog() {
    find_.ShowOrRaise(window_);
}

std::string MainWindow::FindDialogText() {
    return find_.SearchText();
}

// About dialog.

void MainWindow::SetAboutVersionLine(std::string_view text) {
    AboutDialog().SetVersionLine(text);
}

void MainWindow::SetAboutCaption(std::string_view caption) {
    AboutDialog().SetCaption(caption);
}

void MainWindow::SetAboutOkButtonTop(int top) {
    AboutDialog().SetOkButtonTop(top);
}

void MainWindow::SetAboutHeight(int height) {
    AboutDialog().SetOuterHeight(height);
}

void MainWindow::ShowAboutDialog() {
    ShowModal([this] { AboutDialog().ShowCentred(); });
}

// Boxes and pointer.

void MainWindow::ShowMessage(std::string_view text) {
    LogForTests("message", text);
    ShowModal([&] { ShowMessageBox(window_, title_, text); });
}

bool MainWindow::Confirm(std::string_view text) {
    LogForTests("confirm", text);
    return ShowModal([&] { return AskConfirmation(window_, text); });
}

bool MainWindow::ConfirmOverwrite(std::string_view text) {
    LogForTests("confirm", text);
    return ShowModal([&] { return AskConfirmation(window_, text, /*yesIsDefault=*/false); });
}

void MainWindow::ShowErrorReport(std::string_view text) {
    LogForTests("error", text);
    ShowModal([&] { ShowErrorBox(window_, title_, text); });
}

void MainWindow::SetPointer(PointerShape shape) {
    SetApplicationPointer(shape);
}

// Settings: zoom, Preferences, the settings file.

void MainWindow::Zoom(int zoom) {
    settings_.zoom = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    UseFontsForDpi();
}

void MainWindow::ZoomByWheel(int delta) {
    RunHandler([this, delta] {
        wheelDelta_ += delta;
        const int steps = wheelDelta_ / WHEEL_DELTA;
        wheelDelta_ -= steps * WHEEL_DELTA;
        if (steps != 0) {
            Zoom(settings_.zoom + steps);
        }
    });
}

void MainWindow::UseLockAndClipboardSettings() {
    events_->UseLockSettings(
        {std::chrono::minutes(settings_.lockIdleMinutes), settings_.lockWithScreen});
    clearClipboardDelay_ =
        settings_.clearClipboardAfterCopy ? static_cast<UINT>(settings_.clearClipboardSeconds) * 1000
                                          : 0;
    if (clearClipboardDelay_ == 0) {
        KillTimer(window_, kClipboardTimer);
    }
}

void MainWindow::ShowPreferences() {
    if (!preferencesDlg_) {
        preferencesDlg_ = std::make_unique<TPreferencesDlg>(window_);
    }
    EditorSettings chosen = settings_;
    if (ShowModal([&] { return preferencesDlg_->Ask(chosen); })) {
        settings_ = chosen;
        UseLockAndClipboardSettings();
        KeepSettings();
    }
}

void MainWindow::KeepSettings() {
    if (settings_ == keptSettings_ || settingsFile_.empty()) {
        return;
    }
    const std::string problem = SaveSettingsFile(settingsFile_, settings_);
    if (!problem.empty()) {
        Warn(problem);
        return;
    }
    keptSettings_ = settings_;
}

void MainWindow::Warn(const std::string& problem) {
    OutputDebugStringW(Widen("vorlix: " + problem).c_str());
    LogForTests("warning", problem);
}

void MainWindow::ClearClipboardBeforeTheEnd() noexcept {
    try {
        editor_.ClearOwnClipboardText();
    } catch (const std::exception& error) {
        // No box as the program ends without a question; a debugger and the test log see it.
        OutputDebugStringA(error.what());
        LogForTests("warning", error.what());
    }
}

}  // namespace vorlix::win32
