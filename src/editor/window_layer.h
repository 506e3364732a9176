#pragma once

// Everything the document controller needs of windows. The Qt layer implements it for the program;
// a scripted layer implements it in tests, so whole runs are exercised without a screen.
//
// Texts are bytes: the document with CR LF line breaks, the passphrase as typed (UTF-8), messages
// as given. Editor positions count the characters of the editor's text with a line break counting
// as two.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// The commands whose enabled state changes; every other command is always enabled.
enum class Command { LoadAndDecrypt, EncryptAndSave, ChangePassphrase, Find, Lock };

// The application-wide pointer shape: while not Default it holds over every window of the program.
enum class PointerShape { Default, HourGlass, HandPoint };

enum class PromptResult { Ok, Cancel };

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// What the Change Passphrase dialog was left holding when OK was chosen.
struct PassphraseChange {
    std::string passphrase;  // the new passphrase as typed (UTF-8)
    std::string repeated;    // its second entry
    bool strong = false;     // the strong protection (age format) box
};

// Where the user was in the editor: the selection from its anchor to the caret (equal when
// nothing is selected), in editor positions, and how far the view is scrolled, in the layer's
// own units.
struct EditorView {
    std::int64_t anchor = 0;
    std::int64_t caret = 0;
    int horizontalScroll = 0;
    int verticalScroll = 0;
    bool operator==(const EditorView&) const = default;
};

// The editor's left, top and width within the main window's client area.
struct EditorBounds {
    int left = 0;
    int top = 0;
    int width = 0;
};

class WindowLayer {
public:
    virtual ~WindowLayer() = default;

    // Main window.
    virtual void SetTitle(std::string_view title) = 0;   // application title and window caption
    virtual bool FileExists(std::string_view name) = 0;  // relative to the current directory
    virtual void SetCommandEnabled(Command command, bool enabled) = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;  // Timer1: one 10 ms tick, then Timer1Timer
    // The recovery timer: (re)started to tick once after delay, then TMainForm::RecoveryTimerTimer;
    // a zero delay stops it.
    virtual void SetRecoveryTimer(std::chrono::milliseconds delay) = 0;
    // The idle timer: ticks once, TMainForm::IdleTimerTimer, after delay without key or mouse
    // input anywhere in the program; every such input starts it again. A zero delay stops it.
    virtual void SetIdleTimer(std::chrono::milliseconds delay) = 0;
    // Closes every dialog and box that is open: the call that showed a modal one returns as if it
    // was cancelled (Cancel, or No for a question), the find dialog is closed.
    virtual void CloseDialogs() = 0;
    // Requests closing: runs TMainForm::FormCloseQuery; when that allows it, the program ends once
    // the running handler has returned. Steps after this call in that handler still run.
    virtual void CloseMainWindow() = 0;

    // Editor. Setting the text raises the change event (TMainForm::EditorChange) like any edit.
    virtual void SetEditorEnabled(bool enabled) = 0;
    virtual bool IsEditorEnabled() = 0;
    virtual void FocusEditor() = 0;
    virtual std::string EditorText() = 0;
    // Takes the text by value: a caller that gives the document up moves it in, so a large
    // document is not copied on its way into the editor.
    virtual void SetEditorText(std::string text) = 0;
    // A hint the empty editor shows in place of text, empty for none. It is never part of the
    // editor's text: EditorText and the change event know nothing of it.
    virtual void SetEditorHint(std::string_view hint) = 0;
    virtual void EditorCut() = 0;
    virtual void EditorCopy() = 0;
    virtual void EditorPaste() = 0;
    virtual void EditorSelectAll() = 0;
    virtual void EditorClear() = 0;  // deletes the selection, clipboard untouched
    virtual void EditorUndo() = 0;
    // Empties the editor and forgets its undo history, overwriting the text first where the
    // layer can reach it; raises no change event.
    virtual void WipeEditor() = 0;
    virtual EditorView CurrentEditorView() = 0;
    virtual void ShowEditorView(const EditorView& view) = 0;
    // Empties the clipboard and the primary selection when they still hold text copied from the
    // editor; anything else there is left alone.
    virtual void ClearOwnClipboardText() = 0;
    virtual void EditorRedo() = 0;  // makes the last undone edit again

    // Editor selection and search, in editor positions.
    virtual std::int64_t SelectionStart() = 0;
    virtual std::int64_t SelectionLength() = 0;
    virtual void SetSelectionStart(std::int64_t start) = 0;    // empties the selection there
    virtual void SetSelectionLength(std::int64_t length) = 0;  // from the selection's start
    virtual std::int64_t EditorTextLength() = 0;
    // The length of text in editor positions (what selecting it would span).
    virtual std::int64_t PositionLength(std::string_view text) = 0;
    // First match of text in [start, start + length), letter case ignored; -1 when there is none.
    virtual std::int64_t FindInEditor(std::string_view text, std::int64_t start,
                                      std::int64_t length) = 0;
    virtual void ScrollCaretIntoView() = 0;
    virtual EditorBounds EditorGeometry() = 0;

    // Passphrase dialog (modal, created once, keeps its field between showings).
    virtual void SetPromptCaption(std::string_view caption) = 0;
    virtual void SetPromptLine(std::string_view line) = 0;
    virtual PromptResult ShowPrompt() = 0;  // close box and Escape give Cancel
    virtual std::string PromptPassphrase() = 0;
    // Empties the passphrase field, so that the next showing starts with nothing typed.
    virtual void ClearPromptPassphrase() = 0;

    // Change Passphrase dialog (modal): the new passphrase twice, in fields that echo masked and
    // are empty as it opens, and the strong protection box, ticked as change.strong says. On Ok,
    // change receives what the dialog held; the caller wipes it. Close box and Escape give
    // Cancel.
    virtual PromptResult ShowChangePassphrase(PassphraseChange& change) = 0;

    // Find dialog (modeless).
    virtual bool IsFindDialogOpen() = 0;
    virtual void SetFindDialogPosition(ScreenPoint topLeft) = 0;
    virtual void ShowFindDialog() = 0;  // shows it, or brings it to the front when open
    virtual std::string FindDialogText() = 0;

    // About dialog (modal, created once).
    virtual void SetAboutVersionLine(std::string_view text) = 0;
    virtual void SetAboutCaption(std::string_view caption) = 0;
    virtual void SetAboutOkButtonTop(int top) = 0;
    virtual void SetAboutHeight(int height) = 0;
    virtual void ShowAboutDialog() = 0;

    // Boxes and pointer.
    virtual void ShowMessage(std::string_view text) = 0;  // no icon, OK, titled with the title
    virtual bool Confirm(std::string_view text) = 0;      // question icon, "Confirm", Yes default
    // The same box with No as the default, for a question whose Yes destroys or gives up
    // something.
    virtual bool ConfirmOverwrite(std::string_view text) = 0;
    virtual void ShowErrorReport(std::string_view text) = 0;  // error icon, OK, the title
    virtual void SetPointer(PointerShape shape) = 0;
};

}  // namespace vorlix
