#pragma once

// TMainForm: the logic of the main window. It owns the state of a run (the passphrase, the flags,
// the vault's format and the vault text), decides what to ask and when, runs the Load, Save,
// Change Passphrase, Find and About commands around the vault operations, and talks to windows
// only through WindowLayer.
//
// A vault is classic or strong (an age file, age_vault.h): the format layer's one entry
// (vault_text.h) opens it in the format its first bytes tell and seals every write in the format
// in force, with keys from a supply that serves the passphrase and format in force. A strong
// vault's files each need a slow key derivation of their own, which the supply makes beforehand,
// so neither a save nor the recovery copy waits for it once it is ready.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "crypto/secret_memory.h"
#include "editor/window_layer.h"
#include "format/vault_text.h"
#include "storage/vault_file.h"
#include "storage/vault_fingerprint.h"

namespace vorlix {

// How a save of the vault file ended.
enum class SaveOutcome {
    Saved,
    Failed,
    // Another program changed, removed or created the vault since it was last loaded or saved;
    // nothing was written.
    ChangedOnDisk,
};

// When the document locks by itself.
struct LockSettings {
    // After this long without input; zero for never.
    std::chrono::minutes idle{15};
    // When the desktop's screen locks.
    bool withScreen = true;
    bool operator==(const LockSettings&) const = default;
};

// A save's outcome with its cause: the system's reason when it Failed.
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::string reason;
};

class TMainForm {
public:
    explicit TMainForm(WindowLayer& window);
    // derive makes the wraps of a strong vault's next files: a stand-in by which a test holds a
    // derivation back.
    TMainForm(WindowLayer& window, AgeWrapSupply::Derivation derive);
    ~TMainForm();  // wipes the passphrase, the key and the vault text
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Events of the main window.
    void FormCreate();
    void Timer1Timer();
    void EditorChange();
    void FormCloseQuery(bool& canClose);
    // The recovery timer: typing has paused (or unsaved text has waited long enough).
    void RecoveryTimerTimer();

    // Writes the unsaved text, if there is any, to the recovery copy beside the vault: on the
    // recovery timer, and at once when the program is about to end without a question (an ending
    // signal, the end of the desktop session). Fails when a copy was due and could not be
    // written. Never shows anything.
    FileResult KeepUnsavedText();

    // The program ends: a key derivation still running for later saves is not waited for; it
    // ends on its own, its result and passphrase copy wiped. No save of this run may follow.
    void AbandonBackgroundWork() noexcept { sealingKeys_.Abandon(); }

    // Runs one handler of the window. Every handler of both window layers goes through it: a lock
    // asked for while another handler waits in one of its dialogs closes the dialogs, and takes
    // place once that handler has returned.
    void RunHandler(const std::function<void()>& handler);

    // Locking. The document is sealed in memory as a vault text, the passphrase and the key are
    // wiped and the editor emptied, until the passphrase typed at the prompt opens the sealed text
    // again; Cancel there ends the program, the unsaved text kept in the recovery copy.
    void DoLockExecute();
    // The desktop's screen has locked.
    void ScreenLocked();
    void IdleTimerTimer();
    void UseLockSettings(const LockSettings& settings);
    bool Locked() const noexcept { return locked_; }

    // Controller steps.
    void AskPassphrase();
    void UpdateActionStates();

    // Commands.
    void DoLoadAndDecryptExecute();
    void DoEncryptAndSaveExecute();
    // Asks for a new passphrase, twice, and the format, and saves the document under them at once;
    // a save that fails or is refused leaves the passphrase and format in force as they were.
    void DoChangePassphraseExecute();
    void DoExitExecute();
    void DoCutExecute();
    void DoCopyExecute();
    void DoPasteExecute();
    void DoSelectAllExecute();
    void DoClearExecute();
    void DoUndoExecute();
    void DoRedoExecute();
    void DoFindExecute();
    // F3 in the editor: Find Next again with the last search text; opens the find dialog when
    // nothing has been searched yet.
    void DoFindNextExecute();
    void DoAboutExecute();

    // Find.
    void ShowFindDialog();
    void FindDialog1Find();

    // Vault operations.
    void DeriveKey();
    // The editor's text as the vault text, in the vault's format under the passphrase in force.
    void EncryptDocument();
    // Decrypts the vault text, in the format its first bytes tell; on Opened, documentText
    // receives the document and that format is the vault's from now on.
    OpenOutcome DecryptDocument(std::string& documentText);
    bool LoadVaultFile();
    SaveResult SaveVaultFile(OnChangedVault onChanged);
    static std::string HeaderLine();
    static bool IsValidHeader(std::string_view line);

    // State, for the window layer and tests.
    bool Modified() const noexcept { return FModified; }
    bool DocumentOpen() const noexcept { return FDocumentOpen; }
    bool NewVault() const noexcept { return FNewVault; }
    const std::string& VaultText() const noexcept { return mmoCipherText; }
    VaultFormat Format() const noexcept { return vaultFormat_; }
    // How many of a strong vault's next files can be written without waiting for a key
    // derivation (AgeWrapSupply::kReadyWraps once the background work is done).
    std::size_t StrongWrapsAtHand() const { return sealingKeys_.ReadyStrongWraps(); }

    // The file system that saves and the recovery copy use (the operating system's by default),
    // for tests to make a step fail or pause.
    void UseFileSystem(FileSystem& fileSystem) noexcept { fileSystem_ = &fileSystem; }
    // The scrypt work factor of the strong vault files this run writes (never below that of the
    // strong vault it opened), for tests to make them quickly; kAgeWorkFactor otherwise.
    void UseAgeWorkFactor(int workFactor) noexcept { ageWorkFactor_ = workFactor; }
    // The clock by which the recovery copy's latest moment is set (the steady clock by default),
    // for tests to let time pass without waiting for it.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void UseClock(Clock clock) { clock_ = std::move(clock); }

private:
    // The busy pointer for the lifetime of a command's work.
    class BusyPointer;

    // Locks now, or once the running handler has returned when one is waiting in a dialog.
    void RequestLock();
    // The idle timer runs while an open document shows, unless the settings say never.
    void UpdateIdleTimer();
    void Lock();
    // The lock's prompt, until the passphrase typed opens the sealed text or Cancel ends the run.
    void AskUnlockPassphrase();
    // Whether a lock asked for while a dialog was open has cut the dialog short: what it answered
    // is no answer of the user's.
    bool InterruptedByLock() const noexcept { return lockPending_; }
    // Writes the sealed text of the locked document as the recovery copy, when it holds edits not
    // in a copy yet.
    FileResult KeepLockedText();

    // The recovery timer's copy: nullopt when a strong vault's copy would have to wait for its
    // key derivation and mayWait is false; otherwise as KeepUnsavedText.
    std::optional<FileResult> TryKeepUnsavedText(bool mayWait);
    // Takes the passphrase field's text as the new FPassphrase, wiping the previous one.
    void AcceptPassphrase();
    // The same without restarting the sealing keys.
    void TakeTypedPassphrase();
    // Asks for a new vault's passphrase twice (and, for an empty one, whether to use it) until
    // both entries agree; on true FPassphrase holds it. False on Cancel at either prompt.
    bool AskNewPassphrase();
    // Selects the next match of text behind the selection, or says "not found".
    void FindNextMatch(std::string_view text);
    // The Save command's work; true when the vault file was written.
    bool EncryptAndSave();
    // Writes vaultText as the vault, asking before it replaces a version of another program, and
    // says when the write fails; true when written. busy is the command's busy pointer, taken
    // down while the question is asked.
    bool WriteVaultAsking(std::string_view vaultText, std::optional<BusyPointer>& busy);
    SaveResult WriteVault(std::string_view vaultText, OnChangedVault onChanged);
    // Saves the editor's text under passphrase in format; on success they are in force.
    void SaveUnderNewPassphrase(std::string_view passphrase, VaultFormat format);
    // The vault text of document in the vault's format under the passphrase in force.
    std::string SealDocument(std::string_view document);
    // Opens a vault text of either format with the passphrase in force.
    OpenedVaultText OpenWithPassphrase(std::string_view vaultText);
    // The work factor of the strong vault files written from now on.
    int StrongWorkFactor() const noexcept;
    // The sealing keys serve the passphrase and format in force from now on.
    void RestartSealingKeys();
    // The first save of a new vault; false when a vault appeared in its place meanwhile, which
    // is then left alone.
    bool CreateVault();
    // Starts or restarts the recovery timer after an edit; StopRecoveryTimer: no copy is due.
    void ScheduleRecoveryCopy();
    void StopRecoveryTimer();
    // After a load has opened the vault: offers the unsaved text of an earlier run, when its
    // recovery copy opens with the same key.
    void OfferRecoveryCopy();
    // Moves a copy this run cannot open out of the way and tells the user where it went.
    void SetRecoveryCopyAside(bool damaged);
    // The unsaved text is saved or given up: no copy is kept, none is due.
    void DropRecoveryCopy();

    WindowLayer& window_;

    std::string mmoCipherText;  // the vault text, as last loaded or encrypted
    // What the vault file held when it was last loaded or saved (no file for a new vault), so a
    // save can tell whether another program has been at it since.
    VaultFingerprint vaultOnDisk_;
    VaultKeyBytes VaultKey{};
    const SecretMemoryLock vaultKeyLock_{VaultKey.data(), VaultKey.size()};  // out of swap

    bool FModified = false;
    bool FDocumentOpen = false;
    bool FNewVault = false;
    // A vault appeared in the place of the new one while its passphrase was typed, and has not
    // been opened yet: a wrong passphrase then says so.
    bool appearedVault_ = false;
    std::string FPassphrase;
    VaultFormat vaultFormat_ = VaultFormat::Classic;
    int ageWorkFactor_ = kAgeWorkFactor;
    int openedWorkFactor_ = 0;  // of the strong vault this run opened, if any
    // The keys of the next vault texts and recovery copies: a strong vault's derived in the
    // background.
    SealingKeySupply sealingKeys_;

    std::optional<ScreenPoint> lastFindDialogPoint_;
    std::string lastSearchText_;  // of the last Find Next, for F3
    // The prompt flow ended by a damaged or missing vault: the window is locked, and its empty
    // editor says what to do, until a Load opens the vault.
    bool lockedAfterFailedOpen_ = false;

    FileSystem* fileSystem_ = nullptr;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    // Whether an edit waits for the recovery copy, and by when it must be written at the latest,
    // however long the typing goes on.
    bool recoveryDue_ = false;
    std::chrono::steady_clock::time_point recoveryDueBy_;
    // How long typing must pause before the copy is written: longer for a document whose copy
    // takes long, so the copy never takes more than a small share of the time.
    std::chrono::milliseconds recoveryPause_;
    bool recoveryFailureShown_ = false;

    LockSettings lockSettings_;
    int handlerDepth_ = 0;      // handlers of the window running, one inside another's dialog
    bool lockPending_ = false;  // asked for inside a dialog; locks once the handler returns
    bool locked_ = false;
    // While locked: the editor's text as a vault text in the vault's format, where it was, whether
    // it was modified, and whether the recovery copy holds it.
    std::string lockedVaultText_;
    EditorView lockedView_;
    bool lockedModified_ = false;
    bool lockedTextKept_ = false;
    // The restore question of an earlier run's copy was cut short by a lock: asked again after it.
    bool offerRecoveryAfterUnlock_ = false;
    // A copy of an earlier run that this run cannot open could not be moved aside: this run
    // neither overwrites nor deletes it.
    bool recoveryBlocked_ = false;
};

}  // namespace vorlix
