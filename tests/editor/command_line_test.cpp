// The editor's command line: what each argument list asks for, and entering the vault's folder.

#include "editor/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace vorlix {
namespace {

using Kind = EditorStart::Kind;

// Checks how an argument list becomes an EditorStart and how such a start moves the process into a
// folder. The parsing tests work on plain lists and touch no disk, each row pairing a list with
// the kind, folder and home flag it must give. The folder tests change the current directory,
// which the whole process shares, so their fixture remembers it before each test and puts it back
// afterwards. Entering a folder answers with a message that is empty on success, and failures are
// compared word for word.
struct Case {
    std::vector<std::string_view> arguments;
    Kind kind;
    std::optional<std::string> folder;
    bool home = false;
};

TEST(EditorCommandLineTest, ParsesWhatEachArgumentListAsksFor) {
    // A row that leaves out the last value gets home = false from the member's default, so only
    // the plain "--home" row expects true. After "--" the same word is a folder name and the flag
    // must stay false.
    const Case cases[] = {
        {{}, Kind::Run, std::nullopt},
        {{"notes"}, Kind::Run, "notes"},
        {{"/home/someone/private notes"}, Kind::Run, "/home/someone/private notes"},
        {{"--", "-odd name"}, Kind::Run, "-odd name"},
        {{"-"}, Kind::Run, "-"},
        {{"--help"}, Kind::Help, std::nullopt},
        {{"-h"}, Kind::Help, std::nullopt},
        {{"--version"}, Kind::Version, std::nullopt},
        // Help and version win over anything else, a bad argument included.
        {{"notes", "--version"}, Kind::Version, std::nullopt},
        {{"--bogus", "--help"}, Kind::Help, std::nullopt},
        {{"one", "two", "-h"}, Kind::Help, std::nullopt},
        // After "--" they are folder names.
        {{"--", "--help"}, Kind::Run, "--help"},
        {{"--", "--"}, Kind::Run, "--"},
        {{"--home"}, Kind::Run, std::nullopt, true},
        {{"--", "--home"}, Kind::Run, "--home"},
        {{"--home", "notes"}, Kind::UsageError, std::nullopt},
        {{"notes", "--home"}, Kind::UsageError, std::nullopt},
        {{"--bogus"}, Kind::UsageError, std::nullopt},
        {{"-platform", "offscreen"}, Kind::UsageError, std::nullopt},
        {{"one", "two"}, Kind::UsageError, std::nullopt},
        {{"--", "one", "two"}, Kind::UsageError, std::nullopt},
    };
    for (const Case& each : cases) {
        const std::string shown = ::testing::PrintToString(each.arguments);
        const EditorStart start = ParseEditorArguments(each.arguments);
        EXPECT_EQ(start.kind, each.kind) << shown;
        // The parsed folder is turned into an optional string to match the row's type. No folder
        // stays nullopt, so it cannot pass for a folder with an empty name.
        EXPECT_EQ(start.folder ? std::optional(start.folder->string()) : std::nullopt, each.folder)
            << shown;
        EXPECT_EQ(start.home, each.home) << shown;
        // Both sides are booleans, so this fails for a usage error without a text and also for an
        // accepted list that carries one.
        EXPECT_EQ(start.error.empty(), each.kind != Kind::UsageError) << shown;
    }
}

TEST(EditorCommandLineTest, UsageErrorsNameTheCulprit) {
    const std::string_view unknown[] = {"notes", "--bogus"};
    // A usable folder stands before the bad option, so the message has to pick out the option and
    // not simply the first argument.
    EXPECT_EQ(ParseEditorArguments(unknown).error, "unknown option '--bogus'");
    const std::string_view twoFolders[] = {"one", "two"};
    EXPECT_EQ(ParseEditorArguments(twoFolders).error, "only one FOLDER may be given");
    const std::string_view homeAndFolder[] = {"--home", "notes"};
    EXPECT_EQ(ParseEditorArguments(homeAndFolder).error,
              "--home and a FOLDER cannot be given together");
}

TEST(EditorCommandLineTest, TextsNameTheProgramAndItsVersion) {
    EXPECT_EQ(EditorVersionLine(), "vorlix 0.3\n");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check; the rest of the help is left open.
    EXPECT_EQ(EditorHelp().rfind("Usage: vorlix [FOLDER]\n", 0), 0U);
}

// Runs each test in a fresh folder and restores the current directory afterwards.
class VaultFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // The process id keeps the folders of test programs running at the same time apart.
        root_ = std::filesystem::temp_directory_path() /
                ("vorlix-folder-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        // The test may have ended inside root_, so the process leaves it before the tree is
        // removed.
        std::filesystem::current_path(previous_);
        // Gives the owner's rights back on root_ itself, not on what lies in it, because
        // remove_all must be able to list and change that folder.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path previous_;
    std::filesystem::path root_;
};

TEST_F(VaultFolderTest, EntersAnExistingFolder) {
    const std::filesystem::path folder = root_ / "notes";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(EnterVaultFolder(folder), "");
    // Compares the folders themselves and not their spelling, so a temporary path that leads
    // through a symbolic link still passes.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), folder));
}

TEST_F(VaultFolderTest, RefusesWhatIsNoFolderAndStaysWhereItWas) {
    const std::filesystem::path file = root_ / "a file";
    std::ofstream(file) << "x";
    const std::filesystem::path missing = root_ / "missing";
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {missing, "cannot use the folder '" + missing.string() + "': No such file or directory"},
        {file, "cannot use the folder '" + file.string() + "': Not a directory"},
        {"", "cannot use the folder '': No such file or directory"},
    };
    for (const auto& [folder, error] : cases) {
        EXPECT_EQ(EnterVaultFolder(folder), error);
        // Checked after every row, so a refusal that had moved the process shows up at the row
        // that caused it.
        EXPECT_EQ(std::filesystem::current_path(), previous_);
    }
}

TEST_F(VaultFolderTest, HomeEntersTheHomeFolderWhateverTheCurrentOne) {
    const std::filesystem::path home = root_ / "home";
    const std::filesystem::path elsewhere = root_ / "elsewhere";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(elsewhere);
    // Starting outside the home folder makes sure that a call which did nothing would fail the
    // check below.
    std::filesystem::current_path(elsewhere);
    const std::string_view homeArguments[] = {"--home"};
    const EditorStart start = ParseEditorArguments(homeArguments);
    EXPECT_EQ(EnterStartFolder(start, home.c_str()), "");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), home));

    // Without HOME there is no home folder to fall back on: the run is refused.
    std::filesystem::current_path(elsewhere);
    // A null and an empty HOME must both count as not set. The cast gives the two list elements
    // one type, without which the loop would not compile.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(EnterStartFolder(start, unset), "cannot use the home folder: HOME is not set");
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), elsewhere));
    }
    // Without --home, HOME plays no part.
    EXPECT_EQ(EnterStartFolder(EditorStart{}, home.c_str()), "");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), elsewhere));
}

TEST_F(VaultFolderTest, RefusesAFolderThatCannotBeEntered) {
    // Root enters every folder, so the check runs as an unprivileged user.
    const std::filesystem::path locked = root_ / "locked";
    // The callback reports by the text it returns, empty for success, and the expectation on that
    // text stands outside it.
    const std::string problem = test::RunUnprivileged(root_, [&]() -> std::string {
        // Mode 0 leaves even the owner without the search right that entering a folder needs.
        if (::mkdir(locked.c_str(), 0) != 0) {
            return "cannot lock the folder";
        }
        const std::string expected =
            "cannot use the folder '" + locked.string() + "': Permission denied";
        const std::string error = EnterVaultFolder(locked);
        if (error != expected) {
            return "entering gave \"" + error + "\" instead of \"" + expected + "\"";
        }
        if (std::filesystem::current_path() != previous_) {
            return "the current folder changed";
        }
        return "";
    });
    EXPECT_EQ(problem, "");
    ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace vorlix
