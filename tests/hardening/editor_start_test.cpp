// The built editor's start as the desktop and a terminal give it: the application menu's launch
// line, run from a folder other than home, uses the vault in the home folder; "--" lets a folder
// be named "--"; without any window system, and with help that cannot be written, the editor says
// why in one line and exits 1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor_run.h"
#include "support/test_support.h"
#include "format/age/age_vault.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The arguments of the desktop entry's Exec line after the program's name, which must be the
// editor's installed name. The line takes no field codes and no quoting, so words split at spaces.
std::optional<std::vector<std::string>> MenuLaunchArguments() {
    std::ifstream entry(VORLIX_DESKTOP_ENTRY);
    for (std::string line; std::getline(entry, line);) {
        if (!line.starts_with("Exec=")) {
            continue;
        }
        std::istringstream words(line.substr(5));
        std::string program;
        words >> program;
        if (program != "vorlix") {
            return std::nullopt;
        }
        std::vector<std::string> arguments;
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        return arguments;
    }
    return std::nullopt;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class EditorStartTest : public ::testing::Test {
protected:
    // Runs the editor to its end: the first prompt is answered with the passphrase "pw" and, once
    // the vault is open, the probe saves and closes the window. Gives the wait status.
    std::optional<int> RunToTheEnd(EditorStart start) {
        start.errors = Errors();
        start.probe = VORLIX_EDITOR_SCRIPT_PROBE;
        start.environment.push_back("VORLIX_PROBE_PASSPHRASE=pw");
        start.environment.push_back("VORLIX_PROBE_SAVE_AND_CLOSE=1");
        EditorRun run(start);
        EXPECT_TRUE(run.Started());
        const std::optional<int> status = run.WaitForEnd();
        output_ = run.Output();
        return status;
    }

    // Runs the editor without a probe and gives its wait status.
    std::optional<int> RunPlain(EditorStart start) {
        start.errors = Errors();
        EditorRun run(start);
        EXPECT_TRUE(run.Started());
        const std::optional<int> status = run.WaitForEnd();
        output_ = run.Output();
        return status;
    }

    std::filesystem::path Errors() const { return root_.Path() / "editor.err"; }
    std::string ErrorText() const { return test::ReadFileBytes(Errors()); }
    std::string Shown() const { return "output: " + output_ + "\nstandard error: " + ErrorText(); }

    test::TempFolder root_;
    std::string output_;
};

bool EndedWith(const std::optional<int>& status, int exitStatus) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exitStatus;
}

TEST_F(EditorStartTest, TheMenuLaunchLineUsesTheVaultInTheHomeFolderFromAnyFolder) {
    const std::optional<std::vector<std::string>> arguments = MenuLaunchArguments();
    ASSERT_TRUE(arguments) << "no Exec line that runs vorlix in " << VORLIX_DESKTOP_ENTRY;
    const std::filesystem::path home = root_.Path() / "home";
    const std::filesystem::path launcher = root_.Path() / "launcher";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(launcher);
    const EditorStart start{
        .folder = launcher, .environment = {"HOME=" + home.string()}, .arguments = *arguments};

    // The first start creates the vault in the home folder, not where the launcher runs.
    EXPECT_TRUE(EndedWith(RunToTheEnd(start), 0)) << Shown();
    EXPECT_THAT(Lines(output_), ElementsAre("saved")) << Shown();
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "Vorlix.bin"));
    EXPECT_TRUE(std::filesystem::is_empty(launcher));

    // The next start from there opens that vault: its passphrase is asked once and opens it.
    EXPECT_TRUE(EndedWith(RunToTheEnd(start), 0)) << Shown();
    EXPECT_THAT(Lines(output_), ElementsAre("saved")) << Shown();
    EXPECT_TRUE(std::filesystem::is_empty(launcher));
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "Vorlix.bin"));
}

TEST_F(EditorStartTest, AfterTheEndOfOptionsDashDashIsAFolder) {
    std::filesystem::create_directories(root_.Path() / "--");
    EXPECT_TRUE(EndedWith(RunToTheEnd({.folder = root_.Path(), .arguments = {"--", "--"}}), 0))
        << Shown();
    EXPECT_TRUE(std::filesystem::is_regular_file(root_.Path() / "--" / "Vorlix.bin"));
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "Vorlix.bin"));
}

// A strong vault's editor derives the key of its next file in the background after every save.
// Closed right after a save, while that derivation runs, it ends at once and normally (the
// derivation, left to itself, must not bring it down on its way out), the saved vault in place
// and nothing else beside it.
TEST_F(EditorStartTest, AStrongVaultsEditorClosedWhileAKeyIsDerivedEndsNormally) {
    const std::filesystem::path folder = root_.Path() / "strong";
    std::filesystem::create_directories(folder);
    test::WriteFileBytes(folder / "Vorlix.bin",
                         EncryptAgeDocument("notes", AgeFileWrap::Derive("pw", kAgeWorkFactor)));

    EXPECT_TRUE(EndedWith(RunToTheEnd({.folder = folder}), 0)) << Shown();
    EXPECT_THAT(Lines(output_), ElementsAre("saved")) << Shown();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ElementsAre("Vorlix.bin"));
    AgePassphrase passphrase("pw");
    const AgeDecryptedDocument saved =
        DecryptAgeDocument(test::ReadFileBytes(folder / "Vorlix.bin"), passphrase);
    EXPECT_EQ(saved.outcome, OpenOutcome::Opened);
    EXPECT_EQ(saved.document, "notes");
}

TEST_F(EditorStartTest, WithoutAnyDisplayOneLineAndExitStatusOne) {
    const std::optional<int> status = RunPlain({.folder = root_.Path(), .noDisplay = true});
    EXPECT_TRUE(EndedWith(status, 1)) << Shown();
    EXPECT_EQ(output_, "");
    EXPECT_THAT(Lines(ErrorText()), ElementsAre(StartsWith("vorlix: cannot open the display")))
        << Shown();
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "Vorlix.bin"));
}

TEST_F(EditorStartTest, HelpThatCannotBeWrittenSaysWhyAndExitStatusOne) {
    const std::optional<int> status =
        RunPlain({.folder = root_.Path(), .arguments = {"--help"}, .output = "/dev/full"});
    EXPECT_TRUE(EndedWith(status, 1)) << Shown();
    EXPECT_THAT(Lines(ErrorText()),
                ElementsAre("vorlix: cannot write to standard output: No space left on device"))
        << Shown();
}

}  // namespace
}  // namespace vorlix::testing
