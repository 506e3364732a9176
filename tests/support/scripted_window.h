#pragma once

// A window layer for tests. It owns a TMainForm, drives it the way the message loop does (creation,
// the timer's tick, commands, editor input, the find dialog, closing), answers the passphrase
// prompt and the confirmation from a script, and records what the user would have seen.
//
// Every handler it invokes runs through RunReportingErrors, as in the program, so an exception that
// leaves a command shows up in the log as "error: <text>" right where the error box would appear.
// The editor is a plain byte model: positions are byte offsets, search ignores the case of ASCII
// letters.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/main_form.h"
#include "editor/window_layer.h"

namespace vorlix::testing {

// One answer to the passphrase dialog.
struct PromptAnswer {
    PromptResult result = PromptResult::Ok;
    // What the user types over the field; nullopt leaves the previous entry in place.
    std::optional<std::string> typed;
    // Runs while the dialog is open, e.g. to change the disk behind the program's back.
    std::function<void()> whileShown;
};

PromptAnswer Ok(std::string typed, std::function<void()> whileShown = {});
PromptAnswer OkWithPreviousEntry();
PromptAnswer Cancel();

// One answer to the Change Passphrase dialog: the two entries and the strong protection box as
// the user leaves them (nullopt leaves the box as the dialog showed it).
struct ChangeAnswer {
    PromptResult result = PromptResult::Ok;
    std::string passphrase;
    std::string repeated;
    std::optional<bool> strong;
    // Runs while the dialog is open, e.g. to change the disk behind the program's back.
    std::function<void()> whileShown;
};

ChangeAnswer ChangeTo(std::string passphrase, std::optional<bool> strong,
                      std::function<void()> whileShown = {});

// What the passphrase dialog showed at one opening.
struct PromptShowing {
    std::string caption;
    std::string line;
    std::string field;  // the field's text as the dialog opened
};

struct Selection {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool operator==(const Selection&) const = default;
};

// The work factor of the strong vaults that scripted runs write, and that tests make for them:
// about a millisecond instead of half a second. The cost of the real one is the bench's business.
inline constexpr int kScriptedAgeWorkFactor = 10;

class ScriptedWindow final : public WindowLayer {
public:
    ScriptedWindow() : form_(*this) { Prepare(); }
    // A run whose strong vault's wraps are made by derive.
    explicit ScriptedWindow(AgeWrapSupply::Derivation derive) : form_(*this, std::move(derive)) {
        Prepare();
    }
    ScriptedWindow(const ScriptedWindow&) = delete;
    ScriptedWindow& operator=(const ScriptedWindow&) = delete;

    TMainForm& Form() { return form_; }

    // The script. Both kinds of confirmation take their answers from AnswerConfirm.
    void AnswerPrompt(PromptAnswer answer) { promptAnswers_.push_back(std::move(answer)); }
    // The new vault's passphrase, typed twice alike (after Yes to using it when it is empty).
    void AnswerNewPassphrase(const std::string& typed) {
        if (typed.empty()) {
            AnswerConfirm(true);
        }
        AnswerPrompt(Ok(typed));
        AnswerPrompt(Ok(typed));
    }
    // whileShown runs while the box is open, e.g. to lock the screen behind it.
    void AnswerConfirm(bool yes, std::function<void()> whileShown = {}) {
        confirmAnswers_.push_back({yes, std::move(whileShown)});
    }
    void AnswerChangePassphrase(ChangeAnswer answer) {
        changeAnswers_.push_back(std::move(answer));
    }

    // The message loop. Create runs FormCreate; Tick the timer's one tick; Start both.
    void Create();
    void Tick();
    void Start();
    // A command from its menu item or shortcut: runs only when enabled; returns whether it ran.
    bool Invoke(Command command);
    // Any other command or event handler of the main window.
    void Handle(void (TMainForm::*handler)());
    void CloseBox() { CloseMainWindow(); }
    // The desktop's screen locks.
    void ScreenLocks();
    // The idle timer ticks: no input for as long as it was set to.
    void TickIdleTimer();
    // The idle timer's delay while it runs; zero while stopped.
    std::chrono::milliseconds IdleTimer() const { return idleTimer_; }
    // The user scrolls the editor's view.
    void Scroll(int horizontal, int vertical) {
        view_.horizontalScroll = horizontal;
        view_.verticalScroll = vertical;
    }

    // The user at the editor. Typing replaces the selection and leaves the caret behind the new
    // text; a disabled editor takes no input (returns false).
    bool Type(std::string_view text);
    void Select(std::int64_t start, std::int64_t length);
    void SetBounds(EditorBounds bounds) { bounds_ = bounds; }

    // The user at the find dialog.
    void SetFindText(std::string text) { findText_ = std::move(text); }
    void FindNext();
    void CloseFindDialog() { findDialogOpen_ = false; }

    // What the user saw, in order: "message: ...", "error: ...", "confirm: ...", "prompt: <line>",
    // "change passphrase: classic|strong" (the box as the dialog opened),
    // "pointer: busy|default|hand", "close requested", "closed", "dialogs closed",
    // "editor wiped", "clipboard cleared", "focus editor", "scroll caret",
    // "find dialog at x,y", "find dialog shown", "about shown", "editor: cut|copy|...".
    const std::vector<std::string>& Log() const { return log_; }
    std::vector<std::string> LogOf(std::string_view kind) const;  // the texts after "<kind>: "
    void ClearLog() { log_.clear(); }

    const std::string& Title() const { return title_; }
    bool CommandEnabled(Command command) const { return commandEnabled_.at(command); }
    bool EditorEnabled() const { return editorEnabled_; }
    bool TimerEnabled() const { return timerEnabled_; }
    // The recovery timer's delay while it runs; zero while stopped.
    std::chrono::milliseconds RecoveryTimer() const { return recoveryTimer_; }
    // The recovery timer ticks: what the event loop does once typing has paused.
    void TickRecoveryTimer();
    // The run's clock, which moves only when told: time passing between the user's steps.
    void AdvanceClock(std::chrono::milliseconds by) { now_ += by; }
    // Runs once, when the form next reads the editor's text (to save it or keep it, say).
    void OnNextEditorTextRead(std::function<void()> step) { onEditorTextRead_ = std::move(step); }
    bool Closed() const { return closed_; }
    PointerShape Pointer() const { return pointer_; }
    const std::vector<PromptShowing>& PromptShowings() const { return promptShowings_; }
    int PromptLineSettings() const { return promptLineSettings_; }
    const std::string& Text() const { return text_; }
    // What the empty editor shows in place of text; empty for nothing.
    const std::string& EditorHint() const { return hint_; }
    Selection CurrentSelection() const { return selection_; }
    std::string SelectedText() const;
    bool FindDialogOpen() const { return findDialogOpen_; }
    std::optional<ScreenPoint> FindDialogPosition() const { return findDialogPosition_; }

    struct AboutDialog {
        std::string versionLine;
        std::string caption;
        int okButtonTop = 0;
        int height = 0;
        int showings = 0;
    };
    const AboutDialog& About() const { return about_; }

    // WindowLayer.
    void SetTitle(std::string_view title) override { title_ = title; }
    bool FileExists(std::string_view name) override;
    void SetCommandEnabled(Command command, bool enabled) override;
    void SetTimerEnabled(bool enabled) override { timerEnabled_ = enabled; }
    void SetRecoveryTimer(std::chrono::milliseconds delay) override { recoveryTimer_ = delay; }
    void SetIdleTimer(std::chrono::milliseconds delay) override { idleTimer_ = delay; }
    void CloseDialogs() override;
    void CloseMainWindow() override;

    void SetEditorEnabled(bool enabled) override { editorEnabled_ = enabled; }
    bool IsEditorEnabled() override { return editorEnabled_; }
    void FocusEditor() override { log_.push_back("focus editor"); }
    std::string EditorText() override;
    void SetEditorText(std::string text) override;
    void SetEditorHint(std::string_view hint) override { hint_ = hint; }
    void EditorCut() override { log_.push_back("editor: cut"); }
    void EditorCopy() override { log_.push_back("editor: copy"); }
    void EditorPaste() override { log_.push_back("editor: paste"); }
    void EditorSelectAll() override { log_.push_back("editor: select all"); }
    void EditorClear() override { log_.push_back("editor: clear"); }
    void EditorUndo() override { log_.push_back("editor: undo"); }
    void EditorRedo() override { log_.push_back("editor: redo"); }
    void WipeEditor() override;
    EditorView CurrentEditorView() override;
    void ShowEditorView(const EditorView& view) override;
    void ClearOwnClipboardText() override { log_.push_back("clipboard cleared"); }

    std::int64_t SelectionStart() override { return selection_.start; }
    std::int64_t SelectionLength() override { return selection_.length; }
    void SetSelectionStart(std::int64_t start) override;
    void SetSelectionLength(std::int64_t length) override;
    std::int64_t EditorTextLength() override { return static_cast<std::int64_t>(text_.size()); }
    std::int64_t PositionLength(std::string_view text) override {
        return static_cast<std::int64_t>(text.size());
    }
    std::int64_t FindInEditor(std::string_view text, std::int64_t start,
                              std::int64_t length) override;
    void ScrollCaretIntoView() override { log_.push_back("scroll caret"); }
    EditorBounds EditorGeometry() override { return bounds_; }

    void SetPromptCaption(std::string_view caption) override { promptCaption_ = caption; }
    void SetPromptLine(std::string_view line) override;
    PromptResult ShowPrompt() override;
    std::string PromptPassphrase() override { return promptField_; }
    void ClearPromptPassphrase() override { promptField_.clear(); }
    PromptResult ShowChangePassphrase(PassphraseChange& change) override;

    bool IsFindDialogOpen() override { return findDialogOpen_; }
    void SetFindDialogPosition(ScreenPoint topLeft) override;
    void ShowFindDialog() override;
    std::string FindDialogText() override { return findText_; }

    void SetAboutVersionLine(std::string_view text) override { about_.versionLine = text; }
    void SetAboutCaption(std::string_view caption) override { about_.caption = caption; }
    void SetAboutOkButtonTop(int top) override { about_.okButtonTop = top; }
    void SetAboutHeight(int height) override { about_.height = height; }
    void ShowAboutDialog() override;

    void ShowMessage(std::string_view text) override;
    bool Confirm(std::string_view text) override;
    bool ConfirmOverwrite(std::string_view text) override { return Confirm(text); }
    void ShowErrorReport(std::string_view text) override;
    void SetPointer(PointerShape shape) override;

private:
    void Prepare();
    // Runs one handler the way the message loop does; refuses once the program has ended.
    void Run(const std::function<void()>& handler);

    std::deque<PromptAnswer> promptAnswers_;
    struct ConfirmAnswer {
        bool yes = false;
        std::function<void()> whileShown;
    };
    std::deque<ConfirmAnswer> confirmAnswers_;
    // CloseDialogs ran while a dialog was shown: it returns as cancelled.
    bool dialogsClosed_ = false;
    int dialogsShown_ = 0;  // dialogs whose whileShown step is running
    std::deque<ChangeAnswer> changeAnswers_;
    std::vector<std::string> log_;

    std::string title_;
    std::map<Command, bool> commandEnabled_;
    bool timerEnabled_ = false;
    std::chrono::milliseconds recoveryTimer_{0};
    std::chrono::milliseconds idleTimer_{0};
    bool closed_ = false;
    PointerShape pointer_ = PointerShape::Default;

    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::function<void()> onEditorTextRead_;

    bool editorEnabled_ = true;
    std::string text_;
    std::string hint_;
    Selection selection_;
    EditorView view_;  // the scroll position; the selection is selection_
    EditorBounds bounds_{0, 0, 686};

    std::string promptCaption_;
    std::string promptLine_;
    int promptLineSettings_ = 0;
    std::string promptField_;
    std::vector<PromptShowing> promptShowings_;

    bool findDialogOpen_ = false;
    std::optional<ScreenPoint> findDialogPosition_;
    std::string findText_;

    AboutDialog about_;

    // Last, so the form is destroyed first and never outlives the layer it talks to.
    TMainForm form_;
};

}  // namespace vorlix::testing
