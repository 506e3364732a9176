// Whole runs in which another program writes the vault while the editor has it open: a second
// window, a sync tool, a vault restored while the new-passphrase prompt is shown. The editor must
// never overwrite what another program wrote without asking, and never replace a vault that
// appeared before its first save.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kChanged(texts::kVaultChangedOnDisk);
const std::string kSaveChanges(texts::kSaveChanges);
const std::string kPrompt = "prompt: " + std::string(texts::kPassphrasePrompt);
const std::string kNewPrompt = "prompt: " + std::string(texts::kNewPassphrasePrompt);

using OtherWriterTest = VaultFolderTest;

TEST_F(OtherWriterTest, TwoWindowsInTurnTheSecondSaveAsksBeforeOverwriting) {
    WriteVault("pw", "notes");
    ScriptedWindow first;
    ScriptedWindow second;
    StartOnVault(first, "notes");
    second.AnswerPrompt(Ok("pw"));
    second.Start();

    ASSERT_TRUE(first.Type(" +A"));
    ASSERT_TRUE(first.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(first.LogOf("confirm"), IsEmpty());
    const std::string firstWritersVault = ReadVaultBytes();

    // No: nothing is written, the text stays, and it still counts as unsaved.
    ASSERT_TRUE(second.Type(" +B"));
    second.AnswerConfirm(false);
    ASSERT_TRUE(second.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(second.LogOf("confirm"), ElementsAre(kChanged));
    EXPECT_THAT(second.LogOf("message"), IsEmpty());
    EXPECT_EQ(ReadVaultBytes(), firstWritersVault);
    EXPECT_EQ(second.Text(), " +Bnotes");
    EXPECT_TRUE(second.Form().Modified());

    // Closing asks to save; declining the overwrite then keeps the window open with the text.
    second.ClearLog();
    second.AnswerConfirm(true);
    second.AnswerConfirm(false);
    second.CloseBox();
    EXPECT_THAT(second.LogOf("confirm"), ElementsAre(kSaveChanges, kChanged));
    EXPECT_FALSE(second.Closed());
    EXPECT_EQ(ReadVaultBytes(), firstWritersVault);

    // Yes overwrites; then it is the first window whose save asks.
    second.ClearLog();
    second.AnswerConfirm(true);
    ASSERT_TRUE(second.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(second.LogOf("confirm"), ElementsAre(kChanged));
    EXPECT_FALSE(second.Form().Modified());
    EXPECT_EQ(OpenVault("pw").document, " +Bnotes");
    ASSERT_TRUE(second.Type("!"));
    ASSERT_TRUE(second.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(second.LogOf("confirm"), ElementsAre(kChanged));  // its own save asks nothing

    first.ClearLog();
    first.AnswerConfirm(false);
    ASSERT_TRUE(first.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(first.LogOf("confirm"), ElementsAre(kChanged));
    EXPECT_EQ(OpenVault("pw").document, second.Text());
}

TEST_F(OtherWriterTest, AVaultRemovedBehindTheEditorsBackIsAskedAbout) {
    ScriptedWindow run;
    StartOnVault(run, "notes");
    ASSERT_TRUE(run.Type("more "));
    std::filesystem::remove(VaultPath());
    run.AnswerConfirm(false);
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_THAT(run.LogOf("confirm"), ElementsAre(kChanged));
    EXPECT_FALSE(std::filesystem::exists(VaultPath()));

    run.AnswerConfirm(true);
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "more notes");
}

// Restored from a backup while "Enter NEW passphrase" or its repetition is shown: the vault is
// opened with the passphrase typed there, through the normal Load, and stays as it was.
TEST_F(OtherWriterTest, AVaultThatAppearsDuringTheNewPassphrasePromptIsOpenedNotOverwritten) {
    {
        SCOPED_TRACE("typed passphrase opens it");
        ScriptedWindow run;
        std::string restored;
        run.AnswerPrompt(Ok("pw", [&] {
            WriteVault("pw", "restored");
            restored = ReadVaultBytes();
        }));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_TRUE(run.Form().DocumentOpen());
        EXPECT_EQ(run.Text(), "restored");
        EXPECT_FALSE(run.Form().Modified());
        EXPECT_EQ(ReadVaultBytes(), restored);
        EXPECT_THAT(run.LogOf("message"), IsEmpty());
        // The document is the restored one now: saving it asks nothing.
        ASSERT_TRUE(run.Type("more "));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
        EXPECT_EQ(OpenVault("pw").document, "more restored");
    }
    std::filesystem::remove(VaultPath());
    {
        SCOPED_TRACE("another passphrase, during the repetition: the wrong-passphrase loop");
        ScriptedWindow run;
        std::string restored;
        run.AnswerPrompt(Ok("new"));
        run.AnswerPrompt(Ok("new", [&] {
            WriteVault("pw", "restored");
            restored = ReadVaultBytes();
        }));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_THAT(run.LogOf("prompt"),
                    ElementsAre(texts::kNewPassphrasePrompt, texts::kRepeatNewPassphrasePrompt,
                                texts::kPassphrasePrompt));
        EXPECT_EQ(run.PromptShowings().back().field, "new")
            << "asked again with the entry in place, as after any wrong passphrase";
        EXPECT_THAT(run.LogOf("message"), ElementsAre(texts::kAppearedVaultWrongPassphrase));
        EXPECT_TRUE(run.Form().DocumentOpen());
        EXPECT_EQ(run.Text(), "restored");
        EXPECT_EQ(ReadVaultBytes(), restored);
    }
}

}  // namespace
}  // namespace vorlix::testing
