// The editor and Debian's age on the same strong vault: a vault that `age -p -a` made opens in the
// editor, and what the editor saves opens with `age -d`. age reads passphrases from a terminal
// only, so it runs on a pseudo-terminal that the test types into.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "strong_vault.h"
#include "support/program_runner.h"
#include "support/scripted_window.h"
#include "support/test_support.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kAge = "/usr/bin/age";

// Runs age in the current folder on a pseudo-terminal, typing each answer once one more
// passphrase prompt has shown; the exit status, or -1 when it did not exit.
int RunAge(const std::vector<std::string>& arguments, const std::vector<std::string>& answers) {
    std::vector<std::string> typed;
    for (const std::string& answer : answers) {
        typed.push_back(answer + "\n");
    }
    const cli::test::TerminalSession session =
        cli::test::RunFileOnTerminal(kAge.string(), ": ", fs::current_path(), arguments, typed);
    EXPECT_EQ(session.ending.exitStatus, 0) << "age showed:\n" << session.transcript;
    return session.ending.exitStatus;
}

class AgeInteropTest : public StrongVaultTest {
protected:
    void SetUp() override {
        if (!fs::exists(kAge)) {
            GTEST_SKIP() << kAge << " is missing (Debian's age package)";
        }
        StrongVaultTest::SetUp();
    }
};

TEST_F(AgeInteropTest, AVaultOfAgeOpensInTheEditorAndItsSaveOpensWithAge) {
    const std::string document = "line one\r\nline two \xE2\x82\xAC\r\n";
    // age writes armored files on request and binary ones by default; the editor reads both and
    // saves armored.
    for (const bool armored : {true, false}) {
        SCOPED_TRACE(armored ? "armored" : "binary");
        test::WriteFileBytes("document.txt", document);
        std::vector<std::string> encrypt{"-p", "-o", "Vorlix.bin", "document.txt"};
        if (armored) {
            encrypt.insert(encrypt.begin() + 1, "-a");
        }
        ASSERT_EQ(RunAge(encrypt, {"pw", "pw"}), 0);
        fs::remove("document.txt");

        ScriptedWindow run;
        run.AnswerPrompt(Ok("wrong"));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_EQ(run.LogOf("message"),
                  std::vector<std::string>{std::string(texts::kWrongPassphrase)});
        ASSERT_EQ(run.Text(), document);
        EXPECT_EQ(run.Form().Format(), VaultFormat::Age);
        ASSERT_TRUE(run.Type("edited "));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));

        ASSERT_EQ(RunAge({"-d", "-o", "out.txt", "Vorlix.bin"}, {"pw"}), 0);
        EXPECT_EQ(test::ReadFileBytes("out.txt"), "edited " + document);
        fs::remove("out.txt");
        fs::remove("Vorlix.bin");
    }
}

}  // namespace
}  // namespace vorlix::testing
