#pragma once

// The main window: the editor filling the client area, the commands with their shortcuts,
// the menu bar, the editor's pop-up menu and Timer1. It is the Qt window layer of TMainForm: it
// owns the form, binds every window event and command to the form's handler, and carries out what
// the form asks of windows. Every handler runs through RunReportingErrors, so an error ends the
// handler in the error box and never crosses Qt's event loop.

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <chrono>

#include "editor/main_form.h"
#include "editor/window_layer.h"
#include "qt/editor_settings.h"

class QAction;
class QMenu;

namespace vorlix {

class ClipboardGuard;
class DocumentEditor;
class FindDialog;
class IdleWatch;
class ScreenLockWatch;
class PreferencesDialog;
class TChangePassphraseDlg;
class TPasswordDlg;
class TQelAboutDialog;

class MainWindow : public QMainWindow, public WindowLayer {
    Q_OBJECT

public:
    // Builds the window; its creation event, TMainForm::FormCreate, runs before this returns.
    MainWindow();
    ~MainWindow() override;

    // The dialogs are created after the main window, as the program starts; the prompt and the
    // About command need them.
    void AttachDialogs(TPasswordDlg& passwordDlg, TQelAboutDialog& aboutDlg);

    TMainForm& Form() noexcept { return form_; }
    DocumentEditor& EditorWidget() noexcept { return *Editor; }
    FindDialog& FindDialogWidget() noexcept { return *FindDialog1; }
    QAction* CommandAction(Command command) const;
    const ClipboardGuard& Clipboard() const noexcept { return *clipboard_; }
    const EditorSettings& Settings() const noexcept { return settings_; }

    // The program is about to end without a question (an ending signal, the end of the desktop
    // session): unsaved text goes to the recovery copy. Shows nothing and never throws; the end
    // must not wait for a box.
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

signals:
    // The window has closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler of the form, reporting what escapes it in the error box.
    template <class Handler>
    void Run(Handler&& handler);
    QAction* MakeCommand(const char* name, const char* caption, const QKeySequence& shortcut,
                         void (TMainForm::*handler)());
    void BuildMenus();
    // Tab stops every eight average characters of the editor's font, again when the font changes.
    void SetTabStops();
    // Opens the editor's pop-up menu just below the caret (kept inside the visible text).
    void PopupAtCaret();
    void ReturnFocusFromMenu();
    // Shows a modal window and gives the activation and the keyboard focus back afterwards, to
    // the find dialog's search text after a Find Next, to the editor otherwise: a window manager
    // hands them to whatever window it likes, and without one they go nowhere.
    template <class Show>
    auto ShowModal(Show&& show);
    // Activates the window, with the keyboard focus in the editor where it takes input.
    void FocusOpenDocument();
    TPasswordDlg& PasswordDialog() const;
    TQelAboutDialog& AboutDialog() const;
    // Made at its first use.
    TChangePassphraseDlg& ChangePassphraseDialog();
    // The caption, with the desktop's mark for unsaved changes in front while there are any.
    void ShowModifiedMark();
    // Shows the editor's text zoom steps larger than normal (smaller below 0), within the limits.
    void Zoom(int zoom);
    void ZoomByWheel(int angle);
    // Edit > Preferences...: the settings chosen there take effect and are kept at once.
    void ShowPreferences();
    // The settings that take effect while the program runs.
    void UseSettings();

    DocumentEditor* Editor;
    QAction* DoLoadAndDecrypt;
    QAction* DoEncryptAndSave;
    QAction* DoChangePassphrase;
    QAction* DoLock;
    QAction* DoFind;
    QAction* DoFindNext;  // F3: follows DoFind's state
    QAction* DoExit;
    QAction* DoCut;
    QAction* DoCopy;
    QAction* DoPaste;
    QAction* DoSelectAll;
    QAction* DoClear;
    QAction* DoUndo;
    QAction* DoRedo;
    QAction* DoAbout;
    QAction* DoPreferences;
    QAction* ZoomIn;
    QAction* ZoomOut;
    QAction* ZoomNormal;
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    FindDialog* FindDialog1;
    QTimer Timer1;
    QTimer RecoveryTimer;

    QString title_;  // the application title, the caption of every message box
    TPasswordDlg* passwordDlg_ = nullptr;
    TQelAboutDialog* aboutDlg_ = nullptr;
    TChangePassphraseDlg* changePassphraseDlg_ = nullptr;
    PreferencesDialog* preferencesDlg_ = nullptr;
    ClipboardGuard* clipboard_;
    IdleWatch* idle_;
    ScreenLockWatch* screenLock_;
    bool inCloseEvent_ = false;
    bool closeAgain_ = false;  // asked for while the close query ran: it is run again
    EditorSettings settings_;
    EditorSettings keptSettings_;   // what the settings file holds
    int wheelAngle_ = 0;            // Ctrl+wheel turned short of a whole step
    bool findNextRunning_ = false;  // a Find Next of the find dialog is being carried out

    // Declared last: its destructor wipes the passphrase while the windows still exist.
    TMainForm form_;
};

}  // namespace vorlix
