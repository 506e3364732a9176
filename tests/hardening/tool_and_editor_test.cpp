// The editor and vorlix-vault on the same vault: whichever writes second must not silently undo
// what the other wrote. The editor runs through its controller on the real file system, the tool
// as the built program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"
#include "tool_runner.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;

const std::string kChanged(texts::kVaultChangedOnDisk);

void WriteTextFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

using ToolAndEditorTest = VaultFolderTest;

// A vorlix-vault command run while the editor has the vault open; after it the editor's Save
// asks, No keeps what the command wrote, Yes puts the editor's text back.
struct ToolCommand {
    const char* name;
    std::vector<std::string> arguments;
    const char* passphraseAfter;  // what opens the vault once the command has run
    const char* documentAfter;
};

TEST_F(ToolAndEditorTest, AfterSealOrRekeyTheEditorsSaveAsks) {
    const ToolCommand commands[] = {
        {"rekey",
         {"rekey", "--passphrase-file", "pw.txt", "--new-passphrase-file", "new.txt"},
         "new",
         "notes"},
        {"seal", {"seal", "--passphrase-file", "pw.txt"}, "pw", "sealed by the tool"},
    };
    for (const ToolCommand& command : commands) {
        SCOPED_TRACE(command.name);
        std::filesystem::remove(VaultPath());
        WriteTextFile("pw.txt", "pw\n");
        WriteTextFile("new.txt", "new\n");
        WriteTextFile("input.txt", "sealed by the tool");
        ScriptedWindow run;
        StartOnVault(run, "notes");
        ASSERT_TRUE(run.Type("edited "));

        const ToolEnding ending = RunTool(command.arguments, "input.txt");
        ASSERT_EQ(ending.exitStatus, 0);
        const std::string toolsVault = ReadVaultBytes();

        run.AnswerConfirm(false);
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_THAT(run.LogOf("confirm"), ElementsAre(kChanged));
        EXPECT_EQ(ReadVaultBytes(), toolsVault);
        EXPECT_EQ(OpenVault(command.passphraseAfter).document, command.documentAfter);
        EXPECT_TRUE(run.Form().Modified());

        run.AnswerConfirm(true);
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_EQ(OpenVault("pw").document, "edited notes");
        EXPECT_FALSE(run.Form().Modified());
    }
}

}  // namespace
}  // namespace vorlix::testing
