// Locking an open document through whole runs: by the menu, the screen's lock and a stretch
// without input; the sealed text, the recovery copy, and what the prompt's answers do; a lock that
// arrives while a dialog is open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/texts.h"
#include "storage/recovery_copy.h"
#include "strong_vault.h"
#include "support/scripted_window.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr VaultFormat kClassic = VaultFormat::Classic;
constexpr VaultFormat kStrong = VaultFormat::Age;
const std::string kPrompt(texts::kPassphrasePrompt);
const std::string kWrongPassphrase(texts::kWrongPassphrase);
const std::string kSaveChanges(texts::kSaveChanges);
// Comes from the storage code's own function, so the tests look where the editor writes.
const fs::path kCopy = RecoveryCopyPath(kVaultFileName);
// Written out instead of read from the settings, so that a changed default shows up here.
constexpr milliseconds kDefaultIdle = std::chrono::minutes(15);

// The three ways a lock comes.
struct LockWay {
    const char* name;
    // Returns nothing because ASSERT_TRUE can only be used in a function returning void; a failed
    // assertion leaves the lambda, not the test that called it.
    std::function<void(ScriptedWindow&)> lock;
};

const LockWay kLockWays[] = {
    {"File > Lock", [](ScriptedWindow& run) { ASSERT_TRUE(run.Invoke(Command::Lock)); }},
    {"the screen's lock", [](ScriptedWindow& run) { run.ScreenLocks(); }},
    {"no input for a while", [](ScriptedWindow& run) { run.TickIdleTimer(); }},
};

class LockTest : public StrongVaultTest {
protected:
    // What the recovery copy holds, opened with the passphrase; nullopt when there is none.
    static std::optional<VaultOnDisk> CopyUnder(std::string_view passphrase) {
        RecoveryCopy copy;
        // Having no copy is a successful read with present left false. A read that fails is a test
        // failure, so it cannot pass for a missing copy.
        EXPECT_TRUE(ReadRecoveryCopy(kVaultFileName, copy));
        if (!copy.present) {
            return std::nullopt;
        }
        return OpenVaultBytes(copy.vaultText, passphrase);
    }

    // Every command a locked window refuses, and its editor.
    static void ExpectNothingReachable(ScriptedWindow& run) {
        // Meant to be called from a prompt's callback, the moment at which the window is locked
        // and still waiting for the passphrase.
        EXPECT_TRUE(run.Form().Locked());
        EXPECT_EQ(run.Text(), "");
        EXPECT_FALSE(run.EditorEnabled());
        for (Command command : {Command::LoadAndDecrypt, Command::EncryptAndSave,
                                Command::ChangePassphrase, Command::Find, Command::Lock}) {
            EXPECT_FALSE(run.CommandEnabled(command)) << static_cast<int>(command);
        }
        // Zero means that a timer is off. A locked window has no second lock to wait for and no
        // new edits to copy.
        EXPECT_EQ(run.IdleTimer(), milliseconds::zero());
        EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
    }
};

TEST_F(LockTest, EveryWayToLockSealsTheTextAndThePassphraseBringsItBackWhereItWas) {
    for (const LockWay& way : kLockWays) {
        SCOPED_TRACE(way.name);
        ScriptedWindow run;
        StartOnVault(run, "saved\r\nline two");
        EXPECT_EQ(run.IdleTimer(), kDefaultIdle);
        // The text goes in at the front, so the document becomes "secret saved" while the vault
        // file keeps "saved".
        ASSERT_TRUE(run.Type("secret "));
        // Leaves an open find dialog and a remembered search behind, both of which the lock has to
        // remove.
        run.SetFindText("line");
        ASSERT_TRUE(run.Invoke(Command::Find));
        run.FindNext();
        ASSERT_TRUE(run.FindDialogOpen());
        // Set after the search, which moves the selection itself. The unlocked window must show
        // the same state: selection 2 to 2 + 5 = 7, and scroll position 3 and 40.
        run.Select(2, 5);
        run.Scroll(3, 40);
        run.ClearLog();

        bool checkedWhileLocked = false;
        // The answer is queued before the lock, because the lock shows its prompt at once. The
        // callback runs while that prompt is open and sees the window in its locked state.
        run.AnswerPrompt(Ok("pw", [&] {
            ExpectNothingReachable(run);
            EXPECT_FALSE(run.FindDialogOpen());
            // The edits are in the copy already, sealed under the vault's passphrase.
            EXPECT_EQ(CopyUnder("pw"), (VaultOnDisk{kClassic, "secret saved\r\nline two"}));
            EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "saved\r\nline two"}));
            checkedWhileLocked = true;
        }));
        // Returns only after the prompt has been answered, so the checks below see the unlocked
        // window.
        way.lock(run);

        // Without this flag, a lock that never showed its prompt would skip the checks in the
        // callback unnoticed.
        EXPECT_TRUE(checkedWhileLocked);
        // One showing from the start and one from the lock.
        ASSERT_EQ(run.PromptShowings().size(), 2U);
        EXPECT_EQ(run.PromptShowings().back().line, kPrompt);
        EXPECT_EQ(run.PromptShowings().back().field, "") << "the last passphrase stays nowhere";
        EXPECT_THAT(run.Log(), Contains("editor wiped"));
        EXPECT_THAT(run.Log(), Contains("clipboard cleared"));
        EXPECT_FALSE(run.Form().Locked());
        EXPECT_EQ(run.Text(), "secret saved\r\nline two");
        EXPECT_TRUE(run.Form().Modified());
        EXPECT_EQ(run.CurrentSelection(), (Selection{2, 5}));
        EXPECT_EQ(run.CurrentEditorView(), (EditorView{2, 7, 3, 40}));
        EXPECT_TRUE(run.EditorEnabled());
        EXPECT_TRUE(run.CommandEnabled(Command::Lock));
        EXPECT_EQ(run.IdleTimer(), kDefaultIdle);
        // The copy holds these edits already; nothing is due until the next one.
        EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
        EXPECT_EQ(run.Pointer(), PointerShape::Default);

        // The search text went with the lock: F3 asks for a new one.
        run.Handle(&TMainForm::DoFindNextExecute);
        EXPECT_TRUE(run.FindDialogOpen());
        // Saved under the passphrase typed at the lock's prompt.
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "secret saved\r\nline two"}));
    }
}

TEST_F(LockTest, AWrongPassphraseAsksAgainAndCancelEndsKeepingOnlyUnsavedText) {
    struct Case {
        const char* what;
        bool edited;
    };
    // Both cases end at the same cancelled prompt; they differ in whether there is unsaved text
    // worth a recovery copy.
    for (const Case c : {Case{"edited", true}, Case{"unedited", false}}) {
        SCOPED_TRACE(c.what);
        ScriptedWindow run;
        StartOnVault(run, "saved");
        if (c.edited) {
            ASSERT_TRUE(run.Type("secret "));
        }
        run.AnswerPrompt(Ok("nope"));
        run.AnswerPrompt(Ok("also wrong"));
        run.AnswerPrompt(Cancel());
        run.ClearLog();
        run.ScreenLocks();

        EXPECT_THAT(run.LogOf("message"), ElementsAre(kWrongPassphrase, kWrongPassphrase));
        // The start's prompt, two wrong entries and the cancelled one make 4, so index 2 is the
        // showing that follows "nope".
        ASSERT_EQ(run.PromptShowings().size(), 4U);
        EXPECT_EQ(run.PromptShowings()[2].field, "nope") << "the entry stays, as at the start";
        EXPECT_THAT(run.LogOf("confirm"), IsEmpty()) << "a locked document asks nothing";
        EXPECT_TRUE(run.Closed());
        // Cancelling never writes the vault: unsaved text goes to the recovery copy alone.
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "saved"}));
        EXPECT_EQ(CopyUnder("pw"), c.edited ? std::optional(VaultOnDisk{kClassic, "secret saved"})
                                             : std::nullopt);
        // The next case starts in the same folder, and a copy left there would bring up the
        // question whether to restore it.
        fs::remove(kCopy);
    }
}

TEST_F(LockTest, AStrongVaultLocksAndUnlocksTheSameWay) {
    // Written here because StartOnVault makes a vault in the classic format.
    WriteStrongVault("pw", "strong notes");
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    ASSERT_EQ(run.Form().Format(), kStrong);
    ASSERT_TRUE(run.Type("more "));
    run.AnswerPrompt(Ok("wrong"));
    run.AnswerPrompt(Ok("pw", [&] {
        ExpectNothingReachable(run);
        // The wraps made ahead for later saves hold keys: they went with the lock.
        EXPECT_EQ(run.Form().StrongWrapsAtHand(), 0U);
        EXPECT_EQ(CopyUnder("pw"), (VaultOnDisk{kStrong, "more strong notes"}));
    }));
    // Calls the timer's handler directly. Both queued answers are used up before it returns, the
    // wrong one first.
    run.Handle(&TMainForm::IdleTimerTimer);

    EXPECT_THAT(run.LogOf("message"), ElementsAre(kWrongPassphrase));
    EXPECT_EQ(run.Text(), "more strong notes");
    EXPECT_TRUE(run.Form().Modified());
    // The format must outlive the lock, or the save below would turn the strong vault into a
    // classic one.
    EXPECT_EQ(run.Form().Format(), kStrong);
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kStrong, "more strong notes"}));
}

TEST_F(LockTest, ALockDuringTheCloseQuestionCallsTheCloseOffWhateverTheBoxWasLeftAt) {
    // Both answers are tried because the box still returns one after the lock. Yes would have
    // saved and No would have closed without saving; neither may count once the document has been
    // locked.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes under the cursor" : "No under the cursor");
        ScriptedWindow run;
        StartOnVault(run, "saved");
        ASSERT_TRUE(run.Type("secret "));
        // The lock arrives while the question is open, so its prompt is answered before the
        // question returns.
        run.AnswerConfirm(yes, [&] { run.ScreenLocks(); });
        run.AnswerPrompt(Ok("pw", [&] { ExpectNothingReachable(run); }));
        run.CloseBox();

        EXPECT_FALSE(run.Closed());
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "saved"})) << "nothing was saved";
        EXPECT_EQ(run.Text(), "secret saved");
        EXPECT_TRUE(run.Form().Modified());
        // Closing asks again once unlocked.
        run.AnswerConfirm(true);
        run.CloseBox();
        // The question cut short by the lock and the one answered afterwards.
        EXPECT_THAT(run.LogOf("confirm"), ElementsAre(kSaveChanges, kSaveChanges));
        EXPECT_TRUE(run.Closed());
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "secret saved"}));
    }
}

TEST_F(LockTest, ALockDuringChangePassphraseChangesNothing) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    ASSERT_TRUE(run.Type("secret "));
    // The new passphrase is already filled in when the idle lock strikes, and the dialog still
    // returns it after the unlock.
    run.AnswerChangePassphrase(ChangeTo("new", true, [&] { run.TickIdleTimer(); }));
    // Refusing "new" and then taking "pw" shows that the change did not reach the sealed text.
    run.AnswerPrompt(Ok("new"));
    run.AnswerPrompt(Ok("pw"));
    ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));

    EXPECT_THAT(run.LogOf("message"), ElementsAre(kWrongPassphrase));
    EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "saved"}));
    EXPECT_EQ(run.Form().Format(), kClassic);
    EXPECT_EQ(run.Text(), "secret saved");
    // The save must use the old passphrase and format as well, so nothing of the abandoned change
    // may linger in the window.
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "secret saved"}));
}

TEST_F(LockTest, ARestoreQuestionCutShortByALockKeepsTheCopyAndComesBackAfterIt) {
    {
        // This window writes a recovery copy and goes away without saving, which leaves the copy
        // for the next start to find.
        ScriptedWindow earlier;
        StartOnVault(earlier, "saved");
        ASSERT_TRUE(earlier.Type("kept "));
        earlier.TickRecoveryTimer();
    }
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    // The No is returned after the lock and must not count as declining the copy. The queued
    // answers are used in the order passphrase, No with the lock, passphrase, Yes.
    run.AnswerConfirm(false, [&] { run.ScreenLocks(); });
    run.AnswerPrompt(Ok("pw", [&] {
        EXPECT_EQ(CopyUnder("pw"), (VaultOnDisk{kClassic, "kept saved"}));
    }));
    run.AnswerConfirm(true);
    run.Start();

    // The question is asked anew after the unlock, and only that second answer decides.
    EXPECT_EQ(run.LogOf("confirm").size(), 2U);
    EXPECT_EQ(run.Text(), "kept saved");
    EXPECT_TRUE(run.Form().Modified());
}

TEST_F(LockTest, NothingLocksWhereNoDocumentShowsOrTheSettingsSayNo) {
    // The first prompt: nothing is open yet.
    {
        WriteVault("pw", "saved");
        ScriptedWindow run;
        // The screen locks while the first prompt is open. One showing in total proves that this
        // did not add a second prompt.
        run.AnswerPrompt(Ok("pw", [&] { run.ScreenLocks(); }));
        run.Start();
        EXPECT_FALSE(run.Form().Locked());
        EXPECT_EQ(run.Text(), "saved");
        EXPECT_EQ(run.PromptShowings().size(), 1U);
    }
    // A window locked after a vault that cannot be opened holds no document.
    {
        // An empty vault file cannot be opened, so the window has no text to seal and the lock
        // must do nothing.
        WriteRawVault("");
        ScriptedWindow run;
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        run.ScreenLocks();
        EXPECT_FALSE(run.Form().Locked());
        EXPECT_FALSE(run.CommandEnabled(Command::Lock));
        EXPECT_EQ(run.IdleTimer(), milliseconds::zero());
    }
    // Settings: no lock with the screen, and never when idle.
    {
        ScriptedWindow run;
        StartOnVault(run, "saved");
        // Zero minutes turns the idle lock off, and false ignores the screen's lock.
        run.Form().UseLockSettings({std::chrono::minutes(0), false});
        EXPECT_EQ(run.IdleTimer(), milliseconds::zero());
        run.ScreenLocks();
        // Called directly because the timer is off; even a tick that still arrives must not lock.
        run.Handle(&TMainForm::IdleTimerTimer);
        EXPECT_FALSE(run.Form().Locked());
        EXPECT_EQ(run.Text(), "saved");
        // New settings apply to the open document at once, so the timer runs again with 3 minutes.
        run.Form().UseLockSettings({std::chrono::minutes(3), true});
        EXPECT_EQ(run.IdleTimer(), milliseconds(std::chrono::minutes(3)));
    }
}

TEST_F(LockTest, ACopyTheLockCouldNotWriteIsSaidAndWrittenAtTheEndFromTheSealedText) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    ASSERT_TRUE(run.Type("secret "));
    // A directory at the copy's path makes writing the file there fail.
    fs::create_directory(kCopy);
    run.AnswerPrompt(Ok("pw", [&] {
        // The user is told before the passphrase is asked for: the message is already in the log
        // while the prompt is open.
        ASSERT_EQ(run.LogOf("message").size(), 1U);
        EXPECT_TRUE(run.LogOf("message")[0].starts_with(texts::kRecoveryNotWritten));
        // Clears the path, so that the next attempt to write the copy can succeed.
        fs::remove(kCopy);
        // An ending signal: the editor is empty; the sealed text is what is kept.
        EXPECT_TRUE(run.Form().KeepUnsavedText());
        EXPECT_EQ(CopyUnder("pw"), (VaultOnDisk{kClassic, "secret saved"}));
    }));
    run.ScreenLocks();
    // The failed copy did not stop the lock or cost any text: the passphrase brings the edits back
    // from the sealed text in memory.
    EXPECT_EQ(run.Text(), "secret saved");
}

}  // namespace
}  // namespace vorlix::testing
