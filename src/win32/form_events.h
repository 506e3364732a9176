#pragma once

// The handlers of the document controller that windows run: what the main window binds its
// events and commands to. The program binds them to TMainForm (tmain_form_events.h); a test
// program can bind them to a stand-in of its own.

#include <functional>

#include "editor/main_form.h"

namespace vorlix::win32 {

class FormEvents {
public:
    virtual ~FormEvents() = default;

    // Runs one handler of the window: every event and command below goes through it.
    virtual void RunHandler(const std::function<void()>& handler) = 0;

    // Whether the document has changes not yet saved: the caption then begins with "*".
    virtual bool Modified() const = 0;

    virtual void FormCreate() = 0;
    virtual void Timer1Timer() = 0;
    virtual void EditorChange() = 0;
    virtual void FormCloseQuery(bool& canClose) = 0;
    virtual void RecoveryTimerTimer() = 0;
    // No key or mouse input for the idle timer's delay.
    virtual void IdleTimerTimer() = 0;
    // The session's screen has locked.
    virtual void ScreenLocked() = 0;
    // The user's choice of when the document locks by itself.
    virtual void UseLockSettings(const LockSettings& settings) = 0;
    // The program is about to end without a question: unsaved text goes to the recovery copy.
    // Must not throw and must show nothing.
    virtual void KeepUnsavedTextBeforeTheEnd() noexcept = 0;

    virtual void DoLoadAndDecryptExecute() = 0;
    virtual void DoEncryptAndSaveExecute() = 0;
    virtual void DoChangePassphraseExecute() = 0;
    virtual void DoLockExecute() = 0;
    virtual void DoExitExecute() = 0;
    virtual void DoCutExecute() = 0;
    virtual void DoCopyExecute() = 0;
    virtual void DoPasteExecute() = 0;
    virtual void DoSelectAllExecute() = 0;
    virtual void DoClearExecute() = 0;
    virtual void DoUndoExecute() = 0;
    virtual void DoRedoExecute() = 0;
    virtual void DoFindExecute() = 0;
    // F3: the next match of the last search text.
    virtual void DoFindNextExecute() = 0;
    virtual void DoAboutExecute() = 0;
    virtual void FindDialog1Find() = 0;
};

}  // namespace vorlix::win32
