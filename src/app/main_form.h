#pragma once

// TMainForm: the logic of the main window. It owns the state of a run (the passphrase, the flags
// and the vault text), decides what to ask and when, runs the Load, Save, Find and About commands
// around the vault operations, and talks to windows only through WindowLayer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window_layer.h"
#include "vault/vault_document.h"
#include "vault/vault_file.h"
#include "vault/vault_fingerprint.h"

namespace vorlix {

// How a save of the vault file ended.
enum class SaveOutcome {
    Saved,
    Failed,
    // Another program changed, removed or created the vault since it was last loaded or saved;
    // nothing was written.
    ChangedOnDisk,
};

class TMainForm {
public:
    explicit TMainForm(WindowLayer& window);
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

    // Controller steps.
    void AskPassphrase();
    void UpdateActionStates();

    // Commands.
    void DoLoadAndDecryptExecute();
    void DoEncryptAndSaveExecute();
    void DoExitExecute();
    void DoCutExecute();
    void DoCopyExecute();
    void DoPasteExecute();
    void DoSelectAllExecute();
    void DoClearExecute();
    void DoUndoExecute();
    void DoFindExecute();
    void DoAboutExecute();

    // Find.
    void ShowFindDialog();
    void FindDialog1Find();

    // Vault operations.
    void DeriveKey();
    void EncryptDocument();
    // Decrypts the vault text; on Opened, documentText receives the document.
    DecryptOutcome DecryptDocument(std::string& documentText);
    bool LoadVaultFile();
    SaveOutcome SaveVaultFile(OnChangedVault onChanged);
    static std::string HeaderLine();
    static bool IsValidHeader(std::string_view line);

    // State, for the window layer and tests.
    bool Modified() const noexcept { return FModified; }
    bool DocumentOpen() const noexcept { return FDocumentOpen; }
    bool NewVault() const noexcept { return FNewVault; }
    const std::string& VaultText() const noexcept { return mmoCipherText; }

    // The file system that saves and the recovery copy use (the operating system's by default),
    // for tests to make a step fail or pause.
    void UseFileSystem(FileSystem& fileSystem) noexcept { fileSystem_ = &fileSystem; }

private:
    // Takes the passphrase field's text as the new FPassphrase, wiping the previous one.
    void AcceptPassphrase();
    // The Save command's work; true when the vault file was written.
    bool EncryptAndSave();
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

    bool FModified = false;
    bool FDocumentOpen = false;
    bool FNewVault = false;
    // A vault appeared in the place of the new one while its passphrase was typed, and has not
    // been opened yet: a wrong passphrase then says so.
    bool appearedVault_ = false;
    std::string FPassphrase;

    std::optional<ScreenPoint> lastFindDialogPoint_;

    FileSystem* fileSystem_ = nullptr;
    // Whether an edit waits for the recovery copy, and by when it must be written at the latest,
    // however long the typing goes on.
    bool recoveryDue_ = false;
    std::chrono::steady_clock::time_point recoveryDueBy_;
    // How long typing must pause before the copy is written: longer for a document whose copy
    // takes long, so the copy never takes more than a small share of the time.
    std::chrono::milliseconds recoveryPause_;
    bool recoveryFailureShown_ = false;
    // A copy of an earlier run that this run cannot open could not be moved aside: this run
    // neither overwrites nor deletes it.
    bool recoveryBlocked_ = false;
};

}  // namespace vorlix
