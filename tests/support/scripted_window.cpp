/*
 * Plays the window for the form in tests, with no real window system: a test acts as the user, and
 * the form's calls back change plain fields that the test can read. User actions reach the form's
 * handlers through Run, which refuses them once the window has closed. Prompts, the passphrase
 * dialog and confirmations take their answers from queues in order, and an empty queue fails the
 * test and counts as Cancel or No. An answer may carry a callback that runs while its dialog
 * counts as shown, so a test can make things happen in the middle of a handler. Calls that show
 * something also append to one log, which keeps their order across kinds.
 */
#include "support/scripted_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "editor/error_report.h"

namespace vorlix::testing {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Texts of different lengths compare unequal, since both ends are passed to std::equal. Bytes
// outside A to Z must match exactly, so accented letters in UTF-8 stay case-sensitive.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

PromptAnswer Ok(std::string typed, std::function<void()> whileShown) {
    return {PromptResult::Ok, std::move(typed), std::move(whileShown)};
}

// With nothing typed, ShowPrompt leaves the prompt's field as it stands, so the form reads back
// whatever was there before.
PromptAnswer OkWithPreviousEntry() {
    return {PromptResult::Ok, std::nullopt, {}};
}

PromptAnswer Cancel() {
    return {PromptResult::Cancel, std::nullopt, {}};
}

ChangeAnswer ChangeTo(std::string passphrase, std::optional<bool> strong,
                      std::function<void()> whileShown) {
    // Copied before passphrase is moved from below; both fields then hold the same text, as if it
    // were repeated correctly.
    std::string repeated = passphrase;
    return {PromptResult::Ok, std::move(passphrase), std::move(repeated), strong,
            std::move(whileShown)};
}

void ScriptedWindow::Prepare() {
    form_.UseAgeWorkFactor(kScriptedAgeWorkFactor);
    // The clock reads now_ at each call, so a test moves time by changing that field. The lambda
    // holds this, so the window must stay at its address while the form uses it.
    form_.UseClock([this] { return now_; });
}

std::string ScriptedWindow::EditorText() {
    if (onEditorTextRead_) {
        // The hook is taken out before it runs, so it fires once, and a hook that reads the editor
        // text itself does not start again. The text is returned afterwards, with any change the
        // hook made.
        std::exchange(onEditorTextRead_, {})();
    }
    return text_;
}

void ScriptedWindow::Run(const std::function<void()>& handler) {
    if (closed_) {
        ADD_FAILURE() << "a handler was invoked after the program ended";
        return;
    }
    RunReportingErrors(*this, [this, &handler] { form_.RunHandler(handler); });
}

void ScriptedWindow::Create() {
    Run([this] { form_.FormCreate(); });
}

void ScriptedWindow::Tick() {
    if (!timerEnabled_) {
        ADD_FAILURE() << "the timer is not running";
        return;
    }
    Run([this] { form_.Timer1Timer(); });
}

void ScriptedWindow::TickRecoveryTimer() {
    if (recoveryTimer_ == std::chrono::milliseconds::zero()) {
        ADD_FAILURE() << "the recovery timer is not running";
        return;
    }
    // Cleared before the handler runs, so this timer fires once per start, and a new interval set
    // by the handler is kept.
    recoveryTimer_ = std::chrono::milliseconds::zero();
    Run([this] { form_.RecoveryTimerTimer(); });
}

void ScriptedWindow::ScreenLocks() {
    Run([this] { form_.ScreenLocked(); });
}

// Unlike the recovery timer, this one is left running: it can tick again until its interval is set
// to zero.
void ScriptedWindow::TickIdleTimer() {
    if (idleTimer_ == std::chrono::milliseconds::zero()) {
        ADD_FAILURE() << "the idle timer is not running";
        return;
    }
    Run([this] { form_.IdleTimerTimer(); });
}

void ScriptedWindow::CloseDialogs() {
    log_.push_back("dialogs closed");
    // Set only while an answer's callback is running. Otherwise the flag would linger and cancel
    // the next dialog to open. The find dialog is not part of that count and is closed directly.
    dialogsClosed_ = dialogsShown_ > 0;
    findDialogOpen_ = false;
}

void ScriptedWindow::WipeEditor() {
    log_.push_back("editor wiped");
    // Overwritten first, because clear() only sets the length and would leave the old characters
    // in the buffer. No change event is raised here, unlike in SetEditorText.
    std::fill(text_.begin(), text_.end(), '\0');
    text_.clear();
    selection_ = {};
    view_ = {};
}

EditorView ScriptedWindow::CurrentEditorView() {
    return {selection_.start, selection_.start + selection_.length, view_.horizontalScroll,
            view_.verticalScroll};
}

// The direction of a selection is not kept: anchor 9 and caret 4 select 5 characters from 4, and
// CurrentEditorView then gives anchor 4 and caret 9, if the text is that long.
void ScriptedWindow::ShowEditorView(const EditorView& view) {
    const std::int64_t start = std::min(view.anchor, view.caret);
    Select(start, std::max(view.anchor, view.caret) - start);
    view_.horizontalScroll = view.horizontalScroll;
    view_.verticalScroll = view.verticalScroll;
}

// The tick fails the test unless creating the form has left the timer enabled.
void ScriptedWindow::Start() {
    Create();
    Tick();
}

// False means the command was disabled and no handler ran. at() throws for a command that has no
// state yet, instead of adding one.
bool ScriptedWindow::Invoke(Command command) {
    if (!commandEnabled_.at(command)) {
        return false;
    }
    switch (command) {
        case Command::LoadAndDecrypt:
            Handle(&TMainForm::DoLoadAndDecryptExecute);
            break;
        case Command::EncryptAndSave:
            Handle(&TMainForm::DoEncryptAndSaveExecute);
            break;
        case Command::ChangePassphrase:
            Handle(&TMainForm::DoChangePassphraseExecute);
            break;
        case Command::Find:
            Handle(&TMainForm::DoFindExecute);
            break;
        case Command::Lock:
            Handle(&TMainForm::DoLockExecute);
            break;
    }
    return true;
}

void ScriptedWindow::Handle(void (TMainForm::*handler)()) {
    Run([this, handler] { (form_.*handler)(); });
}

bool ScriptedWindow::Type(std::string_view text) {
    if (!editorEnabled_) {
        return false;
    }
    text_.replace(static_cast<std::size_t>(selection_.start),
                  static_cast<std::size_t>(selection_.length), text);
    // The caret lands behind the new text before the form hears of the change. Typing "XYZ" over
    // the 2 characters from 1 in "abcd" gives "aXYZd" with the caret at 4.
    selection_ = {selection_.start + static_cast<std::int64_t>(text.size()), 0};
    Run([this] { form_.EditorChange(); });
    return true;
}

// The start must come first: setting it drops the length to 0, and the length is limited by what
// follows the start.
void ScriptedWindow::Select(std::int64_t start, std::int64_t length) {
    SetSelectionStart(start);
    SetSelectionLength(length);
}

void ScriptedWindow::FindNext() {
    if (!findDialogOpen_) {
        ADD_FAILURE() << "Find Next pressed while the find dialog is closed";
        return;
    }
    Run([this] { form_.FindDialog1Find(); });
}

// Matches only entries of the form "kind: text" and returns the text, oldest first. Entries
// without the colon, such as "closed", are not found this way.
std::vector<std::string> ScriptedWindow::LogOf(std::string_view kind) const {
    const std::string prefix = std::string(kind) + ": ";
    std::vector<std::string> texts;
    for (const std::string& entry : log_) {
        if (entry.starts_with(prefix)) {
            texts.push_back(entry.substr(prefix.size()));
        }
    }
    return texts;
}

std::string ScriptedWindow::SelectedText() const {
    return text_.substr(static_cast<std::size_t>(selection_.start),
                        static_cast<std::size_t>(selection_.length));
}

// The overload with an error code reports a failed lookup as false instead of throwing into the
// form.
bool ScriptedWindow::FileExists(std::string_view name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(name), error);
}

void ScriptedWindow::SetCommandEnabled(Command command, bool enabled) {
    commandEnabled_[command] = enabled;
}

void ScriptedWindow::CloseMainWindow() {
    log_.push_back("close requested");
    // A close query that raises keeps the window, as the window system does.
    bool canClose = false;
    // closed_ is set only after the query returns, so the query itself still passes the check in
    // Run.
    Run([this, &canClose] { form_.FormCloseQuery(canClose); });
    if (canClose) {
        closed_ = true;
        log_.push_back("closed");
    }
}

void ScriptedWindow::SetEditorText(std::string text) {
    text_ = std::move(text);
    selection_ = {};
    Run([this] { form_.EditorChange(); });
}

void ScriptedWindow::SetSelectionStart(std::int64_t start) {
    selection_ = {std::clamp<std::int64_t>(start, 0, EditorTextLength()), 0};
}

// Cut to the text after the start: in 10 characters, a selection of 5 from 8 becomes 2.
void ScriptedWindow::SetSelectionLength(std::int64_t length) {
    selection_.length = std::clamp<std::int64_t>(length, 0, EditorTextLength() - selection_.start);
}

// A match must lie wholly inside the range. In "abCd", "cd" is found at 2 with length 4, but gives
// -1 with length 3. An empty text is never found.
std::int64_t ScriptedWindow::FindInEditor(std::string_view text, std::int64_t start,
                                          std::int64_t length) {
    const auto size = static_cast<std::int64_t>(text_.size());
    const auto needle = static_cast<std::int64_t>(text.size());
    if (needle == 0 || start < 0 || length < 0 || start > size) {
        return -1;
    }
    const std::int64_t end = std::min(start + length, size);
    for (std::int64_t p = start; p + needle <= end; ++p) {
        if (EqualIgnoringAsciiCase(
                std::string_view(text_).substr(static_cast<std::size_t>(p), text.size()), text)) {
            return p;
        }
    }
    return -1;
}

void ScriptedWindow::SetPromptLine(std::string_view line) {
    promptLine_ = line;
    ++promptLineSettings_;
}

PromptResult ScriptedWindow::ShowPrompt() {
    log_.push_back("prompt: " + promptLine_);
    // Recorded before the answer is typed, so it holds the field as the form prepared it.
    promptShowings_.push_back({promptCaption_, promptLine_, promptField_});
    if (promptAnswers_.empty()) {
        ADD_FAILURE() << "the passphrase prompt opened without a scripted answer";
        return PromptResult::Cancel;
    }
    // Taken off the queue before its callback runs, so a prompt opened from within the callback
    // gets the next answer.
    PromptAnswer answer = std::move(promptAnswers_.front());
    promptAnswers_.pop_front();
    if (answer.typed) {
        // Typed before the callback runs, and kept even when the prompt ends in Cancel.
        promptField_ = *answer.typed;
    }
    if (answer.whileShown) {
        ++dialogsShown_;
        answer.whileShown();
        --dialogsShown_;
    }
    // Reads and resets the flag in one step: a close requested by the callback overrides the
    // scripted result, but for this dialog only.
    if (std::exchange(dialogsClosed_, false)) {
        return PromptResult::Cancel;
    }
    return answer.result;
}

PromptResult ScriptedWindow::ShowChangePassphrase(PassphraseChange& change) {
    // Logs the mode the form offers, before the answer can change it.
    log_.push_back(std::string("change passphrase: ") + (change.strong ? "strong" : "classic"));
    if (changeAnswers_.empty()) {
        ADD_FAILURE() << "the Change Passphrase dialog opened without a scripted answer";
        return PromptResult::Cancel;
    }
    ChangeAnswer answer = std::move(changeAnswers_.front());
    changeAnswers_.pop_front();
    if (answer.whileShown) {
        ++dialogsShown_;
        answer.whileShown();
        --dialogsShown_;
    }
    if (std::exchange(dialogsClosed_, false)) {
        return PromptResult::Cancel;
    }
    // The form's data is touched only on Ok, so a cancelled or closed dialog leaves it as passed
    // in. An answer without a mode keeps the offered one.
    if (answer.result == PromptResult::Ok) {
        change.passphrase = answer.passphrase;
        change.repeated = answer.repeated;
        change.strong = answer.strong.value_or(change.strong);
    }
    return answer.result;
}

void ScriptedWindow::SetFindDialogPosition(ScreenPoint topLeft) {
    findDialogPosition_ = topLeft;
    log_.push_back("find dialog at " + std::to_string(topLeft.x) + "," + std::to_string(topLeft.y));
}

void ScriptedWindow::ShowFindDialog() {
    findDialogOpen_ = true;
    log_.push_back("find dialog shown");
}

void ScriptedWindow::ShowAboutDialog() {
    ++about_.showings;
    log_.push_back("about shown");
}

void ScriptedWindow::ShowMessage(std::string_view text) {
    log_.push_back("message: " + std::string(text));
}

bool ScriptedWindow::Confirm(std::string_view text) {
    log_.push_back("confirm: " + std::string(text));
    if (confirmAnswers_.empty()) {
        ADD_FAILURE() << "a confirmation was asked without a scripted answer";
        return false;
    }
    ConfirmAnswer answer = std::move(confirmAnswers_.front());
    confirmAnswers_.pop_front();
    if (answer.whileShown) {
        ++dialogsShown_;
        answer.whileShown();
        --dialogsShown_;
    }
    // Closed by a lock: a question closed unanswered says No.
    if (std::exchange(dialogsClosed_, false)) {
        return false;
    }
    return answer.yes;
}

void ScriptedWindow::ShowErrorReport(std::string_view text) {
    log_.push_back("error: " + std::string(text));
}

void ScriptedWindow::SetPointer(PointerShape shape) {
    // The field holds the latest shape, while the log keeps each setting, so a test can check that
    // the busy pointer was shown and then taken back.
    pointer_ = shape;
    switch (shape) {
        case PointerShape::Default:
            log_.push_back("pointer: default");
            break;
        case PointerShape::HourGlass:
            log_.push_back("pointer: busy");
            break;
        case PointerShape::HandPoint:
            log_.push_back("pointer: hand");
            break;
    }
}

}  // namespace vorlix::testing
