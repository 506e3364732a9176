#pragma once

// The main window: the editor filling the client area, the fifteen commands with their shortcuts,
// the menu bar, the editor's pop-up menu, Timer1 and the recovery timer, the find dialog; and the
// window's own comforts: Edit > Preferences..., the editor's zoom (Ctrl++ or Ctrl+=, Ctrl+-,
// Ctrl+0 and Ctrl with the mouse wheel, one point a step), the window's frame kept from one run
// to the next (settings_file.h), and the clipboard emptied a while after a copy when the user
// chose it, and at the program's end, while it still holds the editor's text. It is
// the Win32 window layer of the document controller: it binds every window event and command to
// the controller's handler and carries out what the controller asks of windows. Every handler runs
// through the controller's TMainForm::RunHandler inside RunReportingErrors, so an error ends the
// handler in the error box and never crosses the message loop, and a lock asked for while a
// handler waits in a dialog follows once that handler has returned.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/editor_settings.h"
#include "editor/window_layer.h"
#include "win32/find_dialog.h"
#include "win32/form_events.h"
#include "win32/rich_editor.h"

namespace vorlix::win32 {

class TChangePassphraseDlg;
class TPasswordDlg;
class TPreferencesDlg;
class TQelAboutDialog;

class MainWindow final : public WindowLayer {
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The program's start, in its order: the main window is made (hidden) and its creation
    // event, events.FormCreate, runs; then the passphrase dialog and the About dialog are made.
    void Create(FormEvents& events);
    // Shows the main window and runs the messages until the program ends; returns the exit code.
    int Run();

    HWND Handle() const noexcept { return window_; }
    HMENU PopupMenu() const noexcept { return popupMenu_; }
    RichEditor& Editor() noexcept { return editor_; }
    TQelAboutDialog& AboutDialog() const;
    const EditorSettings& Settings() const noexcept { return settings_; }

    // The program is about to end without a question (a console control event, the end of the
    // session): unsaved text goes to the recovery copy. Shows nothing and never throws.
    void KeepUnsavedTextBeforeTheEnd() noexcept;

    // WindowLayer.
    void SetTitle(std::string_view title) override;
    bool FileExists(std::string_view name) override;
    void SetCommandEnabled(Command command, bool enabled) override;
    void SetTimerEnabled(bool enabled) override;
    void SetRecoveryTimer(std::chrono::milliseconds delay) override;
    void SetIdleTimer(std::chrono::milliseconds delay) override;
    void CloseDialogs() override;
    void CloseMainWindow() override;
    void SetEditorEnabled(bool enabled) override;
    bool IsEditorEnabled() override;
    void FocusEditor() override;
    std::string EditorText() override;
    void SetEditorText(std::string text) override;
    void SetEditorHint(std::string_view hint) override;
    void EditorCut() override;
    void EditorCopy() override;
    void EditorPaste() override;
    void EditorSelectAll() override;
    void EditorClear() override;
    void EditorUndo() override;
    void EditorRedo() override;
    void WipeEditor() override;
    EditorView CurrentEditorView() override;
    void ShowEditorView(const EditorView& view) override;
    void ClearOwnClipboardText() override;
    std::int64_t SelectionStart() override;
    std::int64_t SelectionLength() override;
    void SetSelectionStart(std::int64_t start) override;
    void SetSelectionLength(std::int64_t length) override;
    std::int64_t EditorTextLength() override;
    std::int64_t PositionLength(std::string_view text) override;
    std::int64_t FindInEditor(std::string_view text, std::int64_t start,
                              std::int64_t length) override;
    void ScrollCaretIntoView() override;
    EditorBounds EditorGeometry() override;
    void SetPromptCaption(std::string_view caption) override;
    void SetPromptLine(std::string_view line) override;
    PromptResult ShowPrompt() override;
    std::string PromptPassphrase() override;
    void ClearPromptPassphrase() override;
    PromptResult ShowChangePassphrase(PassphraseChange& change) override;
    bool IsFindDialogOpen() override;
    void SetFindDialogPosition(ScreenPoint topLeft) override;
    void ShowFindDialog() override;
    std::string FindDialogText() override;
    void SetAboutVersionLine(std::string_view text) override;
    void SetAboutCaption(std::string_view caption) override;
    void SetAboutOkButtonTop(int top) override;
    void SetAboutHeight(int height) override;
    void ShowAboutDialog() override;
    void ShowMessage(std::string_view text) override;
    bool Confirm(std::string_view text) override;
    bool ConfirmOverwrite(std::string_view text) override;
    void ShowErrorReport(std::string_view text) override;
    void SetPointer(PointerShape shape) override;

    // The message a console control handler posts to ask for KeepUnsavedTextBeforeTheEnd on the
    // window's thread.
    static constexpr UINT kEndingMessage = WM_APP + 1;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Sees every message that a message loop of the thread takes, the modal ones included: key
    // and mouse input starts the idle timer's wait again.
    static LRESULT CALLBACK InputHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    template <class Handler>
    void RunHandler(Handler&& handler);
    void RunCommand(int id);
    // The caption: the title, marked with a leading "*" while the document has unsaved changes.
    void ShowModifiedMark();
    void BuildMenus();
    void BuildAccelerators();
    // The editor's font: the system's message font at the window's dpi, settings_.zoom points
    // larger (never smaller than legible, which may raise settings_.zoom).
    void UseFontsForDpi();
    void Zoom(int zoom);
    void ZoomByWheel(int delta);
    // The settings' lock and clipboard choices put to use.
    void UseLockAndClipboardSettings();
    void ShowPreferences();
    // Writes the settings file when the settings changed since it was last read or written.
    void KeepSettings();
    // Said to a debugger and the test log: a comfort that does not work is no reason to stop.
    static void Warn(const std::string& problem);
    // The program ends without a question: the editor's text leaves the clipboard. Never throws.
    void ClearClipboardBeforeTheEnd() noexcept;
    // Runs the close query; when it allows it, the program ends once the running handler has
    // returned.
    void TryClose();
    void PopupAt(POINT screenPoint);
    void PopupAtCaret();
    // After a modal window: the activation and keyboard focus go to the find dialog's search
    // text after a Find Next's "not found", to the editor otherwise.
    template <class Show>
    auto ShowModal(Show&& show);
    void FocusOpenDocument();
    // What the test log's "ready" lines call the window holding the focus.
    std::string FocusNameForTests(HWND focus) const;
    TPasswordDlg& PasswordDialog() const;
    TChangePassphraseDlg& ChangePassphraseDialog();

    HWND window_ = nullptr;
    FormEvents* events_ = nullptr;
    RichEditor editor_;
    HMENU mainMenu_ = nullptr;
    HMENU popupMenu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT editorFont_ = nullptr;
    FindDialog find_;
    std::string title_;
    std::string caption_;  // as shown
    std::unique_ptr<TPasswordDlg> passwordDlg_;
    std::unique_ptr<TQelAboutDialog> aboutDlg_;
    std::unique_ptr<TChangePassphraseDlg> changePassphraseDlg_;
    std::unique_ptr<TPreferencesDlg> preferencesDlg_;
    bool placing_ = false;          // SetEditorText raises its own single change event
    bool findNextRunning_ = false;  // a Find Next of the find dialog is being carried out
    bool ending_ = false;           // the close was allowed: the message loop ends
    UINT idleDelay_ = 0;            // the idle timer's delay in milliseconds, 0 while it is off
    HHOOK inputHook_ = nullptr;
    bool followsSession_ = false;   // told when the session's screen locks
    std::filesystem::path settingsFile_;  // empty when Windows tells no place for it
    EditorSettings settings_;
    EditorSettings keptSettings_;   // what the settings file holds
    UINT clearClipboardDelay_ = 0;  // milliseconds after a copy, 0 for never
    int wheelDelta_ = 0;            // of the Ctrl+wheel turns not yet a whole notch
};

}  // namespace vorlix::win32
