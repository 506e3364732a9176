#include "editor/main_form.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "crypto/secure_wipe.h"
#include "editor/texts.h"
#include "format/exceptions.h"
#include "storage/recovery_copy.h"

namespace vorlix {

namespace {

constexpr int kAboutOkButtonTop = 212;
constexpr int kAboutHeight = 275;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The recovery copy is written once typing has paused this long, and at the latest this long
// after the first edit it does not hold yet, however long the typing goes on.
constexpr milliseconds kRecoveryPause{2000};
constexpr milliseconds kRecoveryLatest{30000};
// The pause is at least this many times as long as the last copy took to write.
constexpr int kRecoveryPausePerCost = 10;
// A strong vault's copy due before its key is derived is tried again this much later.
constexpr milliseconds kRecoveryWrapRetry{250};

// "Vorlix ended without saving changes made up to 2026-12-16 14:30. ... Restore them?"
std::string RestoreQuestion(std::chrono::system_clock::time_point written) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(written);
    std::tm local{};
    char when[32] = "an unknown time";
#if defined(_WIN32)
    const bool known = ::localtime_s(&local, &seconds) == 0;
#else
    const bool known = ::localtime_r(&seconds, &local) != nullptr;
#endif
    if (known) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    std::string question(texts::kRestoreUnsavedChangesBefore);
    question.append(when).append(texts::kRestoreUnsavedChangesAfter);
    return question;
}

// "Error Saving file: Vorlix.bin" and, under it, why the system refused.
std::string SaveFailedMessage(std::string_view failure) {
    std::string message(texts::kErrorSaving);
    if (!failure.empty()) {
        message.append("\n").append(failure);
    }
    return message;
}

}  // namespace

// Shows the busy pointer for the lifetime of a Load or Save command and restores the default
// pointer on every way out, also when a decoding error leaves the command.
class TMainForm::BusyPointer {
public:
    explicit BusyPointer(WindowLayer& window) : window_(window) {
        window_.SetPointer(PointerShape::HourGlass);
    }
    ~BusyPointer() { window_.SetPointer(PointerShape::Default); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    WindowLayer& window_;
};

namespace {

// Counts a handler running for as long as it runs, on every way out.
class HandlerCount {
public:
    explicit HandlerCount(int& depth) : depth_(depth) { ++depth_; }
    ~HandlerCount() { --depth_; }
    HandlerCount(const HandlerCount&) = delete;
    HandlerCount& operator=(const HandlerCount&) = delete;

private:
    int& depth_;
};

// What a failure says to the user.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown error";
    }
}

}  // namespace

TMainForm::TMainForm(WindowLayer& window) : window_(window), recoveryPause_(kRecoveryPause) {
    RestartSealingKeys();
}

TMainForm::TMainForm(WindowLayer& window, AgeWrapSupply::Derivation derive)
    : window_(window), sealingKeys_(std::move(derive)), recoveryPause_(kRecoveryPause) {
    RestartSealingKeys();
}

TMainForm::~TMainForm() {
    SecureWipe(FPassphrase);
    SecureWipe(VaultKey.data(), VaultKey.size());
    SecureWipe(mmoCipherText);
    SecureWipe(lastSearchText_);
    SecureWipe(lockedVaultText_);
}

void TMainForm::FormCreate() {
    window_.SetTitle(texts::kTitle);
    FModified = false;
    FDocumentOpen = false;
    // The only look at the disk before the prompt: its answer decides the whole run.
    FNewVault = !window_.FileExists(kVaultFileName);
    UpdateActionStates();
    window_.SetTimerEnabled(true);
}

void TMainForm::Timer1Timer() {
    window_.SetTimerEnabled(false);
    try {
        AskPassphrase();
    } catch (...) {
        // A damaged or missing vault ended the flow: the window stays locked, and says how to
        // get out of it before the error report shows the error.
        lockedAfterFailedOpen_ = true;
        UpdateActionStates();
        throw;
    }
    if (window_.IsEditorEnabled()) {
        window_.FocusEditor();
    }
}

void TMainForm::AskPassphrase() {
    window_.SetPromptCaption(texts::kTitle);
    if (FNewVault) {
        if (!AskNewPassphrase()) {
            // Nothing is open yet, so the close query lets the window go without a question.
            window_.CloseMainWindow();
            UpdateActionStates();
            return;
        }
        FNewVault = false;
        FDocumentOpen = true;
        const bool created = CreateVault();
        UpdateActionStates();
        if (created) {
            return;
        }
        // A vault appeared while the prompt was shown (restored from a backup, say). It is
        // opened like any existing vault, with the passphrase just typed, and never replaced.
        FDocumentOpen = false;
        appearedVault_ = true;
        window_.SetPromptLine(texts::kPassphrasePrompt);
        DoLoadAndDecryptExecute();
    } else {
        window_.SetPromptLine(texts::kPassphrasePrompt);
    }
    // A decoding error leaves the Load command and this loop alike; the window's error report shows
    // it and the run goes on locked.
    while (!FDocumentOpen) {
        if (window_.ShowPrompt() == PromptResult::Cancel) {
            window_.CloseMainWindow();
            return;
        }
        AcceptPassphrase();
        DoLoadAndDecryptExecute();
    }
}

bool TMainForm::AskNewPassphrase() {
    for (;;) {
        window_.SetPromptLine(texts::kNewPassphrasePrompt);
        if (window_.ShowPrompt() == PromptResult::Cancel) {
            return false;
        }
        std::string first = window_.PromptPassphrase();
        const ScopedWipe wipeFirst(first);
        window_.ClearPromptPassphrase();
        // No, the default, goes back to the prompt; nothing is written without a passphrase
        // the user meant.
        if (first.empty() && !window_.ConfirmOverwrite(texts::kEmptyPassphraseQuestion)) {
            continue;
        }
        // One typo in a single entry would lock the user out of everything saved under it.
        window_.SetPromptLine(texts::kRepeatNewPassphrasePrompt);
        if (window_.ShowPrompt() == PromptResult::Cancel) {
            return false;
        }
        std::string repeated = window_.PromptPassphrase();
        const ScopedWipe wipeRepeated(repeated);
        if (repeated == first) {
            // The field keeps the passphrase, as after every accepted prompt: a vault that
            // appears meanwhile is opened with it, and a wrong one asks again with it in place.
            SecureWipe(FPassphrase);
            FPassphrase = first;
            RestartSealingKeys();
            return true;
        }
        window_.ClearPromptPassphrase();
        window_.ShowMessage(texts::kNewPassphrasesDiffer);
    }
}

void TMainForm::AcceptPassphrase() {
    TakeTypedPassphrase();
    RestartSealingKeys();
}

void TMainForm::TakeTypedPassphrase() {
    std::string typed = window_.PromptPassphrase();
    SecureWipe(FPassphrase);
    FPassphrase = typed;
    SecureWipe(typed);
}

void TMainForm::UpdateActionStates() {
    bool load = false;
    bool save = false;
    bool changePassphrase = false;
    bool find = false;
    bool editor = false;
    // A locked document takes no command: only its prompt gets it back.
    if (locked_) {
    } else if (FNewVault) {
        save = true;
    } else if (FDocumentOpen) {
        save = true;
        changePassphrase = true;
        find = true;
        editor = true;
    } else {
        load = true;
    }
    window_.SetEditorHint(lockedAfterFailedOpen_ && !FDocumentOpen ? texts::kLockedWindowHint
                                                                   : std::string_view());
    window_.SetCommandEnabled(Command::LoadAndDecrypt, load);
    window_.SetCommandEnabled(Command::EncryptAndSave, save);
    window_.SetCommandEnabled(Command::ChangePassphrase, changePassphrase);
    window_.SetCommandEnabled(Command::Find, find);
    window_.SetCommandEnabled(Command::Lock, editor);
    window_.SetEditorEnabled(editor);
    UpdateIdleTimer();
}

void TMainForm::UpdateIdleTimer() {
    // Only an open document's text is there to be hidden.
    const bool open = !locked_ && !FNewVault && FDocumentOpen;
    window_.SetIdleTimer(open ? std::chrono::milliseconds(lockSettings_.idle)
                              : milliseconds::zero());
}

void TMainForm::RunHandler(const std::function<void()>& handler) {
    std::exception_ptr failure;
    {
        const HandlerCount running(handlerDepth_);
        try {
            handler();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (handlerDepth_ == 0 && lockPending_) {
        lockPending_ = false;
        const HandlerCount running(handlerDepth_);
        // The document is hidden also when the handler the lock waited for failed; that failure
        // is reported after the lock, and with the lock's own when the lock fails as well.
        try {
            Lock();
        } catch (...) {
            if (!failure) {
                throw;
            }
            throw std::runtime_error(FailureText(failure) + "\n" +
                                     FailureText(std::current_exception()));
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TMainForm::DoLockExecute() {
    RequestLock();
}

void TMainForm::ScreenLocked() {
    if (lockSettings_.withScreen) {
        RequestLock();
    }
}

void TMainForm::IdleTimerTimer() {
    if (lockSettings_.idle > std::chrono::minutes::zero()) {
        RequestLock();
    }
}

void TMainForm::UseLockSettings(const LockSettings& settings) {
    lockSettings_ = settings;
    UpdateIdleTimer();
}

void TMainForm::RequestLock() {
    if (locked_ || FNewVault || !FDocumentOpen) {
        return;  // nothing open to hide: a prompt or an empty window is all there is
    }
    // Asked from within a dialog of a handler still running: the dialogs close as cancelled, the
    // handler returns, and the lock follows then, so no handler goes on with an emptied editor.
    if (handlerDepth_ > 1) {
        lockPending_ = true;
        window_.CloseDialogs();
        return;
    }
    Lock();
}

void TMainForm::Lock() {
    window_.CloseDialogs();
    StopRecoveryTimer();
    {
        BusyPointer busy(window_);
        std::string document = window_.EditorText();
        const ScopedWipe wipeDocument(document);
        lockedView_ = window_.CurrentEditorView();
        // The same sealing as a save's: unlocking needs the passphrase as opening the vault does.
        lockedVaultText_ = SealDocument(document);
    }
    lockedModified_ = FModified;
    lockedTextKept_ = false;
    locked_ = true;
    window_.WipeEditor();
    window_.ClearOwnClipboardText();
    // The prompt's field holds the passphrase last typed.
    window_.ClearPromptPassphrase();
    sealingKeys_.Stop();
    SecureWipe(FPassphrase);
    SecureWipe(VaultKey.data(), VaultKey.size());
    SecureWipe(lastSearchText_);
    UpdateActionStates();
    const FileResult kept = KeepLockedText();
    if (!kept) {
        window_.ShowMessage(std::string(texts::kRecoveryNotWritten) + kept.reason);
    }
    AskUnlockPassphrase();
}

FileResult TMainForm::KeepLockedText() {
    if (!lockedModified_ || lockedTextKept_) {
        return FileResult{true, {}};
    }
    if (recoveryBlocked_) {
        return FileResult{false, "the copy of an earlier run is in the way"};
    }
    // Already sealed: no key is needed, and none is there.
    FileResult written = WriteRecoveryCopy(kVaultFileName, lockedVaultText_, fileSystem_);
    lockedTextKept_ = static_cast<bool>(written);
    return written;
}

void TMainForm::AskUnlockPassphrase() {
    window_.SetPromptCaption(texts::kTitle);
    window_.SetPromptLine(texts::kPassphrasePrompt);
    OpenedVaultText opened;
    const ScopedWipe wipeOpened(opened.document);
    for (;;) {
        if (window_.ShowPrompt() == PromptResult::Cancel) {
            // The close query asks nothing of a locked document: its edits are in the copy.
            window_.CloseMainWindow();
            return;
        }
        // The sealing keys wait for the right passphrase: no key is made of a wrong one, and the
        // unlock's one derivation is the opening's.
        TakeTypedPassphrase();
        std::optional<std::string> failure;
        {
            BusyPointer busy(window_);
            try {
                opened = OpenWithPassphrase(lockedVaultText_);
            } catch (const CryptoLibraryError& error) {
                failure = error.what();
            }
        }
        if (failure) {
            // No memory for the key's derivation, say: the document stays sealed, and the prompt
            // comes back once the error is seen.
            SecureWipe(FPassphrase);
            window_.ShowErrorReport(*failure);
            continue;
        }
        if (opened.outcome == OpenOutcome::Opened) {
            break;
        }
        SecureWipe(FPassphrase);
        SecureWipe(VaultKey.data(), VaultKey.size());
        window_.ShowMessage(texts::kWrongPassphrase);
    }
    locked_ = false;
    SecureWipe(lockedVaultText_);
    window_.SetEditorText(std::move(opened.document));
    // Placing the text raised the change event; the document is as it was at the lock.
    FModified = lockedModified_;
    StopRecoveryTimer();
    if (FModified && !lockedTextKept_) {
        ScheduleRecoveryCopy();
    }
    window_.ShowEditorView(lockedView_);
    UpdateActionStates();
    window_.FocusEditor();
    if (std::exchange(offerRecoveryAfterUnlock_, false)) {
        OfferRecoveryCopy();
    }
    RestartSealingKeys();
}

void TMainForm::DoLoadAndDecryptExecute() {
    if (locked_) {
        return;
    }
    BusyPointer busy(window_);
    if (!LoadVaultFile()) {
        // Decryption still runs on whatever vault text is held; with none yet it reports the
        // format.
        window_.ShowMessage(texts::kFileNotFound);
    }
    std::string document;
    const ScopedWipe wipeDocument(document);
    if (DecryptDocument(document) == OpenOutcome::Opened) {
        FDocumentOpen = true;
        window_.SetEditorText(std::move(document));
    } else {
        // The passphrase typed was a new one: the user must learn that it met a vault of
        // another time, not that it was mistyped.
        window_.ShowMessage(appearedVault_ ? texts::kAppearedVaultWrongPassphrase
                                           : texts::kWrongPassphrase);
        FDocumentOpen = false;
    }
    if (FDocumentOpen) {
        appearedVault_ = false;
    }
    // Placing the text raised the change event; a freshly loaded document is unmodified.
    FModified = false;
    StopRecoveryTimer();
    UpdateActionStates();
    if (FDocumentOpen) {
        OfferRecoveryCopy();
        // Only now: the copy's derivation above and a background one would need their memory at
        // the same time.
        RestartSealingKeys();
    }
}

void TMainForm::OfferRecoveryCopy() {
    RecoveryCopy copy;
    const ScopedWipe wipeCopy(copy.vaultText);
    const bool read = static_cast<bool>(ReadRecoveryCopy(kVaultFileName, copy));
    if (read && !copy.present) {
        return;
    }
    OpenedVaultText recovered;
    const ScopedWipe wipeRecovered(recovered.document);
    bool damaged = !read;
    if (read) {
        try {
            // In its own format: a copy kept before the vault changed format opens all the same
            // when the passphrase is the same.
            recovered = OpenWithPassphrase(copy.vaultText);
        } catch (const CryptoLibraryError&) {
            throw;  // says nothing about the copy
        } catch (const Exception&) {
            // A damaged copy is no reason to stop: the vault itself opened.
            damaged = true;
        }
    }
    if (damaged || recovered.outcome == OpenOutcome::WrongPassphrase) {
        SetRecoveryCopyAside(damaged);
        return;
    }
    const bool restore = window_.Confirm(RestoreQuestion(copy.written));
    if (InterruptedByLock()) {
        // The copy stays, and the question comes back after the lock.
        offerRecoveryAfterUnlock_ = true;
        return;
    }
    if (!restore) {
        (void)RemoveRecoveryCopy(kVaultFileName);
        return;
    }
    window_.SetEditorText(std::move(recovered.document));
    // The restored text is not in the vault: Save writes it, and closing asks.
    FModified = true;
}

void TMainForm::DoEncryptAndSaveExecute() {
    // The emptied editor of a locked document is never the document.
    if (locked_) {
        return;
    }
    EncryptAndSave();
}

bool TMainForm::EncryptAndSave() {
    std::optional<BusyPointer> busy(std::in_place, window_);
    EncryptDocument();
    // Not written: the text is still only in the editor, so FModified stays and closing asks
    // again; a close that asked for this save stays open.
    const bool written = WriteVaultAsking(mmoCipherText, busy);
    if (written) {
        FModified = false;
        DropRecoveryCopy();
    }
    UpdateActionStates();
    return written;
}

bool TMainForm::WriteVaultAsking(std::string_view vaultText, std::optional<BusyPointer>& busy) {
    SaveResult saved = WriteVault(vaultText, OnChangedVault::Refuse);
    if (saved.outcome == SaveOutcome::ChangedOnDisk) {
        // The question is asked with the normal pointer, as every question is.
        busy.reset();
        if (!window_.ConfirmOverwrite(texts::kVaultChangedOnDisk)) {
            return false;  // nothing was written
        }
        busy.emplace(window_);
        saved = WriteVault(vaultText, OnChangedVault::Overwrite);
    }
    if (saved.outcome != SaveOutcome::Saved) {
        window_.ShowMessage(SaveFailedMessage(saved.reason));
        return false;
    }
    return true;
}

void TMainForm::DoChangePassphraseExecute() {
    if (!FDocumentOpen || locked_) {
        return;
    }
    PassphraseChange change;
    const ScopedWipe wipePassphrase(change.passphrase);
    const ScopedWipe wipeRepeated(change.repeated);
    change.strong = vaultFormat_ == VaultFormat::Age;
    for (;;) {
        SecureWipe(change.passphrase);
        SecureWipe(change.repeated);
        if (window_.ShowChangePassphrase(change) == PromptResult::Cancel) {
            return;
        }
        // A slip of the key in the only entry would lock the document away for good.
        if (change.passphrase == change.repeated) {
            break;
        }
        window_.ShowMessage(texts::kPassphrasesDiffer);
        if (InterruptedByLock()) {
            return;
        }
    }
    SaveUnderNewPassphrase(change.passphrase,
                           change.strong ? VaultFormat::Age : VaultFormat::Classic);
}

void TMainForm::SaveUnderNewPassphrase(std::string_view passphrase, VaultFormat format) {
    std::optional<BusyPointer> busy(std::in_place, window_);
    std::string document = window_.EditorText();
    const ScopedWipe wipeDocument(document);
    // The one derivation of this command (a slow one for a strong vault): the supply works for
    // the old passphrase.
    std::string vaultText =
        SealVaultText(document, SealingKey::Derive(passphrase, format, StrongWorkFactor()));
    // Refused or failed: nothing was written, so the old passphrase and format stay in force.
    if (!WriteVaultAsking(vaultText, busy)) {
        UpdateActionStates();
        return;
    }
    SecureWipe(FPassphrase);
    FPassphrase.assign(passphrase);
    vaultFormat_ = format;
    mmoCipherText = std::move(vaultText);
    FModified = false;
    // The copy under the old passphrase holds nothing the vault lacks now.
    DropRecoveryCopy();
    RestartSealingKeys();
    UpdateActionStates();
}

int TMainForm::StrongWorkFactor() const noexcept {
    // A vault made stronger by its maker is never written weaker.
    return std::max(ageWorkFactor_, openedWorkFactor_);
}

void TMainForm::RestartSealingKeys() {
    sealingKeys_.Start(FPassphrase, vaultFormat_, StrongWorkFactor());
}

bool TMainForm::CreateVault() {
    BusyPointer busy(window_);
    EncryptDocument();
    const SaveResult saved = SaveVaultFile(OnChangedVault::Refuse);
    switch (saved.outcome) {
        case SaveOutcome::Saved:
            FModified = false;
            // A copy of an earlier vault's edits may lie beside the new vault (the old vault was
            // lost, say): offered when it opens with this passphrase, else moved aside.
            OfferRecoveryCopy();
            return true;
        case SaveOutcome::Failed:
            // The document stays open, so a later Save can still create the vault.
            window_.ShowMessage(SaveFailedMessage(saved.reason));
            OfferRecoveryCopy();
            return true;
        case SaveOutcome::ChangedOnDisk:
            break;
    }
    return false;
}

void TMainForm::EditorChange() {
    FModified = true;
    ScheduleRecoveryCopy();
}

void TMainForm::FormCloseQuery(bool& canClose) {
    canClose = true;
    if (locked_) {
        // Its edits went to the recovery copy at the lock; one that could not be written then
        // is tried once more. Not keeping them is no reason to refuse the close.
        (void)KeepLockedText();
        return;
    }
    if (!FDocumentOpen || !FModified) {
        return;
    }
    const bool save = window_.Confirm(texts::kSaveChanges);
    if (InterruptedByLock()) {
        // The question was no one's answer: the window stays, locked, and closing can be asked
        // again once it is unlocked.
        canClose = false;
        return;
    }
    if (save) {
        // After a failed save the window stays open, so the text can still be saved or copied out.
        canClose = EncryptAndSave();
    } else {
        // No gives the edits up for this run only: the recovery copy keeps them until the next
        // start offers them, so a slip of the key costs nothing. Not keeping them is no reason
        // to refuse the close the user asked for.
        (void)KeepUnsavedText();
    }
}

void TMainForm::ScheduleRecoveryCopy() {
    if (!FDocumentOpen) {
        return;
    }
    const steady_clock::time_point now = clock_();
    if (!recoveryDue_) {
        recoveryDue_ = true;
        recoveryDueBy_ = now + kRecoveryLatest;
    }
    const milliseconds untilLatest =
        std::chrono::ceil<milliseconds>(std::max(recoveryDueBy_ - now, steady_clock::duration{}));
    window_.SetRecoveryTimer(std::max(std::min(recoveryPause_, untilLatest), milliseconds{1}));
}

void TMainForm::RecoveryTimerTimer() {
    const std::optional<FileResult> tried = TryKeepUnsavedText(/*mayWait=*/false);
    if (!tried) {
        window_.SetRecoveryTimer(kRecoveryWrapRetry);
        return;
    }
    const FileResult& kept = *tried;
    // Said once a run: the user learns that a crash would cost the edits, without a box after
    // every pause in the typing.
    if (!kept && !recoveryFailureShown_) {
        recoveryFailureShown_ = true;
        window_.ShowMessage(std::string(texts::kRecoveryNotWritten) + kept.reason);
    }
}

FileResult TMainForm::KeepUnsavedText() {
    // The end of the program is bounded by its own alarm: it may wait for a derivation.
    return *TryKeepUnsavedText(/*mayWait=*/true);
}

std::optional<FileResult> TMainForm::TryKeepUnsavedText(bool mayWait) {
    if (locked_) {
        StopRecoveryTimer();
        return KeepLockedText();
    }
    // Nothing unsaved, or a locked window whose text is not the vault's document.
    if (!FDocumentOpen || !FModified) {
        StopRecoveryTimer();
        return FileResult{true, {}};
    }
    if (recoveryBlocked_) {
        StopRecoveryTimer();
        return FileResult{false, "the copy of an earlier run is in the way"};
    }
    // A strong vault's copy is a file of its own that needs a key derivation of its own; the
    // window does not wait for it, the copy stays due.
    if (!mayWait && !sealingKeys_.Ready()) {
        return std::nullopt;
    }
    StopRecoveryTimer();
    const steady_clock::time_point start = steady_clock::now();
    std::string document = window_.EditorText();
    const ScopedWipe wipeDocument(document);
    std::string copy;
    try {
        copy = SealDocument(document);
    } catch (const CryptoLibraryError& error) {
        return FileResult{false, std::string("its key cannot be derived: ") + error.what()};
    }
    FileResult written = WriteRecoveryCopy(kVaultFileName, copy, fileSystem_);
    const milliseconds cost = std::chrono::ceil<milliseconds>(steady_clock::now() - start);
    recoveryPause_ = std::max(kRecoveryPause, cost * kRecoveryPausePerCost);
    return written;
}

void TMainForm::SetRecoveryCopyAside(bool damaged) {
    // It may hold the only copy of those edits, under the passphrase of its time: it is moved
    // out of the way of this run's copies, never overwritten or deleted.
    std::filesystem::path keptAs;
    const FileResult moved = vorlix::SetRecoveryCopyAside(kVaultFileName, keptAs);
    if (!moved) {
        recoveryBlocked_ = true;
        window_.ShowMessage(std::string(texts::kRecoveryInTheWay) + moved.reason);
        return;
    }
    const std::string name = keptAs.filename().string();
    window_.ShowMessage(damaged ? std::string(texts::kRecoveryUnreadable) + name + "."
                                : std::string(texts::kRecoveryOtherPassphrase) + name +
                                      std::string(texts::kRecoveryOtherPassphraseAfter) + name);
}

void TMainForm::StopRecoveryTimer() {
    recoveryDue_ = false;
    window_.SetRecoveryTimer(milliseconds::zero());
}

void TMainForm::DropRecoveryCopy() {
    StopRecoveryTimer();
    if (recoveryBlocked_) {
        return;  // the copy there is not this run's
    }
    // A copy that cannot be deleted holds older text than the vault now does; the next start
    // still asks before it restores anything.
    (void)RemoveRecoveryCopy(kVaultFileName);
}

void TMainForm::DoExitExecute() {
    window_.CloseMainWindow();
}

void TMainForm::DoCutExecute() {
    window_.EditorCut();
}
void TMainForm::DoCopyExecute() {
    window_.EditorCopy();
}
void TMainForm::DoPasteExecute() {
    window_.EditorPaste();
}
void TMainForm::DoSelectAllExecute() {
    window_.EditorSelectAll();
}
void TMainForm::DoClearExecute() {
    window_.EditorClear();
}
void TMainForm::DoUndoExecute() {
    window_.EditorUndo();
}

void TMainForm::DoRedoExecute() {
    window_.EditorRedo();
}

void TMainForm::DoFindExecute() {
    ShowFindDialog();
}

void TMainForm::ShowFindDialog() {
    // The editor's right top corner in client coordinates, used as a screen position unconverted.
    const EditorBounds editor = window_.EditorGeometry();
    const ScreenPoint point{editor.left + editor.width, editor.top};
    // An open dialog stays where the user put it unless the window has changed size since.
    if (!window_.IsFindDialogOpen() || lastFindDialogPoint_ != point) {
        window_.SetFindDialogPosition(point);
        lastFindDialogPoint_ = point;
    }
    // An empty selection makes the next Find Next search from the top.
    window_.SetSelectionLength(0);
    window_.ScrollCaretIntoView();
    window_.ShowFindDialog();
}

void TMainForm::FindDialog1Find() {
    const std::string text = window_.FindDialogText();
    // An empty search text has nothing to select: Find Next then does nothing at all.
    if (text.empty()) {
        return;
    }
    lastSearchText_ = text;
    FindNextMatch(text);
}

void TMainForm::DoFindNextExecute() {
    // Available where Find is: in an open document only.
    if (FNewVault || !FDocumentOpen || locked_) {
        return;
    }
    if (lastSearchText_.empty()) {
        ShowFindDialog();
        return;
    }
    FindNextMatch(lastSearchText_);
}

void TMainForm::FindNextMatch(std::string_view text) {
    const std::int64_t selectionLength = window_.SelectionLength();
    const std::int64_t start =
        selectionLength == 0 ? 0 : window_.SelectionStart() + selectionLength;
    const std::int64_t found =
        window_.FindInEditor(text, start, window_.EditorTextLength() - start);
    if (found < 0) {
        window_.ShowMessage(texts::kNotFound);
        return;
    }
    // The keyboard stays where it was: in the find dialog, the next Enter finds the next match
    // instead of replacing this one; the editor shows the selection all the same.
    window_.SetSelectionStart(found);
    window_.SetSelectionLength(window_.PositionLength(text));
    window_.ScrollCaretIntoView();
}

void TMainForm::DoAboutExecute() {
    window_.SetAboutVersionLine(texts::kAboutVersionLine);
    window_.SetAboutCaption(texts::kTitle);
    window_.SetAboutOkButtonTop(kAboutOkButtonTop);
    window_.SetAboutHeight(kAboutHeight);
    window_.ShowAboutDialog();
}

void TMainForm::DeriveKey() {
    DeriveVaultKey(FPassphrase, VaultKey);
}

void TMainForm::EncryptDocument() {
    std::string document = window_.EditorText();
    const ScopedWipe wipeDocument(document);
    mmoCipherText = SealDocument(document);
}

std::string TMainForm::SealDocument(std::string_view document) {
    // Waits only when a strong vault's key is not derived yet (the first save right after the
    // load, say).
    return SealVaultText(document, sealingKeys_.Take());
}

OpenOutcome TMainForm::DecryptDocument(std::string& documentText) {
    OpenedVaultText opened = OpenWithPassphrase(mmoCipherText);
    documentText = std::move(opened.document);
    // A short document lives inside the string object itself, which moving copies rather than
    // takes.
    SecureWipe(opened.document);
    if (opened.outcome == OpenOutcome::Opened) {
        vaultFormat_ = opened.format;
        openedWorkFactor_ = opened.workFactor;
    }
    return opened.outcome;
}

OpenedVaultText TMainForm::OpenWithPassphrase(std::string_view vaultText) {
    DeriveKey();
    return OpenVaultText(vaultText, VaultKey, FPassphrase);
}

bool TMainForm::LoadVaultFile() {
    // Why it failed is not shown: the user's message is the same for every cause.
    return static_cast<bool>(ReadVaultFile(kVaultFileName, mmoCipherText, vaultOnDisk_));
}

SaveResult TMainForm::SaveVaultFile(OnChangedVault onChanged) {
    return WriteVault(mmoCipherText, onChanged);
}

SaveResult TMainForm::WriteVault(std::string_view vaultText, OnChangedVault onChanged) {
    const FileResult result = WriteVaultFile(
        kVaultFileName, WholeVaultText(vaultText),
        {.lastKnown = &vaultOnDisk_, .onChanged = onChanged, .fileSystem = fileSystem_});
    if (result) {
        return {SaveOutcome::Saved, {}};
    }
    return {result.changedOnDisk ? SaveOutcome::ChangedOnDisk : SaveOutcome::Failed, result.reason};
}

std::string TMainForm::HeaderLine() {
    return vorlix::HeaderLine();
}

bool TMainForm::IsValidHeader(std::string_view line) {
    return vorlix::IsValidHeader(line);
}

}  // namespace vorlix
