// The built editor keeps typed text that was never saved through the ways a run ends without a
// save: an ending signal (SIGTERM, SIGHUP, SIGINT) has the recovery copy written at once, and the
// editor still ends by that signal; after a kill -9 the copy written when the typing paused is
// there. The next start offers the copy, and Yes, then Save, puts the text in the vault and
// removes the copy. The text is never on the disk in the clear. A copy its owner cannot read is
// moved aside, never deleted by the next Save. The editor runs as built, on the offscreen
// platform, scripted by a probe loaded with LD_PRELOAD.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor_run.h"
#include "format/classic/vault_document.h"
#include "support/ordinary_user.h"
#include "support/test_support.h"

namespace vorlix::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr const char* kVault = "Vorlix.bin";
constexpr const char* kRecoveryCopy = ".Vorlix.bin.recovery";
// Typed and never saved: found in no file in the clear.
const std::string kTyped = "typed-but-unsaved-7f3a9 ";

class EditorRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Folder());
        WriteVault("saved");
    }

    std::filesystem::path Folder() const { return scratch_ / "vault"; }

    void WriteVault(const std::string& document) const {
        VaultKeyBytes key{};
        DeriveVaultKey("pw", key);
        test::WriteFileBytes(Folder() / kVault, EncryptDocumentText(document, key));
    }

    // The document a vault file of the folder holds under "pw", or a note saying why there is
    // none.
    std::string Open(const char* name) const {
        const std::filesystem::path file = Folder() / name;
        if (!std::filesystem::exists(file)) {
            return std::string("<no ") + name + ">";
        }
        VaultKeyBytes key{};
        DeriveVaultKey("pw", key);
        const DecryptedDocument opened = DecryptVaultText(test::ReadFileBytes(file), key);
        return opened.outcome == OpenOutcome::Opened ? opened.document : "<wrong passphrase>";
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The files of the folder that hold the typed text as it was typed.
    std::vector<std::string> FilesHoldingTheTypedText() const {
        std::vector<std::string> holding;
        for (const std::string& name : Names()) {
            if (test::ReadFileBytes(Folder() / name).find(kTyped) != std::string::npos) {
                holding.push_back(name);
            }
        }
        return holding;
    }

    // runAs: the command line that runs the editor as another user, or none.
    std::unique_ptr<EditorRun> Start(std::vector<std::string> script,
                                     std::vector<std::string> runAs = {}) const {
        script.push_back("VORLIX_PROBE_PASSPHRASE=pw");
        return std::make_unique<EditorRun>(EditorStart{.folder = Folder(),
                                                       .errors = scratch_ / "editor.err",
                                                       .probe = VORLIX_EDITOR_SCRIPT_PROBE,
                                                       .environment = std::move(script),
                                                       .runAs = std::move(runAs)});
    }

    const std::filesystem::path& Scratch() const { return scratch_.Path(); }

    // Starts the editor, opens the vault and types kTyped; the editor is left running. Nothing
    // when the typing was not reported.
    std::unique_ptr<EditorRun> StartTyping() const {
        std::unique_ptr<EditorRun> run = Start({"VORLIX_PROBE_TYPE=" + kTyped});
        if (!run->Started() || !run->WaitForLine("typed")) {
            ADD_FAILURE() << "the editor did not report the typing within " << kEditorWait.count()
                          << " s; its output: " << run->Output() << "\n"
                          << Errors();
            return nullptr;
        }
        return run;
    }

    // The next start: the copy is offered once, Yes restores it, Save writes it to the vault and
    // removes the copy, and the window closes without a question.
    void RestoreAndSave() const {
        std::unique_ptr<EditorRun> run =
            Start({"VORLIX_PROBE_ANSWER=yes", "VORLIX_PROBE_SAVE_AND_CLOSE=1"});
        ASSERT_TRUE(run->Started());
        const std::optional<int> status = run->WaitForEnd();
        ASSERT_TRUE(status.has_value())
            << "the restoring run did not end within " << kEditorWait.count()
            << " s; its output: " << run->Output() << "\n"
            << Errors();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        EXPECT_THAT(
            Lines(run->Output()),
            ElementsAre(AllOf(StartsWith("question: "), EndsWith("Restore them?")), "saved"));
        EXPECT_EQ(Open(kVault), kTyped + "saved");
        EXPECT_EQ(Names(), std::vector<std::string>{kVault});
        EXPECT_TRUE(FilesHoldingTheTypedText().empty());
    }

    static std::vector<std::string> Lines(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string Errors() const {
        return "its standard error: " + test::ReadFileBytes(scratch_ / "editor.err");
    }

private:
    test::TempFolder scratch_;
};

TEST_F(EditorRecoveryTest, AnEndingSignalKeepsTheTypedTextAndStillEndsTheEditor) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        WriteVault("saved");

        {
            const std::unique_ptr<EditorRun> run = StartTyping();
            ASSERT_NE(run, nullptr);
            // At once, long before the typing pause would have the copy written.
            ASSERT_EQ(::kill(run->Id(), signal), 0);
            const std::optional<int> status = run->WaitForEnd();
            ASSERT_TRUE(status.has_value())
                << "the editor did not end within " << kEditorWait.count() << " s of the signal; "
                << Errors();
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal)
                << "status " << *status << "; " << Errors();
            EXPECT_EQ(run->Output(), "typed\n");
        }
        EXPECT_EQ(Open(kRecoveryCopy), kTyped + "saved");
        EXPECT_EQ(Open(kVault), "saved");
        EXPECT_EQ(Names(), (std::vector<std::string>{kRecoveryCopy, kVault}));
        EXPECT_TRUE(FilesHoldingTheTypedText().empty());

        RestoreAndSave();
    }
}

TEST_F(EditorRecoveryTest, AfterKillNineTheCopyWrittenWhenTheTypingPausedIsRestored) {
    {
        const std::unique_ptr<EditorRun> run = StartTyping();
        ASSERT_NE(run, nullptr);
        const std::filesystem::path copy = Folder() / kRecoveryCopy;
        ASSERT_TRUE(run->WaitUntil([&copy] { return std::filesystem::exists(copy); }))
            << "no recovery copy within " << kEditorWait.count() << " s of the typing; "
            << Errors();
        ASSERT_EQ(::kill(run->Id(), SIGKILL), 0);
        const std::optional<int> status = run->WaitForEnd();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "status " << *status;
    }
    EXPECT_EQ(Open(kRecoveryCopy), kTyped + "saved");
    EXPECT_EQ(Names(), (std::vector<std::string>{kRecoveryCopy, kVault}));
    EXPECT_TRUE(FilesHoldingTheTypedText().empty());

    RestoreAndSave();
}

// A copy its owner cannot read (no read permission: only an ordinary user meets it) is moved
// aside with the message that says so, and the Save after it leaves it where it went.
TEST_F(EditorRecoveryTest, ACopyItsOwnerCannotReadIsMovedAsideAndOutlivesTheSave) {
    if (const std::string why = test::OrdinaryUser::WhyNot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const test::OrdinaryUser user;
    // A copy that would open and be offered, were it readable (as it is to root).
    const std::filesystem::path copy = Folder() / kRecoveryCopy;
    VaultKeyBytes key{};
    DeriveVaultKey("pw", key);
    const std::string earlier = EncryptDocumentText("earlier edits", key);
    test::WriteFileBytes(copy, earlier);
    user.Own(Scratch());
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write);

    const std::unique_ptr<EditorRun> run = Start(
        {"VORLIX_PROBE_TYPE=" + kTyped, "VORLIX_PROBE_SAVE_AND_CLOSE=1"}, user.CommandLine({}));
    ASSERT_TRUE(run->Started());
    const std::optional<int> status = run->WaitForEnd();
    ASSERT_TRUE(status.has_value()) << "the run did not end within " << kEditorWait.count()
                                    << " s; its output: " << run->Output() << "\n"
                                    << Errors();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << *status << "; " << Errors();

    std::vector<std::string> aside;
    for (const std::string& name : Names()) {
        if (name.starts_with(std::string(kRecoveryCopy) + "-")) {
            aside.push_back(name);
        }
    }
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(Names());
    EXPECT_THAT(Lines(run->Output()),
                ElementsAre("message: Unsaved changes were kept in .Vorlix.bin.recovery, but the "
                            "file cannot be read. It is kept as " +
                                aside[0] + ".",
                            "typed", "saved"));
    EXPECT_EQ(Names(), (std::vector<std::string>{aside[0], kVault}));
    EXPECT_EQ(test::ReadFileBytes(Folder() / aside[0]), earlier);
    EXPECT_EQ(Open(kVault), kTyped + "saved");
}

}  // namespace
}  // namespace vorlix::testing
