/*
 * Passes what happens in the main window on to the form, which this adapter owns, and adds no
 * decisions of its own. The window knows only the FormEvents interface, while the form is given
 * the window as a WindowLayer, so calls run in both directions between them. The one method that
 * does more than forward is the last attempt to keep unsaved text, which swallows exceptions.
 */
#pragma once

// The main window's events bound to the document controller, TMainForm.

#include "editor/main_form.h"
#include "win32/form_events.h"

namespace vorlix::win32 {

class TMainFormEvents final : public FormEvents {
public:
    // The window must outlive this object; wWinMain declares it first and passes this object to
    // its Create afterwards.
    explicit TMainFormEvents(WindowLayer& window) : form_(window) {}

    TMainForm& Form() noexcept { return form_; }

    // The handler is not called here: the form's RunHandler receives it and settles how it runs.
    void RunHandler(const std::function<void()>& handler) override { form_.RunHandler(handler); }

    bool Modified() const override { return form_.Modified(); }

    void FormCreate() override { form_.FormCreate(); }
    void Timer1Timer() override { form_.Timer1Timer(); }
    void EditorChange() override { form_.EditorChange(); }
    // Passed on by reference, so the form's answer reaches the window.
    void FormCloseQuery(bool& canClose) override { form_.FormCloseQuery(canClose); }
    void RecoveryTimerTimer() override { form_.RecoveryTimerTimer(); }
    void IdleTimerTimer() override { form_.IdleTimerTimer(); }
    void ScreenLocked() override { form_.ScreenLocked(); }
    void UseLockSettings(const LockSettings& settings) override { form_.UseLockSettings(settings); }
    // An exception leaving a noexcept function would terminate the program at once, hence the
    // catch of everything.
    void KeepUnsavedTextBeforeTheEnd() noexcept override {
        try {
            (void)form_.KeepUnsavedText();
        } catch (...) {
            // Out of memory or no random bytes for the copy: the program ends all the same, as
            // it was told to; a box would keep it from ending.
        }
    }

    void DoLoadAndDecryptExecute() override { form_.DoLoadAndDecryptExecute(); }
    void DoEncryptAndSaveExecute() override { form_.DoEncryptAndSaveExecute(); }
    void DoChangePassphraseExecute() override { form_.DoChangePassphraseExecute(); }
    void DoLockExecute() override { form_.DoLockExecute(); }
    void DoExitExecute() override { form_.DoExitExecute(); }
    void DoCutExecute() override { form_.DoCutExecute(); }
    void DoCopyExecute() override { form_.DoCopyExecute(); }
    void DoPasteExecute() override { form_.DoPasteExecute(); }
    void DoSelectAllExecute() override { form_.DoSelectAllExecute(); }
    void DoClearExecute() override { form_.DoClearExecute(); }
    void DoUndoExecute() override { form_.DoUndoExecute(); }
    void DoRedoExecute() override { form_.DoRedoExecute(); }
    void DoFindExecute() override { form_.DoFindExecute(); }
    void DoFindNextExecute() override { form_.DoFindNextExecute(); }
    void DoAboutExecute() override { form_.DoAboutExecute(); }
    void FindDialog1Find() override { form_.FindDialog1Find(); }

private:
    // Held by value, so it is destroyed together with this object.
    TMainForm form_;
};

}  // namespace vorlix::win32
