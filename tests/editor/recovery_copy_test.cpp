// The recovery copy of unsaved text through whole runs: written once typing pauses and kept on a
// "No" at the close question, offered after the next start's load, removed by a save; never in
// the clear, never while the window is locked, and kept when the passphrase no longer opens it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "storage/recovery_copy.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path kCopy = RecoveryCopyPath(kVaultFileName);

class RecoveryCopyTest : public VaultFolderTest {
protected:
    // What the copy holds, opened with the passphrase.
    static DecryptedDocument OpenCopy(std::string_view passphrase) {
        RecoveryCopy copy;
        EXPECT_TRUE(ReadRecoveryCopy(kVaultFileName, copy));
        EXPECT_TRUE(copy.present);
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        return DecryptVaultText(copy.vaultText, key);
    }

    // A run on the vault whose edit was kept in the copy and never saved.
    static void LeaveUnsavedEdit(std::string_view edit) {
        ScriptedWindow run;
        StartOnVault(run, "saved");
        ASSERT_TRUE(run.Type(edit));
        run.TickRecoveryTimer();
        ASSERT_TRUE(fs::exists(kCopy));
    }
};

TEST_F(RecoveryCopyTest, APauseInTheTypingWritesAnEncryptedOwnerOnlyCopy) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    // The text of the load itself is no edit.
    EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
    ASSERT_TRUE(run.Type("typed secret "));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds(2000));
    EXPECT_FALSE(fs::exists(kCopy));

    run.TickRecoveryTimer();
    const DecryptedDocument kept = OpenCopy("pw");
    EXPECT_EQ(kept.outcome, DecryptOutcome::Opened);
    EXPECT_EQ(kept.document, "typed secret saved");
    EXPECT_EQ(fs::status(kCopy).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::directory_entry& file : fs::directory_iterator(".")) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << file.path();
    }
    EXPECT_TRUE(run.Form().Modified());  // a copy is no save

    // A save removes it, and nothing is offered at the next start.
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_FALSE(fs::exists(kCopy));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.Start();
    EXPECT_THAT(next.LogOf("confirm"), IsEmpty());
    EXPECT_EQ(next.Text(), "typed secret saved");
}

TEST_F(RecoveryCopyTest, TheNextStartOffersTheEditsYesRestoresThemAsUnsaved) {
    LeaveUnsavedEdit("kept ");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(true);
    next.Start();
    ASSERT_EQ(next.LogOf("confirm").size(), 1u);
    EXPECT_THAT(next.LogOf("confirm")[0], HasSubstr("Restore them?"));
    EXPECT_EQ(next.Text(), "kept saved");
    EXPECT_TRUE(next.Form().Modified());
    EXPECT_EQ(OpenVault("pw").document, "saved");  // nothing written before Save

    ASSERT_TRUE(next.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "kept saved");
    EXPECT_FALSE(fs::exists(kCopy));
}

TEST_F(RecoveryCopyTest, NoAtTheOfferDeletesTheCopy) {
    LeaveUnsavedEdit("kept ");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(false);
    next.Start();
    EXPECT_EQ(next.Text(), "saved");
    EXPECT_FALSE(next.Form().Modified());
    EXPECT_FALSE(fs::exists(kCopy));
}

// "No" at the close question (Escape means the same) gives the edits up for this run only: the
// next start offers them once.
TEST_F(RecoveryCopyTest, NoAtTheCloseQuestionKeepsTheEditsForTheNextStartOnce) {
    {
        ScriptedWindow run;
        StartOnVault(run, "saved");
        ASSERT_TRUE(run.Type("slip "));  // closed before the typing pause
        run.AnswerConfirm(false);
        run.CloseBox();
        ASSERT_TRUE(run.Closed());
        EXPECT_EQ(OpenVault("pw").document, "saved");
    }
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(false);
    next.Start();
    EXPECT_EQ(next.LogOf("confirm").size(), 1u);
    ScriptedWindow third;
    third.AnswerPrompt(Ok("pw"));
    third.Start();
    EXPECT_THAT(third.LogOf("confirm"), IsEmpty());
}

// The names in the folder that hold a copy set aside.
std::vector<std::string> CopiesSetAside() {
    std::vector<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(".")) {
        const std::string name = file.path().filename().string();
        if (name.starts_with(".Vorlix.bin.recovery-")) {
            names.push_back(name);
        }
    }
    return names;
}

// A vault re-keyed meanwhile opens with the new passphrase, which does not open the copy: the
// copy is moved aside, never overwritten by this run's copies, and the user is told how to read
// it.
TEST_F(RecoveryCopyTest, ACopyUnderAnotherPassphraseIsSetAsideAndExplained) {
    LeaveUnsavedEdit("kept ");
    WriteVault("new", "rekeyed");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("new"));
    next.Start();
    EXPECT_EQ(next.Text(), "rekeyed");
    const std::vector<std::string> aside = CopiesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(next.LogOf("message").size(), 1u);
    EXPECT_THAT(next.LogOf("message")[0],
                HasSubstr("vorlix-vault open --passphrase-file FILE " + aside[0]));

    ASSERT_TRUE(next.Type("more "));
    next.TickRecoveryTimer();
    EXPECT_EQ(OpenCopy("new").document, "more rekeyed");
    VaultKeyBytes key{};
    DeriveVaultKey("pw", key);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(DecryptVaultText(std::string(std::istreambuf_iterator<char>(in), {}), key).document,
              "kept saved");
}

// A copy beside a lost vault: a new vault made under the same passphrase offers it; under another
// one, the copy is set aside.
TEST_F(RecoveryCopyTest, ANewVaultBesideACopyOffersItOrSetsItAside) {
    LeaveUnsavedEdit("kept ");
    fs::remove(VaultPath());
    {
        ScriptedWindow run;
        run.AnswerNewPassphrase("other");
        run.Start();
        ASSERT_TRUE(run.Form().DocumentOpen());
        EXPECT_EQ(CopiesSetAside().size(), 1u);
        EXPECT_FALSE(fs::exists(kCopy));
    }
    fs::remove(VaultPath());
    fs::rename(CopiesSetAside()[0], kCopy);
    ScriptedWindow run;
    run.AnswerNewPassphrase("pw");
    run.AnswerConfirm(true);
    run.Start();
    EXPECT_EQ(run.Text(), "kept saved");
    EXPECT_TRUE(run.Form().Modified());
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "kept saved");
    EXPECT_FALSE(fs::exists(kCopy));
}

TEST_F(RecoveryCopyTest, NothingIsWrittenWhileTheWindowIsLocked) {
    WriteRawVault("not a vault!");
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    ASSERT_FALSE(run.Form().DocumentOpen());
    ASSERT_TRUE(run.Form().KeepUnsavedText());
    EXPECT_FALSE(fs::exists(kCopy));
}

// Typing that never pauses still gets a copy: each keystroke restarts the pause, but never past
// the latest moment after the first unkept edit.
TEST_F(RecoveryCopyTest, TheTimerNeverWaitsPastItsLatestMoment) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    ASSERT_TRUE(run.Type("a"));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds(2000));
    ASSERT_TRUE(run.Type("b"));
    EXPECT_LE(run.RecoveryTimer(), milliseconds(2000));
    EXPECT_GT(run.RecoveryTimer(), milliseconds::zero());
}

}  // namespace
}  // namespace vorlix::testing
